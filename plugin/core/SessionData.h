#pragma once

// What the plug-in keeps for the application inside the host's session: learned envelopes,
// reels, band looks, the video window frame, the second front end's settings and the timecode
// box. The plug-in only stores and returns these values; their meaning is the application's.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvelle {

struct WaveformSegment {
    double start = 0.0;          // session seconds at which the first value applies
    std::vector<float> samples;  // envelope, 100 values per second
    int32_t band = 1;            // 1 or 2

    bool operator==(const WaveformSegment&) const = default;
};

struct SavedReel {
    std::string path;  // the movie file, UTF-8
    double startSeconds = 0.0;
    double durationSeconds = 0.0;

    bool operator==(const SavedReel&) const = default;
};

struct BandSettings {
    int32_t band = 1;
    std::string label;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    double height = 0.0, vpos = 0.0, gain = 1.0;
    std::string source;
    bool expanded = true;

    bool operator==(const BandSettings&) const = default;
};

struct LiteSettings {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    float pr = 0.0f, pg = 0.0f, pb = 0.0f, pa = 1.0f;
    double bgop = 0.25, outline = 0.0, gain = 1.0, look = 9.0, phratio = 0.33;

    bool operator==(const LiteSettings&) const = default;
};

struct SessionData {
    std::vector<WaveformSegment> segments;
    std::vector<SavedReel> savedReels;
    std::vector<BandSettings> bands;

    bool hasView = false;
    float viewX = 0.0f, viewY = 0.0f, viewW = 0.0f, viewH = 0.0f;  // points
    bool viewPinned = false;

    bool hasLiteSettings = false;
    LiteSettings liteSettings;

    bool hasTimecodeBox = false;
    bool tcOn = false;
    double tcX = 0.5, tcY = 0.12, tcSize = 0.06, tcBg = 0.0;  // fractions of the picture

    // The name the instance announces while the host gives it no track name ("Quorvelle 2");
    // empty until it needs one.
    std::string instanceName;

    bool operator==(const SessionData&) const = default;
};

}  // namespace quorvelle
