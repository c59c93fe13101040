/*
 * Runs probeDecodesFrame() on a decoder whose seek and next frame are scripted, and judges it by
 * its answer and by the calls the decoder recorded: one seek to zero, then one request for a frame
 * unless the seek was refused.
 */
#include "engine/FrameDecoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

// Records its calls; seek and nextFrame answer as scripted.
class ScriptedDecoder final : public FrameDecoding {
public:
    bool seekFails = false;
    bool hasFrame = true;
    std::vector<MediaTime> seeks;
    int nextFrameCalls = 0;

    const VideoInfo& info() const override { return info_; }
    MediaTime duration() const override { return MediaTime(10, 1); }
    float frameRate() const override { return 25; }
    Size naturalSize() const override { return {64, 32}; }
    Result<void> seek(MediaTime time) override {
        // Stored before the refusal, so a seek that fails is recorded too and the check for
        // exactly one seek holds in all three cases.
        seeks.push_back(time);
        if (seekFails) return Error{3, "seek refused"};
        return {};
    }
    std::optional<DecodedFrame> nextFrame() override {
        ++nextFrameCalls;
        if (!hasFrame) return std::nullopt;
        return DecodedFrame{MediaTime::zero(), PixelBuffer::create(64, 32)};
    }
    bool didReachEnd() const override { return false; }

private:
    VideoInfo info_;
};

TEST(FrameDecodingTest, ProbeSeeksToZeroAndDecodesOneFrame) {
    struct Case {
        const char* name;
        bool seekFails;
        bool hasFrame;
        bool want;
        int nextFrameCalls;
    };
    const Case cases[] = {
        {"frame", false, true, true, 1},
        {"no frame", false, false, false, 1},
        {"seek fails", true, true, false, 0},  // nextFrame() is never called
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh decoder for each case, so the recorded calls start from none.
        ScriptedDecoder decoder;
        decoder.seekFails = c.seekFails;
        decoder.hasFrame = c.hasFrame;
        EXPECT_EQ(probeDecodesFrame(decoder), c.want);
        // Fatal, because the next check reads element 0, which an empty vector doesn't have.
        ASSERT_EQ(decoder.seeks.size(), 1u);
        EXPECT_EQ(decoder.seeks[0], MediaTime::zero());
        EXPECT_EQ(decoder.nextFrameCalls, c.nextFrameCalls);
    }
}

}  // namespace
}  // namespace qv
