// The reel track's scrub operations and position read on the model, against the recording
// router: a gesture's calls in their order, and nothing commanded or read without a router.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/model/FollowFixture.h"

namespace qv::test {
namespace {

using ScrubTest = FollowFixture;

TEST_F(ScrubTest, AGestureLeavesScrubModeBeforeItSettlesOnTheLastScrubbedTime) {
    addRouter(12.5);
    model->beginScrub();
    model->scrubTo(3.25);
    model->scrubTo(4.5);
    model->endScrub(4.5);
    EXPECT_EQ(routerCalls(), (std::vector<std::string>{"setScrubbing true", "pause 3.25 external",
                                                       "pause 4.5 external", "setScrubbing false",
                                                       "pause 4.5 external"}));
    EXPECT_EQ(model->sessionPositionAt(1'000), std::optional<double>(12.5));
    EXPECT_EQ(router->positionReads, 1);
}

TEST_F(ScrubTest, WithoutARouterNothingIsCommandedOrRead) {
    model->beginScrub();
    model->scrubTo(3.25);
    model->endScrub(3.25);
    EXPECT_EQ(model->sessionPositionAt(1'000), std::nullopt);

    // A router that goes mid-gesture hears nothing more of it.
    addRouter(0);
    model->beginScrub();
    model->setReelRouter(nullptr);
    model->scrubTo(1);
    model->endScrub(1);
    EXPECT_EQ(model->sessionPositionAt(1'000), std::nullopt);
    EXPECT_EQ(routerCalls(), std::vector<std::string>{"setScrubbing true"});
    EXPECT_EQ(router->positionReads, 0);
}

}  // namespace
}  // namespace qv::test
