#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "engine/FrameDecoding.h"
#include "engine/base/VirtualClock.h"

namespace qv::test {

// A movie decoder whose frames, costs and failures a test writes down. Frame i shows at
// i × frameUnits / timescale seconds; its picture is a small buffer whose first four bytes hold
// i, so a test can tell which frame an output got after any copy. seek() lands on the frame at
// or before the asked time (on the key frame at or before it when keyInterval > 1).
// Thread: the test's (one thread).
class ScriptedDecoder final : public FrameDecoding {
public:
    ScriptedDecoder(float reportedRate, int64_t frameUnits, int32_t timescale, int frameCount)
        : rate_(reportedRate),
          frameUnits_(frameUnits),
          timescale_(timescale),
          frameCount_(frameCount) {}

    // Settings of the script.
    Size size{64, 36};
    // What info() describes (empty unless the test sets it).
    VideoInfo described;
    int keyInterval = 1;
    // nextFrame() gives nothing (without the end) for these frame indices, once each.
    std::set<int> failOnceAt;
    // nextFrame() fails every time while set; seek() fails while failSeeks is set.
    bool failAlways = false;
    bool failSeeks = false;
    // nextFrame() fails every time it comes to this frame or a later one (a movie damaged from
    // there on).
    std::optional<int> failFrom;
    // When set, each call moves this clock by the given cost (nothing else may be due on it).
    VirtualClock* costClock = nullptr;
    int64_t decodeCostNs = 0;
    std::function<int64_t(int)> decodeCostFor;  // per frame index; overrides decodeCostNs
    int64_t seekCostNs = 0;
    // Called inside nextFrame(), before it answers: a test acts "during a tick" here.
    std::function<void()> onNextFrame;

    // What happened.
    std::vector<double> seekSeconds;
    int nextFrameCalls = 0;
    int framesDelivered = 0;

    const VideoInfo& info() const override { return described; }
    MediaTime duration() const override { return MediaTime(frameUnits_ * frameCount_, timescale_); }
    float frameRate() const override { return rate_; }
    Size naturalSize() const override { return size; }

    double frameSeconds(int index) const {
        return MediaTime(frameUnits_ * index, timescale_).seconds();
    }

    Result<void> seek(MediaTime time) override {
        seekSeconds.push_back(time.seconds());
        if (costClock && seekCostNs > 0) costClock->advance(seekCostNs);
        if (failSeeks) return Error{1, "scripted seek failure"};
        int index = 0;
        while (index + 1 < frameCount_ &&
               MediaTime(frameUnits_ * (index + 1), timescale_) <= time) {
            ++index;
        }
        next_ = index - index % keyInterval;
        reachedEnd_ = false;
        return {};
    }

    std::optional<DecodedFrame> nextFrame() override {
        ++nextFrameCalls;
        if (onNextFrame) onNextFrame();
        if (costClock) {
            const int64_t cost = decodeCostFor ? decodeCostFor(next_) : decodeCostNs;
            if (cost > 0) costClock->advance(cost);
        }
        if (failAlways || failOnceAt.erase(next_) > 0 || (failFrom && next_ >= *failFrom)) {
            return std::nullopt;
        }
        if (next_ >= frameCount_) {
            reachedEnd_ = true;
            return std::nullopt;
        }
        const int index = next_++;
        PixelBuffer picture = PixelBuffer::create(int(size.width), int(size.height));
        const auto stamp = uint32_t(index);
        std::memcpy(picture.data(), &stamp, sizeof stamp);
        ++framesDelivered;
        return DecodedFrame{MediaTime(frameUnits_ * index, timescale_), std::move(picture)};
    }

    bool didReachEnd() const override { return reachedEnd_; }

    // The index stamped in a picture.
    static uint32_t stampOf(const PixelBuffer& picture) {
        uint32_t stamp = 0;
        std::memcpy(&stamp, picture.data(), sizeof stamp);
        return stamp;
    }

private:
    const float rate_;
    const int64_t frameUnits_;
    const int32_t timescale_;
    const int frameCount_;
    int next_ = 0;
    bool reachedEnd_ = false;
};

}  // namespace qv::test
