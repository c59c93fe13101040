#pragma once

#include <functional>

#include "app/ui/kit/AppActivation.h"

namespace qv::test {

// Counts the activations a controller asks for; `onActivate`, when set, runs at each one (to
// check what the controller had done by then).
class RecordingAppActivation final : public ui::AppActivation {
public:
    void activate() override {
        ++count;
        if (onActivate) onActivate();
    }

    int count = 0;
    std::function<void()> onActivate;
};

}  // namespace qv::test
