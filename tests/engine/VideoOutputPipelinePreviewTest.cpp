// The output pipeline's preview path: own compositions, the relay of card frames with its
// per-output guard, the source-switch probe, discarding and the preview pump; and the headless
// harness that writes composed frames as PNG files for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/SharedGl.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/EngineSettings.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/engine/PipelineTestRig.h"
#include "tests/support/PngWriter.h"

namespace qv {
namespace {

using test::PipelineRig;

constexpr uint64_t kCardPeriodNs = 16'700'000;
constexpr uint64_t kMs = 1'000'000;

size_t countOf(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ApercuSourceGuard, NeverStepsBackToACardFrameItHasMovedPast) {
    enum Step { Relay, Own };
    struct Action {
        Step step;
        uint64_t publishNs = 0;
        bool accepted = true;
    };
    struct Case {
        const char* what;
        std::vector<Action> actions;
    };
    const Case cases[] = {
        {"a fresh guard accepts anything", {{Relay, 5}}},
        {"the same frame again while relaying", {{Relay, 100}, {Relay, 100}, {Relay, 101}}},
        {"an older frame while relaying", {{Relay, 100}, {Relay, 99, false}, {Relay, 100}}},
        {"after an own frame, only later ones",
         {{Relay, 100}, {Own}, {Relay, 100, false}, {Relay, 101}, {Relay, 101}}},
        {"own frames without relaying move nothing", {{Own}, {Own}, {Relay, 1}}},
        {"a refused frame leaves the threshold",
         {{Relay, 100}, {Own}, {Own}, {Relay, 100, false}, {Relay, 101}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApercuSourceGuard guard;
        for (const Action& a : c.actions) {
            if (a.step == Own) {
                guard.noteCompositionPropre();
                EXPECT_FALSE(guard.surRelais);
            } else {
                EXPECT_EQ(guard.accepteDuRelais(a.publishNs), a.accepted) << a.publishNs;
            }
        }
    }
}

class PipelinePreviewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
        settings_ = std::make_shared<InMemorySettings>();
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    // A pipeline with frames ready at reel time 1.0 s.
    static std::unique_ptr<PipelineRig> readyRig(std::optional<bool> composesOwn) {
        PipelineRig::Options options;
        options.composesOwnPreview = composesOwn;
        auto rig = std::make_unique<PipelineRig>("h264_25.mp4", options);
        if (!rig->pipeline) return rig;
        rig->pipeline->updateFromProTools(false, 1.0, 1.0, rig->now(), ExternalSeek::yes);
        rig->pipeline->startDecoding(0.005);
        EXPECT_TRUE(rig->composeWhenReady(OutputID::Card));
        return rig;
    }

    // One card frame rendered now, on air `leadNs` later.
    static void cardFrame(PipelineRig& rig, uint64_t leadNs) {
        std::vector<uint8_t> card(640 * 4 * 360);
        EXPECT_TRUE(rig.pipeline->render(card.data(), 640, 360, 640 * 4, rig.now(), leadNs, 0));
    }

    std::shared_ptr<InMemorySettings> settings_;
};

// With the setting absent, the preview composes its own frames whatever the card does, and the
// card publishes nothing.
TEST_F(PipelinePreviewTest, ComposesItsOwnFramesByDefault) {
    EXPECT_TRUE(VideoOutputPipeline::previewComposesOwnWithCardFrom(InMemorySettings{}));
    InMemorySettings relay;
    relay.set(kPreviewOwnCompositionWithCardKey, false);
    EXPECT_FALSE(VideoOutputPipeline::previewComposesOwnWithCardFrom(relay));

    auto rig = readyRig(std::nullopt);
    ASSERT_TRUE(rig->pipeline);
    ASSERT_TRUE(rig->pipeline->composesOwnPreviewWithCard());
    for (int i = 0; i < 5; ++i) {
        cardFrame(*rig, 0);
        rig->clock.advance(kCardPeriodNs);
        const int before = rig->amplitudeCalls();
        const PixelBuffer frame =
            rig->pipeline->previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, true);
        ASSERT_TRUE(frame);
        EXPECT_EQ(PipelineRig::indexOf(frame), 25u);
        EXPECT_EQ(rig->amplitudeCalls(), before + 1);  // composed, not relayed
    }
    EXPECT_EQ(rig->pipeline->previewRelay().lastPublishHostNs(), 0u);
    EXPECT_FALSE(rig->pipeline->latestPreviewFrame());
}

// Relaying on: while the card publishes every 16.7 ms the preview replays the card's frame on
// air at its time; when the card falls silent an attached card leaves the preview without a
// frame for 2 s, a detached one at once hands over to own compositions.
TEST_F(PipelinePreviewTest, ReplaysLiveCardFramesAndWaitsBeforeComposingAfterASilence) {
    for (const bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "card attached" : "card detached");
        auto rig = readyRig(false);
        ASSERT_TRUE(rig->pipeline);
        auto& p = *rig->pipeline;
        for (int i = 0; i < 10; ++i) {
            cardFrame(*rig, 3 * kCardPeriodNs);
            rig->clock.advance(kCardPeriodNs);
            const int before = rig->amplitudeCalls();
            const PixelBuffer frame = p.previewFrame(rig->now(), OutputID::Popout, nullptr, attached);
            if (i < 2) {
                EXPECT_FALSE(frame) << "no card frame is on air yet";
                continue;
            }
            ASSERT_TRUE(frame) << i;
            EXPECT_TRUE(frame == p.previewRelay().latest(rig->now()));
            EXPECT_FALSE(frame == p.latestPreviewFrame());  // the newest is not on air yet
            EXPECT_EQ(rig->amplitudeCalls(), before);
        }

        // The card stops.
        rig->clock.advance(100 * kMs);
        const PixelBuffer silent = p.previewFrame(rig->now(), OutputID::Popout, nullptr, attached);
        EXPECT_EQ(bool(silent), !attached);
        rig->clock.advance(1800 * kMs);  // 1.9 s of silence
        EXPECT_EQ(bool(p.previewFrame(rig->now(), OutputID::Popout, nullptr, attached)), !attached);
        rig->clock.advance(150 * kMs);  // past 2 s
        const PixelBuffer own = p.previewFrame(rig->now(), OutputID::Popout, nullptr, attached);
        ASSERT_TRUE(own);
        EXPECT_EQ(PipelineRig::indexOf(own), 25u);
    }
}

// After relaying a card frame and then composing its own, an output never takes that card frame
// again; a later one is relayed. Each output keeps its own guard.
TEST_F(PipelinePreviewTest, AnOutputThatComposedItsOwnFrameRefusesTheCardFrameItLeft) {
    auto rig = readyRig(false);
    ASSERT_TRUE(rig->pipeline);
    auto& p = *rig->pipeline;
    cardFrame(*rig, 0);
    rig->clock.advance(kMs);
    const PixelBuffer relayed = p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false);
    ASSERT_TRUE(relayed);
    EXPECT_TRUE(relayed == p.latestPreviewFrame());

    rig->clock.advance(150 * kMs);  // silent: an own frame
    ASSERT_TRUE(p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false));

    // The card frame left behind comes back on air while the card is live (a newer one, not yet
    // on air, keeps the relay fresh): this output refuses it, the other output takes it.
    const auto left = p.previewRelay().latestWithMedia(rig->now());
    ASSERT_TRUE(left);
    const uint64_t later = rig->now() + kNsPerSecond;
    p.previewRelay().publish(left->buffer, left->publishNs, left->publishNs, 1.0);
    p.previewRelay().publish(left->buffer, later, rig->now(), 1.0);
    EXPECT_FALSE(p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false));
    EXPECT_TRUE(p.previewFrame(rig->now(), OutputID::Popout, nullptr, false));

    // One published 1 ns after the refused one passes the guard.
    p.previewRelay().publish(left->buffer, left->publishNs + 1, left->publishNs + 1, 1.0);
    p.previewRelay().publish(left->buffer, later, rig->now(), 1.0);
    EXPECT_TRUE(p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false));
}

TEST_F(PipelinePreviewTest, ProbeLogsEachSwitchOfSourceWithTheCounts) {
    auto rig = readyRig(false);
    ASSERT_TRUE(rig->pipeline);
    auto& p = *rig->pipeline;
    for (int i = 0; i < 2; ++i) {
        cardFrame(*rig, 0);
        rig->clock.advance(kMs);
        ASSERT_TRUE(p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false));
    }
    EXPECT_EQ(countOf(test::logText(), "APERÇU bascule de source"), 0u);
    rig->clock.advance(150 * kMs);
    ASSERT_TRUE(p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false));

    const std::string log = test::logText();
    EXPECT_EQ(countOf(log, "APERÇU bascule de source"), 1u) << log;
    EXPECT_NE(log.find("APERÇU bascule de source | relais → propre | sortie=consolePreview | "
                       "media 1.0000 → 1.0000 | écart +0 ms | servies depuis le début : "
                       "relais=2 propre=1"),
              std::string::npos)
        << log;

    // Nothing is written while logging is off.
    settings_->set(kDiagnosticLoggingEnabledKey, false);
    cardFrame(*rig, 0);
    rig->clock.advance(kMs);
    ASSERT_TRUE(p.previewFrame(rig->now(), OutputID::ConsolePreview, nullptr, false));
    settings_->set(kDiagnosticLoggingEnabledKey, true);
    EXPECT_EQ(countOf(test::logText(), "APERÇU bascule de source"), 1u);
}

TEST_F(PipelinePreviewTest, DiscardDropsOnlyTheCardFramesNotYetOnAir) {
    auto rig = readyRig(false);
    ASSERT_TRUE(rig->pipeline);
    auto& p = *rig->pipeline;
    const uint64_t first = rig->now();
    cardFrame(*rig, 0);  // on air now
    const PixelBuffer onAir = p.latestPreviewFrame();
    rig->clock.advance(20 * kMs);
    cardFrame(*rig, 100 * kMs);  // on air 120 ms after the first
    ASSERT_FALSE(p.latestPreviewFrame() == onAir);

    p.discardQueuedPreviewOutput(first + 60 * kMs);
    EXPECT_TRUE(p.latestPreviewFrame() == onAir);
    p.discardQueuedPreviewOutput(first);  // shown exactly then: kept
    EXPECT_TRUE(p.latestPreviewFrame() == onAir);
}

// The pump composes into the relay while the card is silent; a second start makes no second
// timer (one stop ends every publication); stopping without a pump does nothing.
TEST_F(PipelinePreviewTest, PreviewPumpPublishesWhileTheCardIsSilent) {
    auto rig = readyRig(true);
    ASSERT_TRUE(rig->pipeline);
    auto& p = *rig->pipeline;
    p.stopPreviewPump();
    p.startPreviewPump(0);
    rig->clock.advance(100 * kMs);
    EXPECT_EQ(p.previewRelay().lastPublishHostNs(), 0u);

    p.startPreviewPump(50);
    p.startPreviewPump(50);
    rig->clock.advance(kMs);
    ASSERT_TRUE(p.latestPreviewFrame());
    EXPECT_EQ(PipelineRig::indexOf(p.latestPreviewFrame()), 25u);
    const uint64_t firstPublish = p.previewRelay().lastPublishHostNs();
    rig->clock.advance(60 * kMs);  // fresh: the pump's own frame counts as the card's
    EXPECT_EQ(p.previewRelay().lastPublishHostNs(), firstPublish);
    rig->clock.advance(60 * kMs);
    EXPECT_GE(p.previewRelay().lastPublishHostNs(), firstPublish + 100 * kMs);

    p.stopPreviewPump();
    const uint64_t stopped = p.previewRelay().lastPublishHostNs();
    rig->clock.advance(1000 * kMs);
    EXPECT_EQ(p.previewRelay().lastPublishHostNs(), stopped);
}

// The headless harness: a fixture played from a synthetic stream of transport reports (every
// 33 ms with a few ms of jitter, as the plug-in sends them) at a reel offset, the card asked
// every 40 ms; a few composed frames with the waveform band, playhead and timecode box go to
// test-output/pipeline as PNG files, and each frame's index strip names the frame due.
TEST_F(PipelinePreviewTest, HeadlessHarnessWritesComposedFramesAsPng) {
    PipelineRig::Options options;
    options.params = PipelineRig::overlayParams();
    options.params.timecode = GlCompositorParams::TimecodeSpec{"", 0.5f, 0.62f, 0.08f, 0.6f};
    PipelineRig rig("h264_25.mp4", options);
    ASSERT_TRUE(rig.pipeline);
    auto& p = *rig.pipeline;
    p.setSyncOffsetSeconds(3600.0);
    p.startDecoding(0.005);

    const std::filesystem::path folder = std::filesystem::path(QV_TEST_OUTPUT_DIR) / "pipeline";
    std::filesystem::create_directories(folder);
    p.updateFromProTools(false, 3600.5, 1.0, rig.now(), ExternalSeek::yes);
    ASSERT_TRUE(rig.composeWhenReady(OutputID::Card));
    const uint64_t playFrom = rig.now();
    const auto sessionPlaying = [&](uint64_t host) {
        return 3600.5 + double(host - playFrom) / 1e9;
    };

    uint64_t nextReport = playFrom;
    int report = 0;
    int written = 0;
    std::vector<uint8_t> card(1280 * 4 * 720);
    for (int frame = 0; frame < 50; ++frame) {
        const uint64_t cardAt = playFrom + uint64_t(frame) * 40 * kMs;
        while (nextReport <= cardAt) {
            rig.clock.advanceTo(int64_t(nextReport));
            p.updateFromProTools(true, sessionPlaying(nextReport), 1.0, nextReport,
                                 ExternalSeek::no);
            const int jitterMs = (report * 7) % 5 - 2;  // -2 ... +2 ms
            nextReport += uint64_t(33 + jitterMs) * kMs;
            ++report;
        }
        rig.clock.advanceTo(int64_t(cardAt));
        const auto composed = p.composeFrame(rig.now(), 0, 0, OutputID::Card, nullptr, true);
        ASSERT_TRUE(composed) << "frame " << frame;
        const double reel = p.mediaPosition(rig.now());
        const auto index = PipelineRig::indexOf(composed->pb);
        ASSERT_TRUE(index) << "frame " << frame;
        EXPECT_NEAR(double(*index), std::floor(reel * 25.0 + 1e-6), 1.0) << "frame " << frame;
        if (frame % 12 == 0) {
            const std::string name = "frame_" + std::to_string(*index) + ".png";
            EXPECT_TRUE(test::writePng((folder / name).string(), composed->pb.data(),
                                       composed->pb.width(), composed->pb.height(),
                                       composed->pb.bytesPerRow()));
            ++written;
        }
    }
    // One card frame scaled to 720p as the card would receive it.
    ASSERT_TRUE(p.render(card.data(), 1280, 720, 1280 * 4, rig.now(), 0, 0));
    EXPECT_TRUE(test::writePng((folder / "card_720p.png").string(), card.data(), 1280, 720,
                               1280 * 4));
    EXPECT_EQ(written, 5);
    EXPECT_GT(rig.lastTimecodeSeconds(), 3601.0);
}

}  // namespace
}  // namespace qv
