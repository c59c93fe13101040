#include "platform/accessibility/LinuxSyntheticInput.h"

namespace qv::ax {

// No HID event source: the events that would be made carry none.
EventSource LinuxSyntheticInput::eventSource() { return EventSource::none; }

std::optional<Point> LinuxSyntheticInput::pointerLocation() { return std::nullopt; }

void LinuxSyntheticInput::post(const InputEvent&) {}

}  // namespace qv::ax
