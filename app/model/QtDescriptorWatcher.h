#pragma once

#include "platform/accessibility/DescriptorWatcher.h"

namespace qv {

// Descriptor watches on the Qt event loop of the thread that creates them (the main thread).
// Thread: main.
class QtDescriptorWatcher final : public ax::DescriptorWatcher {
public:
    std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> readable) override;
};

}  // namespace qv
