#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/PreviewFrameRelay.h"

namespace qv {
namespace {

// Publishes one frame per display time; the frame's media time is display time / 1000.
class RelayTest : public testing::Test {
protected:
    void publish(uint64_t displayNs) {
        buffers_.push_back(PixelBuffer::create(2, 2));
        relay_.publish(buffers_.back(), displayNs, displayNs - 50, displayNs / 1000.0);
    }
    // Which published buffer (by order of publication) the relay answered; -1 for none.
    int indexOf(const PixelBuffer& b) const {
        for (std::size_t i = 0; i < buffers_.size(); ++i) {
            if (buffers_[i] == b) return static_cast<int>(i);
        }
        return -1;
    }

    PreviewFrameRelay relay_;
    std::vector<PixelBuffer> buffers_;
};

TEST_F(RelayTest, FreshRelayAnswersNothing) {
    EXPECT_EQ(relay_.lastPublishHostNs(), 0u);
    EXPECT_FALSE(relay_.latest(UINT64_MAX));
    EXPECT_FALSE(relay_.latestWithMedia(UINT64_MAX));
    EXPECT_FALSE(relay_.latestPublished());
    relay_.discardFuture(0);
    EXPECT_FALSE(relay_.latestPublished());
}

TEST_F(RelayTest, KeepsTheNewestFourAndReleasesTheRest) {
    for (uint64_t t : {1000, 2000, 3000, 4000, 5000}) publish(t);
    EXPECT_EQ(buffers_[0].useCount(), 1);  // only ours: the relay let it go
    EXPECT_EQ(buffers_[1].useCount(), 2);
    EXPECT_EQ(indexOf(relay_.latestPublished()), 4);
    EXPECT_EQ(relay_.lastPublishHostNs(), 4950u);

    struct Case {
        uint64_t asked;
        int expected;
    };
    const Case cases[] = {
        {999, -1},  {1000, -1},  // the first publication was dropped
        {1999, -1}, {2000, 1},   // an entry shown exactly at the time asked counts
        {2999, 1},  {3500, 2},  {5000, 4}, {UINT64_MAX, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(indexOf(relay_.latest(c.asked)), c.expected);
        const auto withMedia = relay_.latestWithMedia(c.asked);
        ASSERT_EQ(withMedia.has_value(), c.expected >= 0);
        if (withMedia) {
            EXPECT_EQ(indexOf(withMedia->buffer), c.expected);
            const uint64_t displayNs = 1000 * static_cast<uint64_t>(c.expected + 1);
            EXPECT_DOUBLE_EQ(withMedia->mediaSeconds, displayNs / 1000.0);
            EXPECT_EQ(withMedia->publishNs, displayNs - 50);
        }
    }
}

TEST_F(RelayTest, DiscardFutureKeepsWhatIsOnAirAtTheTime) {
    for (uint64_t t : {1000, 2000, 3000, 4000}) publish(t);
    relay_.discardFuture(2000);
    EXPECT_EQ(indexOf(relay_.latestPublished()), 1);  // 2000 itself stays
    EXPECT_EQ(indexOf(relay_.latest(UINT64_MAX)), 1);
    EXPECT_EQ(indexOf(relay_.latest(1500)), 0);
    EXPECT_EQ(buffers_[2].useCount(), 1);
    EXPECT_EQ(buffers_[3].useCount(), 1);
    EXPECT_EQ(relay_.lastPublishHostNs(), 3950u);  // the last publication, discarded or not

    // Publishing again after a discard fills up to four once more.
    for (uint64_t t : {5000, 6000, 7000}) publish(t);
    EXPECT_EQ(indexOf(relay_.latest(1500)), -1);
    EXPECT_EQ(indexOf(relay_.latest(2500)), 1);
    EXPECT_EQ(indexOf(relay_.latest(6500)), 5);

    relay_.discardFuture(0);
    EXPECT_FALSE(relay_.latestPublished());
}

}  // namespace
}  // namespace qv
