#pragma once

// Synthetic mouse and keyboard input: events posted where the system takes them like input from
// the mouse and the keyboard, so they reach the application in front (and, for keys, the element
// with the keyboard focus). The set-up automation walks Pro Tools' menus with them.
//
// Backends: SimulatedSyntheticInput (events delivered to the simulated application in front and
// recorded) and LinuxSyntheticInput (posts nothing and knows no pointer: on Linux there is no
// Pro Tools to drive, and events injected into our own display would reach whatever window has
// the focus).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/accessibility/Geometry.h"

namespace qv::ax {

// Where an event comes from: the HID system state's event source, or no source.
enum class EventSource { hidSystemState, none };

// The platform's virtual key codes that the set-up automation posts.
inline constexpr uint16_t kKeyCodeReturn = 36;
inline constexpr uint16_t kKeyCodeEscape = 53;
inline constexpr uint16_t kKeyCodeRightArrow = 124;

struct InputEvent {
    enum class Type { mouseMoved, leftMouseDown, leftMouseUp, keyDown, keyUp };

    Type type = Type::mouseMoved;
    EventSource source = EventSource::none;
    // Mouse events: where the event happens, in global screen points.
    Point location;
    // Key events: the virtual key code, the text the key types as UTF-16 code units (empty: the
    // key's own) and the modifier flags (nothing: whatever the source gives).
    uint16_t keyCode = 0;
    std::u16string text;
    std::optional<uint64_t> flags;

    bool isMouse() const {
        return type == Type::mouseMoved || type == Type::leftMouseDown || type == Type::leftMouseUp;
    }
    bool operator==(const InputEvent&) const = default;

    static InputEvent mouse(Type type, Point location, EventSource source) {
        InputEvent event;
        event.type = type;
        event.location = location;
        event.source = source;
        return event;
    }
    static InputEvent key(Type type, uint16_t keyCode, std::u16string text,
                          std::optional<uint64_t> flags, EventSource source) {
        InputEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.text = std::move(text);
        event.flags = flags;
        event.source = source;
        return event;
    }
};

// Thread: any (locks inside).
class SyntheticInput {
public:
    virtual ~SyntheticInput() = default;
    // The event source that events are made on: the HID system state's when it can be had,
    // decided once on first use and kept for the life of the backend.
    virtual EventSource eventSource() = 0;
    // Where the pointer is now; nothing when it cannot be known.
    virtual std::optional<Point> pointerLocation() = 0;
    // Posts one event. Nothing reports whether it arrived.
    virtual void post(const InputEvent& event) = 0;
};

}  // namespace qv::ax
