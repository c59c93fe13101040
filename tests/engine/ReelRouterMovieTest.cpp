// The reel router on real movies: three reels with their own index strips, decoded by the real
// decoders and composed by the real card compositor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/DecoderFactory.h"
#include "tests/engine/ReelRouterRig.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"

namespace qv::test {
namespace {

// Virtual time moved per polling step. A frame at 25 fps lasts 40 ms, so eight steps span one
// frame.
constexpr int64_t kTickNs = 5'000'000;

class ReelRouterMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // shared GL context and on the fixture files.
        ASSERT_TRUE(SharedGl::available());
        // The broken file is checked too: if it were missing, opening it would also fail, and the
        // error test could pass without reading any bad content.
        for (const char* name : {"reel_a.mp4", "reel_b.mp4", "reel_c.mp4", "not_a_movie.mp4"}) {
            ASSERT_TRUE(std::filesystem::exists(fixturePath(name)))
                << fixturePath(name) << " (made by the ctest fixture movies)";
        }
    }

    // A router at the movies' size whose pipelines open the real files.
    std::shared_ptr<ReelRouter> makeRouter(MainExecutor& main, Scheduler& scheduler) {
        // The environment keeps plain pointers, so the executor and scheduler must outlive the
        // router. The tests get this by declaring them before it, as locals are destroyed in
        // reverse order.
        ReelRouter::Environment environment;
        environment.main = &main;
        environment.scheduler = &scheduler;
        environment.cardSupersample = 1.0;
        GlCompositorParams params;
        params.waveformVisible = false;  // nothing over the index strip
        return ReelRouter::create(640, 360, 1920, params, {}, environment);
    }

    // Turns the callback of addReel into a return value. It runs due work once without advancing
    // the clock, so it suits a scheduler driven by that same clock; the test with the system
    // scheduler has to poll instead.
    static Result<Reel> add(ReelRouter& router, VirtualClock& clock, const std::string& name,
                            double start) {
        std::optional<Result<Reel>> added;
        router.addReel(fixturePath(name), name, start,
                       [&](Result<Reel> result) { added = std::move(result); });
        clock.runDue();
        // A callback that has not run becomes an ordinary error, so the caller's ok() check fails
        // rather than an empty optional being read.
        if (!added) return Error{-1, "no answer"};
        return *added;
    }
};

TEST_F(ReelRouterMovieTest, EachPositionShowsTheFrameOfTheReelUnderIt) {
    VirtualClock clock;
    ManualExecutor main(clock);
    ManualScheduler scheduler(clock);
    auto router = makeRouter(main, scheduler);
    ASSERT_TRUE(router);
    // 50 frames at 25 fps each: [0, 2), [2, 4) joined, then [5, 7) after a gap.
    const auto a = add(*router, clock, "reel_a.mp4", 0.0);
    const auto b = add(*router, clock, "reel_b.mp4", 2.0);
    const auto c = add(*router, clock, "reel_c.mp4", 5.0);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_NEAR(a.value().durationSeconds(), 2.0, 1e-6);
    EXPECT_EQ(a.value().videoInfo.width, 640);

    // The strip number is the reel's base plus the frame within the reel. For 3.94 in the reel
    // starting at 2.0: 1.94 s * 25 = 48.5, so frame 48 and strip 2048. Mid-frame positions keep
    // rounding from tipping the result into a neighbouring frame.
    struct Case {
        double position;  // the middle of a frame
        std::optional<Uuid> reel;
        uint32_t index;  // the index strip of that frame
    } const cases[] = {
        {0.50, a.value().id, 1012}, {2.02, b.value().id, 2000}, {3.94, b.value().id, 2048},
        {5.54, c.value().id, 3013}, {4.50, std::nullopt, 0},    {1.98, a.value().id, 1049},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        router->pause(k.position, ExternalSeek::yes);
        EXPECT_EQ(router->activeReelId(), k.reel);
        // In the gap at 4.50 no reel is active, so there is no reel frame to compose and the empty
        // id is the whole check.
        if (!k.reel) continue;
        std::optional<ComposedFrame> frame;
        // Composition can come back empty until decoding reaches the position. 200 steps of 5 ms
        // allow one virtual second before the assertion fails.
        for (int tick = 0; tick < 200 && !frame; ++tick) {
            clock.advance(kTickNs);
            const auto pipeline = ReelRouterTestAccess::activePipeline(*router);
            frame = pipeline->composeFrame(uint64_t(clock.nowNs()), 0, 0, OutputID::Card, nullptr,
                                           true);
        }
        ASSERT_TRUE(frame);
        EXPECT_EQ(readIndexStrip(frame->pb.data(), frame->pb.width(), frame->pb.height(),
                                 frame->pb.bytesPerRow()),
                  k.index);
    }
}

TEST_F(ReelRouterMovieTest, AFileThatNoDecoderOpensGivesTheFactorysError) {
    VirtualClock clock;
    ManualExecutor main(clock);
    ManualScheduler scheduler(clock);
    auto router = makeRouter(main, scheduler);
    ASSERT_TRUE(router);
    // The expected error comes from opening the same file directly, so the test holds whatever
    // code and wording the factory uses.
    const auto expected = DecoderFactory::open(fixturePath("not_a_movie.mp4"));
    ASSERT_FALSE(expected.ok());

    const auto added = add(*router, clock, "not_a_movie.mp4", 0.0);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().code, expected.error().code);
    EXPECT_EQ(added.error().message, expected.error().message);
    EXPECT_TRUE(router->reels().empty());
}

TEST_F(ReelRouterMovieTest, OpeningsRunOnTheWorkerAndCompleteOnTheMainThread) {
    VirtualClock clock;
    ManualExecutor main(clock);
    // Work runs on real threads here, while completions still wait in the manual executor until
    // this thread runs them.
    auto router = makeRouter(main, Scheduler::system());
    ASSERT_TRUE(router);
    const auto testThread = std::this_thread::get_id();
    // Sized before any callback is created, since each one writes to its own element by index,
    // captured by value.
    std::vector<std::optional<Result<Reel>>> added(2);
    for (size_t i = 0; i < added.size(); ++i) {
        router->addReel(fixturePath(i == 0 ? "reel_a.mp4" : "reel_b.mp4"), "reel", 2.0 * i,
                        [&, i](Result<Reel> result) {
                            EXPECT_EQ(std::this_thread::get_id(), testThread);
                            added[i] = std::move(result);
                        });
    }
    // The limit is in real time because the worker does not follow the virtual clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!added[0] || !added[1]) && std::chrono::steady_clock::now() < deadline) {
        clock.runDue();  // the main thread's posted completions
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(added[0] && added[1]);
    ASSERT_TRUE(added[0]->ok() && added[1]->ok());
    // The second reel covers 2.0 to 4.0, so 3.0 falls inside it.
    router->pause(3.0, ExternalSeek::yes);
    EXPECT_EQ(router->activeReelId(), added[1]->value().id);
    router->removeReel(added[0]->value().id);
    router.reset();  // joins the worker; the decode pumps stop with their pipelines
}

}  // namespace
}  // namespace qv::test
