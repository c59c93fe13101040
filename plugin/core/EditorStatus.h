#pragma once

// What the plug-in's window says: the status sentence with its tone, the Learn button's state
// and the split of a long status over two lines. Pure functions, so tests call them directly.
// Thread: any.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelle {

// The window maps each tone to its colour.
enum class StatusTone {
    plain,       // learning
    linked,      // connected to an application
    connecting,  // a connection is still being made
    attention,   // something needs the user
};

struct StatusInputs {
    int32_t learnState = 0;  // 0 idle, 1 learning, 2 ready
    bool stillConnecting = false;
    bool connected = false;
    int liveConnections = 0;  // established connections of every instance in the process
    bool bypassed = false;
    bool stalled = false;
    std::string learnError;     // a recent failed selection learn, else empty
    std::string storeRefusal;   // a recently refused waveform, else empty
    // The host as the texts name it: "Pro Tools", another host's own name ("Ardour"), or empty
    // when the plug-in does not know it ("your DAW").
    std::string host;
};

struct StatusText {
    std::string text;
    StatusTone tone = StatusTone::plain;

    bool operator==(const StatusText&) const = default;
};

StatusText editorStatus(const StatusInputs& in);

struct LearnButtonState {
    bool shown = false;
    std::string text;
    bool enabled = false;

    bool operator==(const LearnButtonState&) const = default;
};

// Shown only while linked to the second front end and not to the application.
LearnButtonState learnButtonState(bool connectedToLite, bool connectedToPro, int32_t learnState,
                                  size_t segmentCount);

// One line when the text fits maxWidth (as measured by `width`), else two lines split at the
// best blank: near the middle, preferably after a full stop, then after , : ; and last after a
// plain blank; one overflowing line when no split makes both halves fit.
std::vector<std::string> splitAtSentence(const std::string& text, float maxWidth,
                                         const std::function<float(std::string_view)>& width);

}  // namespace quorvelle
