/*
 * Checks what a model gives up and what it keeps when its content is reset, unloaded or cleared.
 * Each test fills a model with plug-in caches, reels or video details, makes the one call under
 * test and then inspects the model, its two waveform stores and the recording fakes. Resetting
 * without a router keeps the video details, while unloading the reels drops them and stops the
 * card. Store generations are read after the setup, so the differences count only the updates made
 * by the call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/model/WaveformDataStore.h"
#include "engine/SimulatedWaveform.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"

namespace qv::test {
namespace {

using Model = WaveformViewModel;

// Each reel lasts 10 s, so starts of 0, 10 and 20 give reels that touch without overlapping.
Reel reelAt(double start) {
    Reel reel;
    reel.id = Uuid::random();
    reel.startSeconds = start;
    reel.videoInfo.durationSeconds = 10.0;
    return reel;
}

TEST_F(ModelFixture, ResetWithoutARouterReturnsTheBandsAndLookButKeepsTheVideoState) {
    Model& m = build();
    m.loadPluginCache(std::vector<float>(100, 0.1f), 50.0, 0.0, 1);
    m.loadPluginCache(std::vector<float>(100, 0.1f), 50.0, 0.0, 2);
    m.noteReelRemoved(0.0, 10.0, "old");
    m.registerPluginTrack("Audio 1");
    m.setLoadedVideoName("movie.mov");
    m.setDeckLinkModeDescription("1080p24");
    m.setManualGain(3.0);
    const auto gen1 = m.waveformStore()->state().generation;
    const auto gen2 = m.waveformStore2()->state().generation;

    m.resetToSimulation();
    EXPECT_TRUE(m.learnedSegmentsMirror().empty());
    EXPECT_TRUE(m.learnedSpans().empty());
    EXPECT_EQ(m.dataSource(), Model::DataSource::simulation);
    EXPECT_FALSE(m.waveform2HasData());
    EXPECT_EQ(m.pluginState(), "idle");
    EXPECT_FALSE(m.pluginConnected());
    EXPECT_EQ(m.manualGain(), 1.4) << "the personal look is back";
    EXPECT_EQ(m.cacheAutoGain(), 1.0);
    EXPECT_EQ(m.allSamples().size(), 60000u);
    // The simulation has 100 samples a second, so index 123 is the amplitude at 1.23 s and the
    // 60000 samples cover 600 s.
    EXPECT_EQ(m.allSamples()[123], SimulatedWaveform::amplitude(1.23));
    const auto s1 = m.waveformStore()->state();
    const auto s2 = m.waveformStore2()->state();
    // The samples and the gain, plus the gain that the restored personal look sets.
    EXPECT_EQ(s1.generation, gen1 + 3);
    EXPECT_EQ(s2.generation, gen2 + 3);
    EXPECT_DOUBLE_EQ(s1.gain, 1.4);
    EXPECT_FALSE(s1.isPlugin);
    EXPECT_FALSE(s2.isPlugin);
    EXPECT_EQ(s2.rate, 100.0);
    EXPECT_EQ((*s2.samples)[50], SimulatedWaveform::musicAmplitude(0.5));
    EXPECT_EQ(m.loadedVideoName(), "movie.mov");
    EXPECT_EQ(m.deckLinkModeDescription(), "1080p24");
    // Without a router the reset leaves the card alone, unlike the unloading below, which stops
    // it.
    EXPECT_TRUE(card->calls.empty());

    // Learned data is put back at 0.0, inside the range noted as removed earlier, so that the
    // question that follows has a segment to judge.
    m.loadPluginCache(std::vector<float>(10, 0.1f), 100.0, 0.0, 1);
    EXPECT_FALSE(m.reelReplacesLearnedVersion(0.0, 20.0, 24.0f)) << "the removed reel is gone";
}

TEST_F(ModelFixture, UnloadingRemovesEveryReelThenReleasesTheVideoChain) {
    Model& m = build();
    auto router = std::make_shared<RecordingReelRouter>();
    router->reelList = {reelAt(0), reelAt(10), reelAt(20)};
    // The copy keeps the ids for the expected calls, whatever unloading does to the router's own
    // list.
    const auto reels = router->reelList;
    m.setReelRouter(router);
    m.setReels(reels);
    m.setLoadedVideoName("movie.mov");
    m.setDeckLinkModeDescription("1080p24");

    m.unloadAllReels();
    EXPECT_EQ(router->calls(),
              (std::vector<std::string>{"removeReel " + reels[0].id.text(),
                                        "removeReel " + reels[1].id.text(),
                                        "removeReel " + reels[2].id.text()}));
    EXPECT_TRUE(m.reels().empty());
    EXPECT_FALSE(m.loadedVideoName());
    EXPECT_FALSE(m.sessionFormat());
    // The model has let go of the router, but the test's shared pointer keeps it alive, so its
    // recorded calls could still be read above.
    EXPECT_EQ(m.reelRouter(), nullptr);
    EXPECT_EQ(card->calls, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(m.deckLinkModeDescription());
}

TEST_F(ModelFixture, ClearingTheWaveformTwiceEqualsOnceAndKeepsTheMirror) {
    Model& m = build();
    m.loadPluginCache(std::vector<float>(100, 0.1f), 50.0, 0.0, 1);
    m.loadPluginCache(std::vector<float>(100, 0.1f), 50.0, 0.0, 2);
    m.registerPluginTrack("Audio 1");
    // The second round starts from a waveform that is already cleared. It must give the same
    // state, and it still raises the generation by two.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto gen1 = m.waveformStore()->state().generation;
        m.handleWaveformCleared();
        EXPECT_TRUE(m.learnedSpans().empty());
        // The mirror holds one segment for each band and survives, although the learned spans are
        // empty.
        EXPECT_EQ(m.learnedSegmentsMirror().size(), 2u);
        EXPECT_EQ(m.dataSource(), Model::DataSource::simulation);
        EXPECT_FALSE(m.waveform2HasData());
        EXPECT_TRUE(m.waveformStore2()->state().samples->empty());
        EXPECT_EQ(m.allSamples().size(), 60000u);
        EXPECT_EQ(m.waveformStore()->state().generation, gen1 + 2);
    }
}

}  // namespace
}  // namespace qv::test
