#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/preview/PreviewRenderLoop.h"

namespace qv::test {

// The on-screen side of a preview view, scripted by the test. Frames handed over are kept;
// `take` decides what happens to them: taken by the caller's hook, or left waiting.
class FakeSurface final : public PreviewSurface {
public:
    // Called with each frame handed over (render thread); by default nothing, so frames wait
    // until the test takes them.
    std::function<void(const PixelBuffer&, uint64_t drawId)> onPresent;

    std::atomic<bool> acquirable{true};
    bool visible = false;
    uint32_t display = 1;
    std::optional<Centring> geometry;

    bool acquireDrawable() override { return acquirable.load(); }
    bool present(const PixelBuffer& frame, uint64_t drawId) override {
        {
            std::lock_guard lock(mutex_);
            frames_.push_back(frame);
            lastDrawId_ = drawId;
        }
        if (onPresent) onPresent(frame, drawId);
        return true;
    }
    bool isWindowVisible() const override { return visible; }
    uint32_t windowDisplay() const override { return display; }
    std::optional<Centring> centring() const override { return geometry; }

    std::vector<PixelBuffer> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    uint64_t lastDrawId() const {
        std::lock_guard lock(mutex_);
        return lastDrawId_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<PixelBuffer> frames_;
    uint64_t lastDrawId_ = 0;
};

// Refresh rates of the test's displays.
inline double testRefreshRate(uint32_t display) {
    static const std::map<uint32_t, double> rates = {{1, 60}, {2, 144}};
    auto it = rates.find(display);
    return it == rates.end() ? 0 : it->second;
}

}  // namespace qv::test
