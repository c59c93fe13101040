#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/model/Observe.h"
#include "app/model/WaveformDataStore.h"
#include "engine/ReelRouterPort.h"
#include "engine/SimulatedWaveform.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qv::test {
namespace {

using Model = WaveformViewModel;

TEST_F(ModelFixture, AFreshModelIsInItsStartState) {
    Model& m = build();
    EXPECT_EQ(m.dataSource(), Model::DataSource::simulation);
    EXPECT_EQ(m.pluginState(), "idle");
    EXPECT_TRUE(m.followProTools());
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{1, 2}));
    EXPECT_TRUE(m.importSessionWaveformLook());
    EXPECT_EQ(m.reelRouter(), nullptr);
    EXPECT_TRUE(m.reels().empty());
    EXPECT_FALSE(m.pluginConnected());
    EXPECT_FALSE(m.isPlaying());

    EXPECT_EQ(m.lookaheadSeconds(), 9.0);
    EXPECT_EQ(m.pastSeconds(), 2.0);
    EXPECT_EQ(m.playheadRatio(), 0.25);
    EXPECT_EQ(m.waveformColor(), (SrgbColor{0.255, 0.412, 0.882, 1.0}));
    EXPECT_EQ(m.waveform2Color(), (SrgbColor{0.753, 0.0, 0.884, 1.0}));
    EXPECT_EQ(m.playheadColor(), (SrgbColor{1.0, 0.18, 0.18, 1.0}));
    EXPECT_EQ(m.waveformVerticalPosition(), 0.867);
    EXPECT_EQ(m.waveformHeight(), 0.082);
    EXPECT_EQ(m.waveform2VerticalPosition(), 0.95);
    EXPECT_EQ(m.waveform2Height(), 0.05);
    EXPECT_EQ(m.manualGain(), 1.4);
    EXPECT_EQ(m.waveform2Gain(), 1.4);
    EXPECT_EQ(m.waveform1Name(), "Waveform 1");
    EXPECT_EQ(m.waveform2Name(), "Waveform 2");
    EXPECT_TRUE(m.tcEnabled());
    EXPECT_EQ(m.tcCenterX(), 0.14);
    EXPECT_EQ(m.tcCenterY(), 0.05);
    EXPECT_EQ(m.tcHeight(), 0.12);
    EXPECT_EQ(m.tcBackground(), 0.0);
    EXPECT_EQ(m.trackPixelsPerSecond(), 6.0);
    EXPECT_FALSE(m.sessionFormat());
    EXPECT_FALSE(m.deckLinkModeDescription());
    EXPECT_EQ(m.cacheAutoGain(), 1.0);
    EXPECT_EQ(&m.deckLinkManager(), card) << "the card manager comes from the services";
    EXPECT_TRUE(card->calls.empty()) << "construction starts no card output";
    EXPECT_NE(m.mmcListener(), nullptr);
}

TEST_F(ModelFixture, BothStoresHoldTheirSimulatedWaveformAfterConstruction) {
    Model& m = build();
    struct Case {
        const char* name;
        const WaveformDataStore& store;
        float (*curve)(double);
        WaveformDataStore::WitnessStyle style;
        double gain;
    } cases[] = {
        {"band 1", *m.waveformStore(), &SimulatedWaveform::amplitude,
         WaveformDataStore::WitnessStyle::speech, m.manualGain()},
        {"band 2", *m.waveformStore2(), &SimulatedWaveform::musicAmplitude,
         WaveformDataStore::WitnessStyle::music, m.waveform2Gain()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = c.store.state();
        ASSERT_EQ(state.samples->size(), 60'000u);
        EXPECT_EQ(state.rate, 100.0);
        EXPECT_FALSE(state.isPlugin);
        EXPECT_EQ(state.generation, 2) << "one for the samples, one for the gain";
        EXPECT_EQ(state.gain, c.gain);
        EXPECT_EQ(state.playheadRatio, m.playheadRatio());
        EXPECT_EQ(c.store.witnessStyle(), c.style);
        for (size_t i : {size_t(0), size_t(1), size_t(777), size_t(12'345), size_t(59'999)})
            EXPECT_EQ((*state.samples)[i], c.curve(double(i) / 100.0)) << "sample " << i;
    }
    EXPECT_EQ(m.allSamples(), *m.waveformStore()->state().samples);
}

TEST_F(ModelFixture, SimulatedBandsShowTheStillWitnessAndSliceTheirCurves) {
    Model& m = build();
    const double span = m.pastSeconds() + m.lookaheadSeconds();
    auto witness1 = SimulatedWaveform::witness(480, span);
    auto witness2 = SimulatedWaveform::musicWitness(480, span);
    for (float& v : witness1) v = std::min(v * 1.4f, 1.0f);
    for (float& v : witness2) v = std::min(v * 1.4f, 1.0f);
    EXPECT_EQ(m.waveformStore()->window(42.0, 480, span).values, witness1);
    EXPECT_EQ(m.waveformStore2()->window(42.0, 480, span).values, witness2);
    EXPECT_FALSE(m.waveformStore()->tileSource().generation()) << "nothing to tile";

    // The slice reads the stored curve itself, at one value per sample here.
    const std::vector<float> slice = m.waveformStore()->tileSource().slice(30.0, 0.01, 200);
    ASSERT_EQ(slice.size(), 200u);
    for (size_t k = 0; k < slice.size(); ++k)
        EXPECT_NEAR(slice[k], std::min(m.allSamples()[3000 + k] * 1.4f, 1.0f), 1e-5) << k;
}

TEST_F(ModelFixture, LearnFlagsStartFromTheirSettingsAndWriteThemBack) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool inLearn;      // waveform1InLearn: true unless a stored Boolean says otherwise
        bool skipConfirm;  // skipLearnSuccessConfirmation: the value read as a Boolean
    } cases[] = {
        {"absent", std::nullopt, true, false},
        {"stored false", QVariant(false), false, false},
        {"stored true", QVariant(true), true, true},
        {"a string", QVariant(QStringLiteral("no")), true, false},
        {"a number", QVariant(1), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = InMemoryUserDefaults();
        if (c.stored) {
            defaults.set("waveform1InLearn", *c.stored);
            defaults.set("skipLearnSuccessConfirmation", *c.stored);
        }
        Model& m = build();
        EXPECT_EQ(m.waveform1InLearn(), c.inLearn);
        EXPECT_TRUE(m.waveform2InLearn());
        EXPECT_EQ(m.skipLearnSuccessConfirmation(), c.skipConfirm);
        EXPECT_FALSE(m.axPromoSuppressed());
        EXPECT_FALSE(defaults.object("waveform2InLearn")) << "construction writes nothing back";
    }
    model->setWaveform2InLearn(false);
    model->setAxPromoSuppressed(true);
    EXPECT_EQ(defaults.storedBool("waveform2InLearn"), false);
    EXPECT_EQ(defaults.storedBool("axPromoSuppressed"), true);
}

TEST_F(ModelFixture, PublishedPropertiesNotifyOnEveryAssignment) {
    Model& m = build();
    std::vector<double> seen;
    observe(&m, &Model::tcCenterXChanged, [&](double v) { seen.push_back(v); });
    m.setTcCenterX(0.3);
    m.setTcCenterX(0.3);
    EXPECT_EQ(seen, (std::vector<double>{0.14, 0.3, 0.3}));
}

TEST_F(ModelFixture, MidiEventsBecomeOneMainThreadTaskEachAndFindNoModelOnceItIsGone) {
    build();
    ASSERT_TRUE(midi.onLocate && midi.onRateUpdate && midi.onWind && midi.onWindEnd);
    const size_t before = clock.pendingCount();
    midi.onLocate(12.0);
    midi.onRateUpdate(1.0, 12.0, 5);
    midi.onWind(1);
    midi.onWindEnd();
    EXPECT_EQ(clock.pendingCount(), before + 4) << "the callbacks only post";
    clock.runDue();
    // The wind that the events started and ended leaves one cancelled timer firing, which does
    // nothing.
    clock.advance(kNsPerSecond / 30);
    EXPECT_EQ(clock.pendingCount(), before);

    midi.onLocate(3.0);
    model.reset();
    clock.runDue();  // the task runs after the model is gone and does nothing
    EXPECT_EQ(clock.pendingCount(), before);
}

TEST_F(ModelFixture, RenderThreadsReadTheRouterWhileTheMainThreadReplacesIt) {
    Model& m = build();
    auto router = std::make_shared<RecordingReelRouter>();
    std::atomic<bool> stop{false};
    std::atomic<int> framesAsked{0};
    std::thread renderThread([&] {
        while (!stop) {
            if (auto current = m.reelRouter()) {
                current->previewFrame(1, OutputID::ConsolePreview);
                ++framesAsked;
            }
        }
    });
    for (int i = 0; i < 2000; ++i)
        m.setReelRouter(i % 2 ? nullptr : std::make_shared<RecordingReelRouter>());
    m.setReelRouter(router);
    // On a loaded machine the reader may not have run yet: it gets its turn before it stops.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (framesAsked == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    renderThread.join();
    EXPECT_GT(framesAsked.load(), 0);
    EXPECT_EQ(m.reelRouter(), router);
}

// A reel router is made when the first reel is placed, long after the preview views reported
// their sizes; it must compose for them from its first picture, not wait for a resize.
TEST_F(ModelFixture, ARouterSetLaterIsHandedThePreviewViewsLastSizes) {
    Model& m = build();
    m.setPreviewTargetSize("console", 1920, 1080);
    m.setPreviewTargetSize("console", 928, 522);
    m.setPreviewTargetSize("popout", 1280, 720);
    m.setPreviewTargetSize("card", 640, 360);
    m.clearPreviewTargetSize("card");

    auto first = std::make_shared<RecordingReelRouter>();
    m.setReelRouter(first);
    EXPECT_EQ(first->calls(), (std::vector<std::string>{"setPreviewTargetSize console 928x522",
                                                        "setPreviewTargetSize popout 1280x720"}));

    // Reports while a router is set reach it at once, and the next router too.
    first->clearCalls();
    m.setPreviewTargetSize("popout", 800, 450);
    m.clearPreviewTargetSize("console");
    EXPECT_EQ(first->calls(), (std::vector<std::string>{"setPreviewTargetSize popout 800x450",
                                                        "clearPreviewTargetSize console"}));
    auto second = std::make_shared<RecordingReelRouter>();
    m.setReelRouter(second);
    EXPECT_EQ(second->calls(), std::vector<std::string>{"setPreviewTargetSize popout 800x450"});
    EXPECT_EQ(first->calls().size(), 2u);
}

// Work that must come after the previews show a frame drawn from now (a lost reel taken off)
// waits for every view's answer; without views it runs at once, and a view that never answers
// holds it up for the guard only.
TEST_F(ModelFixture, WorkAfterThePreviewsNextDrawWaitsForEveryViewOrTheGuard) {
    Model& m = build();
    int ran = 0;
    m.afterPreviewsShowNextDraw([&] { ++ran; });
    EXPECT_EQ(ran, 1);

    std::map<std::string, std::vector<std::function<void()>>> asked;
    for (const char* label : {"console", "popout"}) {
        m.setPreviewShownHook(label, [&asked, label](std::function<void()> shown) {
            asked[label].push_back(std::move(shown));
        });
    }
    m.afterPreviewsShowNextDraw([&] { ++ran; });
    clock.runDue();
    ASSERT_EQ(asked["console"].size(), 1u);
    ASSERT_EQ(asked["popout"].size(), 1u);
    asked["console"][0]();
    EXPECT_EQ(ran, 1);
    asked["popout"][0]();
    EXPECT_EQ(ran, 2);
    // Later than the guard's time: nothing runs twice.
    clock.advance(2 * WaveformViewModel::kPreviewShownGuardNs);
    EXPECT_EQ(ran, 2);

    // The pop-out never answers (its loop gone with its task): the guard runs the work, once.
    m.afterPreviewsShowNextDraw([&] { ++ran; });
    asked["console"][1]();
    clock.advance(WaveformViewModel::kPreviewShownGuardNs - 1);
    EXPECT_EQ(ran, 2);
    clock.advance(1);
    EXPECT_EQ(ran, 3);
    asked["popout"][1]();
    EXPECT_EQ(ran, 3);

    // A view that goes is asked no more.
    m.setPreviewShownHook("popout", {});
    m.afterPreviewsShowNextDraw([&] { ++ran; });
    EXPECT_EQ(asked["popout"].size(), 2u);
    asked["console"][2]();
    EXPECT_EQ(ran, 4);
}

TEST_F(ModelFixture, ClearWaveformCommandGoesOutOnlyWithASendFunction) {
    Model& m = build();
    m.sendClearWaveformCommand();  // no send function: nothing happens
    captureLines();
    m.sendClearWaveformCommand();
    EXPECT_EQ(sentLines, (std::vector<std::string>{R"({"type":"clear_waveform"})"}));
}

}  // namespace
}  // namespace qv::test
