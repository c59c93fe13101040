#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// What paces a preview view: one call per refresh of the display the view is shown on, with the
// host time (monotonic ns) at which the frame being prepared will be on screen.
// Displays are numbered from 1; 0 means none.
//
// Thread: start, stop and setDisplay on the main thread; currentDisplay anywhere; the callback on
// the source's own thread.
class VsyncSource {
public:
    using Callback = std::function<void(uint64_t outputNs)>;

    virtual ~VsyncSource() = default;

    // Starts calling `callback`; false when the source cannot run (then it never calls).
    virtual bool start(Callback callback) = 0;
    // After stop() returns no callback is running and none will come. Never call it from the
    // callback.
    virtual void stop() = 0;
    // Follows another display from the next refresh on.
    virtual void setDisplay(uint32_t display) = 0;
    virtual uint32_t currentDisplay() const = 0;
};

}  // namespace qv
