#pragma once

#include <functional>

#include "platform/display/DisplayOptionsSource.h"

namespace qv::display {

// Display options set by a test; changeSystemOptions() plays the system's change notice.
// Thread: main.
class SimulatedDisplayOptions final : public DisplayOptionsSource {
public:
    bool differentiateWithoutColor() const override { return differentiateWithoutColor_; }
    bool reduceMotion() const override { return reduceMotion_; }
    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    // Sets the values silently, as before the application looks.
    void set(bool differentiateWithoutColor, bool reduceMotion) {
        differentiateWithoutColor_ = differentiateWithoutColor;
        reduceMotion_ = reduceMotion;
    }
    // Sets the values and sends the change notice.
    void changeSystemOptions(bool differentiateWithoutColor, bool reduceMotion) {
        set(differentiateWithoutColor, reduceMotion);
        if (handler_) handler_();
    }

private:
    bool differentiateWithoutColor_ = false;
    bool reduceMotion_ = false;
    std::function<void()> handler_;
};

}  // namespace qv::display
