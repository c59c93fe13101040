// The card layer on a simulated card whose callback thread runs at the mode's rate: the one place
// where the card's own thread matters (the provider runs there, under the output's mutex).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/decklink/CardTestSupport.h"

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

}  // namespace
}  // namespace qv::test
