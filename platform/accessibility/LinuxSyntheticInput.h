#pragma once

#include "platform/accessibility/SyntheticInput.h"

namespace qv::ax {

// Synthetic input on Linux: there is no Pro Tools to receive it, so nothing is posted and no
// pointer is known. Injecting into our own display (XTest) is ruled out on purpose: Pro Tools is
// not there, and the events would reach whatever window has the focus.
// Thread: any (no state).
class LinuxSyntheticInput final : public SyntheticInput {
public:
    EventSource eventSource() override;
    std::optional<Point> pointerLocation() override;
    void post(const InputEvent& event) override;
};

}  // namespace qv::ax
