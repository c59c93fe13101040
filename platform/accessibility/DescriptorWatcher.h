#pragma once

#include <functional>
#include <memory>

namespace qv::ax {

// The main loop's watch of file descriptors: the Linux backend learns through it that a watched
// process ended (its pidfd turns readable) without a thread of its own.
// Thread: main; callbacks run on the main thread.
class DescriptorWatcher {
public:
    // Destroying a Watch stops it; that may be done inside its own callback.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~DescriptorWatcher() = default;
    // Calls `readable` each time the main loop finds `fd` readable, until the Watch is destroyed.
    // The caller keeps `fd` open while the Watch lives.
    [[nodiscard]] virtual std::unique_ptr<Watch> watchReadable(int fd,
                                                               std::function<void()> readable) = 0;
};

}  // namespace qv::ax
