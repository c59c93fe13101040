#pragma once

#include <functional>

namespace qv::display {

// The system's accessibility display options that the application mirrors: differentiate
// without colour and reduce motion.
// Thread: main (the change handler is called on the main thread, once per change of the
// system's options).
class DisplayOptionsSource {
public:
    virtual ~DisplayOptionsSource() = default;

    virtual bool differentiateWithoutColor() const = 0;
    virtual bool reduceMotion() const = 0;
    // Replaces the handler called after the system's options changed.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace qv::display
