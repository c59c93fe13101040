// The card layer on a simulated card whose callback thread runs at the mode's rate: the one place
// where the card's own thread matters (the provider runs there, under the output's mutex).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/decklink/DeckLinkManager.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "tests/decklink/CardTestSupport.h"
#include "tests/decklink/StampingRouter.h"

namespace qv::test {
namespace {

using RealTimeCardTest = SimulatedCardTest;

struct ThreadRecordingProvider {
    std::atomic<int> calls{0};
    std::atomic<bool> offTestThread{true};
    std::thread::id testThread = std::this_thread::get_id();
    static void fill(void* context, void*, int32_t, int32_t, int32_t) {
        auto* self = static_cast<ThreadRecordingProvider*>(context);
        if (std::this_thread::get_id() == self->testThread) self->offTestThread = false;
        self->calls++;
    }
};

// Waits up to `limit` for a condition; the rate of the card is never asserted.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    for (auto waited = std::chrono::milliseconds(0); waited < limit;
         waited += std::chrono::milliseconds(2)) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

TEST_F(RealTimeCardTest, CallbackThreadRefillsFramesAheadOfTheCardClock) {
    card::SimulatedDeviceSpec spec;
    // A fast mode keeps the test short: 200 frames a second.
    spec.output.modes = {{card::fourCC("Hp25"), "rapide", 64, 4, 1, 200}};
    spec.intAttributes[card::kAttrMinimumPrerollFrames] = 3;
    install({spec}, card::CardPacing::realTime);

    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr) << lastError();
    ThreadRecordingProvider provider;
    dl_output_set_provider(output, &ThreadRecordingProvider::fill, &provider);
    ASSERT_TRUE(eventually([&] { return dl_output_measured_lead(output) >= 0.0; }));
    EXPECT_TRUE(provider.offTestThread);
    // The lead of a pool of P frames sits between 0 and P (about P - 1 when on time).
    EXPECT_GE(dl_output_measured_lead(output), 0.0);
    EXPECT_LE(dl_output_measured_lead(output), 3.0);

    // Injected faults reach the counters through the real callback path.
    card().injectResults({card::kFrameDisplayedLate, card::kFrameDropped});
    ASSERT_TRUE(eventually([&] {
        uint64_t late = 0, dropped = 0;
        dl_output_frame_stats(output, &late, &dropped, nullptr, nullptr, nullptr);
        return late >= 1 && dropped >= 1;
    }));

    // Frozen, the card's clock stands still; a flush starts it again from slot 0.
    ASSERT_TRUE(dl_output_freeze(output));
    ASSERT_TRUE(dl_output_unfreeze_by_flush(output));
    ASSERT_TRUE(eventually([&] { return !takeText(dl_output_take_resume_trace(output)).empty(); }));

    dl_output_stop(output);
    EXPECT_FALSE(card().isEnabled());
    // Nothing calls the provider once the output is stopped.
    int callsAtStop = provider.calls;
    EXPECT_GT(callsAtStop, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(provider.calls, callsAtStop);
}

// The main thread played by the test: hops from the teardown queue wait until it runs them.
class TestThreadExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    TaskHandle postAfter(int64_t, std::function<void()> task) override {
        post(std::move(task));
        return {};
    }
    int64_t now() const override { return HostClock::system().nowNs(); }
    bool isMainThread() const override { return true; }
    void runPosted() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;  // guarded by mutex_
};

TEST_F(RealTimeCardTest, ManagerRendersCardFramesOnTheCardThreadAndClosesOnItsQueue) {
    card::SimulatedDeviceSpec spec;
    spec.output.modes = {{card::fourCC("Hp25"), "rapide", 64, 4, 1, 200}};
    install({spec}, card::CardPacing::realTime);
    TestThreadExecutor main;
    auto router = std::make_shared<StampingRouter>();
    {
        DeckLinkManager manager(main, Scheduler::system());
        std::optional<std::string> description;
        bool answered = false;
        manager.start(router, 25.0f, 1920, 1080, 0.0, [&](std::optional<std::string> d) {
            answered = true;
            description = std::move(d);
        });
        ASSERT_TRUE(eventually([&] {
            main.runPosted();
            return answered;
        }));
        EXPECT_EQ(description, "1920×1080 · 25p");
        ASSERT_TRUE(eventually([&] { return router->renders().size() >= 10; }));
        manager.freezeForStop();
        manager.resumeIfFrozen();
        ASSERT_TRUE(eventually([&] { return router->renders().size() >= 20; }));
        EXPECT_EQ(manager.pollHealth(), (CardHealth{true, 0}));
        manager.stop();
    }
    // The destructor waited for the queue to close the card.
    EXPECT_FALSE(card().isEnabled());
    EXPECT_EQ(router->cardActivity(), (std::vector<bool>{true, false}));
    const size_t rendersAfterStop = router->renders().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(router->renders().size(), rendersAfterStop);
}

}  // namespace
}  // namespace qv::test
