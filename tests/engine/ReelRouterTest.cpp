// The reel router's construction and the placement, move and removal of reels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/GlCompositor.h"
#include "tests/engine/ReelRouterRig.h"
#include "tests/support/Units.h"

namespace qv::test {
namespace {

using qv::test::kNaN;
using qv::test::kInf;

// The log is checked because it is where the router reports its plan: render size, output size and
// whether the GPU reduces. With factor 1.5, 1920x1080 renders at 2880x1620 and is reduced. In the
// last case 3840 x 1.5 = 5760 is held to 3840, so render and output match and no reduction is
// logged, though the line still prints the requested x1.5.
TEST(ReelRouterConstructionTest, LogsTheCardCompositorPlan) {
    struct Case {
        int width, height, cardMaxLongEdge;
        double supersample;
        // Holds the expected line up to the renderer name, which depends on the machine; the check
        // appends the name and the newline, so nothing else may follow it.
        std::string line;
    } const cases[] = {
        {1920, 1080, 1920, 1.5,
         "compositeur CARTE créé | source=1920x1080 | rendu=2880x1620 (x1.5) | sortie=1920x1080 "
         "(réduction GPU) | barres de waveform=2880 | contexte GL propre="},
        {1920, 1080, 1920, 1.0,
         "compositeur CARTE créé | source=1920x1080 | rendu=1920x1080 (x1.0) | sortie=1920x1080 "
         "(pas de réduction) | barres de waveform=1920 | contexte GL propre="},
        // The render width is capped at 3840, the card's own width.
        {3840, 2160, 3840, 1.5,
         "compositeur CARTE créé | source=3840x2160 | rendu=3840x2160 (x1.5) | sortie=3840x2160 "
         "(pas de réduction) | barres de waveform=3840 | contexte GL propre="},
    };
    for (const Case& c : cases) {
        // A new rig per case clears the diagnostic log in its constructor; without that, lines
        // from earlier cases would stay in the text being counted.
        ReelRouterRig rig;
        ReelRouter::Environment environment = rig.environment();
        environment.cardSupersample = c.supersample;
        std::vector<int> sizes;
        // A small compositor stands in for the large one; the plan's sizes are what counts.
        environment.makeCardCompositor = [&](int rw, int rh, int ow, int oh) {
            sizes = {rw, rh, ow, oh};
            return GlCompositor::create(16, 16, std::nullopt, std::nullopt, GlGroup::CardQueue);
        };
        // This test builds its router without makeRouter(), so it has to check for a GL context
        // itself.
        ASSERT_TRUE(SharedGl::available());
        // Declared after the rig, so it is destroyed first, while the executor and scheduler its
        // environment points to still exist.
        const auto router = ReelRouter::create(c.width, c.height, c.cardMaxLongEdge,
                                               GlCompositorParams{}, {}, environment);
        ASSERT_TRUE(router);
        // The line names the renderer the card's own context runs on.
        EXPECT_EQ(rig.logCount(c.line + SharedGl::rendererName() + "\n"), 1) << rig.logText();
        EXPECT_FALSE(SharedGl::rendererName().empty());
        // Four entries show that the factory was called; the numbers are checked through the log
        // line.
        EXPECT_EQ(sizes.size(), 4u);
    }
}

// A factory that gives back null makes create() return null, and the plan is not logged, since no
// compositor exists for it to describe.
TEST(ReelRouterConstructionTest, NoCardCompositorGivesNoRouter) {
    ReelRouterRig rig;
    ReelRouter::Environment environment = rig.environment();
    environment.makeCardCompositor = [](int, int, int, int) {
        return std::shared_ptr<GlCompositor>();
    };
    EXPECT_EQ(ReelRouter::create(1920, 1080, 1920, {}, {}, environment), nullptr);
    EXPECT_EQ(rig.logCount("compositeur CARTE"), 0);
}

// Inheriting the rig lets the tests use its members directly. GoogleTest builds a new fixture for
// each test, so clock, movies, failures and opening counts start fresh.
class ReelRouterPlacementTest : public ::testing::Test, public ReelRouterRig {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test dereferences a
        // null router.
        ASSERT_TRUE(makeRouter());
        movies["a"] = {10.0, 25.0f};
        movies["b"] = {10.0, 25.0f};
    }
};

// Reels a and b cover [0, 10) and [10, 20), the end not included. A 5 s movie therefore fits at
// 20.0, but at 19.999 it shares the last millisecond with b and is refused. A length of zero is
// accepted; negative or non-finite values are invalid placements, not overlaps.
TEST_F(ReelRouterPlacementTest, PlacementsAreRefusedOnOverlapAndOnTimesThatAreNotNumbers) {
    place("a", 0.0);
    place("b", 10.0);  // touching reels do not overlap
    struct Case {
        const char* name;
        double start;
        double duration;
        std::optional<RouterError> error;
    } const cases[] = {
        {"touches the end", 20.0, 5.0, std::nullopt},
        {"ends where the first starts", -5.0, 5.0, std::nullopt},
        {"a hair before the end", 19.999, 5.0, RouterError::overlap},
        {"a hair before the join", 9.999, 0.5, RouterError::overlap},
        {"inside", 2.0, 1.0, RouterError::overlap},
        {"over both", -1.0, 30.0, RouterError::overlap},
        {"nothing long in a gap", 25.0, 0.0, std::nullopt},
        {"start not a number", kNaN, 5.0, RouterError::invalidPlacement},
        {"start infinite", kInf, 5.0, RouterError::invalidPlacement},
        {"start minus infinity", -kInf, 5.0, RouterError::invalidPlacement},
        {"duration not a number", 30.0, kNaN, RouterError::invalidPlacement},
        {"duration infinite", 30.0, kInf, RouterError::invalidPlacement},
        {"duration negative", 30.0, -1.0, RouterError::invalidPlacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener looks the path up at each probe, so rewriting this entry changes the next
        // movie. Its VideoInfo keeps a NaN or infinite length, whereas WrittenMovie::duration()
        // turns it into 0.
        movies["x"] = {c.duration, 25.0f};
        auto placed = router->commitReel(probe("x"), "x", "x", c.start);
        if (!c.error) {
            ASSERT_TRUE(placed.ok());
            EXPECT_EQ(router->reels().size(), 3u);
            // Taking the accepted reel out again gives the next case the same two reels to collide
            // with.
            router->removeReel(placed.value().id);
        } else {
            ASSERT_FALSE(placed.ok());
            EXPECT_TRUE(isRouterError(placed.error(), *c.error)) << placed.error().code;
            EXPECT_TRUE(placed.error().message.empty());
        }
        EXPECT_EQ(starts(), (std::vector<double>{0.0, 10.0}));
        // At position 0, a is active and b is its neighbour, so exactly these two are open once
        // the case is over.
        EXPECT_EQ(router->openReelIds().size(), 2u);
    }
}

// The reels are placed at 30, 0 and 15, so the order checked must come from their start times and
// not from the order of placement. Moving the first reel to 50 must sort it last while it keeps
// its id.
TEST_F(ReelRouterPlacementTest, ReelsStayInTimelineOrderWithFreshIds) {
    const Reel late = place("a", 30.0);
    const Reel early = place("a", 0.0);
    const Reel middle = place("b", 15.0);
    EXPECT_EQ(starts(), (std::vector<double>{0.0, 15.0, 30.0}));
    // The same file placed twice gives two reels.
    EXPECT_NE(late.id, early.id);
    EXPECT_EQ(router->reels()[1].id, middle.id);
    EXPECT_EQ(middle.path, "b");
    EXPECT_EQ(middle.videoInfo.durationSeconds, 10.0);

    ASSERT_TRUE(router->repositionReel(early.id, 50.0).ok());
    EXPECT_EQ(starts(), (std::vector<double>{15.0, 30.0, 50.0}));
    EXPECT_EQ(router->reels()[2].id, early.id);
}

// The cases share one router and run in order: a refused move must leave b where the last accepted
// one put it, hence 12.0 in three rows. Moving b from [10, 20) to [12, 22) meets nothing but its
// own old place, while a start of 5 would cover the second half of a.
TEST_F(ReelRouterPlacementTest, RepositionExcludesTheReelItselfAndRefusesOverlaps) {
    const Reel a = place("a", 0.0);
    const Reel b = place("b", 10.0);
    struct Case {
        const char* name;
        double start;
        std::optional<RouterError> error;
        double startAfter;
    } const cases[] = {
        {"onto its own place", 10.0, std::nullopt, 10.0},
        {"overlapping only its old place", 12.0, std::nullopt, 12.0},
        {"into the other reel", 5.0, RouterError::overlap, 12.0},
        {"not a number", kNaN, RouterError::invalidPlacement, 12.0},
        {"infinite", kInf, RouterError::invalidPlacement, 12.0},
        {"touching the other's start", -10.0, std::nullopt, -10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moved = router->repositionReel(b.id, c.start);
        EXPECT_EQ(moved.ok(), !c.error);
        if (c.error) {
            EXPECT_TRUE(isRouterError(moved.error(), *c.error));
        }
        const auto reels = router->reels();
        // The copy in b still says start 10, so finding the moved reel relies on Reel equality not
        // comparing start times.
        const auto it = std::find(reels.begin(), reels.end(), b);
        ASSERT_NE(it, reels.end());
        EXPECT_EQ(it->startSeconds, c.startAfter);
    }
    EXPECT_EQ(router->reels().front().id, b.id);
    EXPECT_EQ(router->reels().back().id, a.id);
}

TEST_F(ReelRouterPlacementTest, UnknownIdsChangeNothing) {
    place("a", 0.0);
    router->pause(20.0, ExternalSeek::no);  // in a gap: each re-evaluation logs the no-reel line
    // Placing and pausing may already have logged this line, so later checks compare against this
    // count instead of a fixed number.
    const int evaluations = logCount("AUCUNE bobine active");
    ASSERT_GE(evaluations, 1);

    // An unknown id counts as success here, not as an error.
    EXPECT_TRUE(router->repositionReel(Uuid::random(), 5.0).ok());
    EXPECT_EQ(logCount("AUCUNE bobine active"), evaluations);  // not re-evaluated

    router->removeReel(Uuid::random());
    EXPECT_EQ(starts(), std::vector<double>{0.0});
    EXPECT_EQ(logCount("AUCUNE bobine active"), evaluations + 1);  // only re-evaluated
}

// At session time 31.5 a reel starting at 30 is 1.5 s in; a clock left on the old start would read
// 21.5. No settle() is needed, because the pipeline is already open and waking it takes no new
// opening.
TEST_F(ReelRouterPlacementTest, MovingAReelMovesItsPipelineClock) {
    const Reel b = place("b", 10.0);
    ASSERT_TRUE(router->repositionReel(b.id, 30.0).ok());
    router->pause(31.5, ExternalSeek::no);
    EXPECT_EQ(router->activeReelId(), b.id);
    EXPECT_DOUBLE_EQ(activeMedia().value_or(-1), 1.5);
    EXPECT_DOUBLE_EQ(ReelRouterTestAccess::openPipeline(*router, b.id)->syncOffsetSeconds(), 30.0);
}

TEST_F(ReelRouterPlacementTest, RemovingTheActiveReelLeavesAGapAndNoPipeline) {
    const Reel a = place("a", 0.0);
    router->pause(5.0, ExternalSeek::no);
    ASSERT_EQ(router->activeReelId(), a.id);
    // A weak pointer watches the pipeline without keeping it alive, so its expiry proves that the
    // router let go of its last reference during removeReel().
    std::weak_ptr<VideoOutputPipeline> pipeline = ReelRouterTestAccess::activePipeline(*router);

    router->removeReel(a.id);
    EXPECT_TRUE(router->reels().empty());
    EXPECT_EQ(router->activeReelId(), std::nullopt);
    EXPECT_TRUE(router->openReelIds().empty());
    EXPECT_TRUE(pipeline.expired());
    // Ticks already queued for the next 50 ms run now; a pump still alive would leave its next one
    // pending.
    clock.advance(50'000'000);
    EXPECT_EQ(clock.pendingCount(), 0u);  // no decode pump left running
}

TEST_F(ReelRouterPlacementTest, APipelineInUseOnAnotherThreadOutlivesItsRemoval) {
    const Reel a = place("a", 0.0);
    router->pause(5.0, ExternalSeek::no);
    // What a card frame in progress holds: its copy of the active pipeline.
    std::shared_ptr<VideoOutputPipeline> inUse = ReelRouterTestAccess::activePipeline(*router);
    ASSERT_TRUE(inUse);
    std::weak_ptr<VideoOutputPipeline> watch = inUse;

    router->removeReel(a.id);
    EXPECT_FALSE(watch.expired());
    EXPECT_DOUBLE_EQ(inUse->syncOffsetSeconds(), 0.0);  // still a whole pipeline
    clock.advance(50'000'000);
    EXPECT_EQ(clock.pendingCount(), 0u);  // but no longer decoding
    // The router dropped its references at removal, so this copy is the last owner and releasing
    // it destroys the pipeline at once.
    inUse.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ReelRouterPlacementTest, AProbeThatCannotOpenGivesTheOpenersErrorAndChangesNothing) {
    failures["broken"] = Error{104, "cannot read broken"};
    std::optional<Error> error;
    router->openForProbe("broken", [&](ReelRouter::PipelineResult result) {
        // A failed ASSERT leaves just this callback, not the test; error then stays empty and the
        // check after settle() stops the test.
        ASSERT_FALSE(result.ok());
        error = result.error();
    });
    settle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 104);
    EXPECT_EQ(error->message, "cannot read broken");

    // The outer optional tells "not called back yet" from a result, which may itself be an error.
    std::optional<Result<Reel>> added;
    router->addReel("broken", "broken", 0.0, [&](Result<Reel> result) { added = result; });
    settle();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->error().code, 104);
    EXPECT_TRUE(router->reels().empty());
    EXPECT_EQ(router->openFailure(Uuid::random()), std::nullopt);
}

TEST_F(ReelRouterPlacementTest, AddReelPlacesTheOpenedMovie) {
    std::optional<Result<Reel>> added;
    router->addReel("a", "Reel A", 4.0, [&](Result<Reel> result) { added = result; });
    EXPECT_FALSE(added);  // the movie opens on the worker
    settle();
    ASSERT_TRUE(added && added->ok());
    EXPECT_EQ(added->value().name, "Reel A");
    EXPECT_EQ(starts(), std::vector<double>{4.0});

    std::optional<Result<Reel>> refused;
    // Reel A covers [4, 14), so a start of 13 overlaps it by 1 s. The movie itself opens without
    // error; the refusal comes when it is placed.
    router->addReel("b", "Reel B", 13.0, [&](Result<Reel> result) { refused = result; });
    settle();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(isRouterError(refused->error(), RouterError::overlap));
    // Only the placed reel has a pipeline: parked, since the position (0) lies in a gap.
    EXPECT_TRUE(router->openReelIds().empty());
    EXPECT_EQ(router->parkedReelIds().size(), 1u);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(ReelRouterPlacementTest, ParametersAndSpanReachEveryPipelineAndLaterOpenings) {
    const Reel a = place("a", 0.0);
    GlCompositorParams params;
    params.playheadRatio = 0.25f;
    router->setParams(params);
    router->setWaveformSpan(8.0);
    // Position 0 lies inside a, so its pipeline is open and must take the new values without being
    // reopened.
    const auto open = ReelRouterTestAccess::openPipeline(*router, a.id);
    EXPECT_EQ(open->currentParams().playheadRatio, 0.25f);
    EXPECT_EQ(open->waveformSpan(), 8.0);
    EXPECT_EQ(router->currentParams().playheadRatio, 0.25f);
    EXPECT_EQ(router->waveformSpan(), 8.0);

    // A pipeline opened afterwards starts from the router's values.
    const Reel b = place("b", 10.0);
    // Drops the pipeline but keeps the reel, so the pause at 12 s, inside [10, 20), has to open
    // the movie again; settle() runs that opening.
    ReelRouterTestAccess::closePipeline(*router, b.id);
    router->pause(12.0, ExternalSeek::yes);
    settle();
    const auto reopened = ReelRouterTestAccess::activePipeline(*router);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->currentParams().playheadRatio, 0.25f);
    EXPECT_EQ(reopened->waveformSpan(), 8.0);
}

}  // namespace
}  // namespace qv::test
