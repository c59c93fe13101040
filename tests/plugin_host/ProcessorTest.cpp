/*
 * Exercises the processor directly, without a host, through a PluginHarness that each processor
 * test builds for itself. Tests that run audio or the transport call prepare first, then set the
 * scripted play head, run blocks and read the result from the shared buffer or from the
 * processor's transport object. Timing matters in some of them: hand-overs are recognised by their
 * clock stamps, and the stall and bypass flags depend on real time passing. One further test
 * checks the allocation and lock counter itself.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/base/SocketFolder.h"
#include "plugin/core/StateChunk.h"
#include "tests/plugin/LinkTestServer.h"
#include "tests/plugin_host/PluginHarness.h"
#include "tests/plugin_host/RealtimeWatch.h"

namespace quorvelle::test {
namespace {

using Set = juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

Layout layout(const Set& input, const Set& output) {
    Layout l;
    l.inputBuses.add(input);
    l.outputBuses.add(output);
    return l;
}

// Given as a bit pattern so that the exact comparisons below use precisely this float, with no
// rounding from a decimal literal.
const float kNoiseLevel = std::bit_cast<float>(0x33AA94A8u);

TEST(ProcessorIdentity, NameBusesAndMidi) {
    PluginHarness harness;
    QuorvellePlugin& p = harness.plugin();
    EXPECT_EQ(p.getName(), "Quorvelle");
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getMainBusNumInputChannels(), 2);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_TRUE(p.hasEditor());
    EXPECT_TRUE(p.getParameters().isEmpty());
}

TEST(ProcessorLayouts, MainInputEqualsOutputFromMonoTo916) {
    PluginHarness harness;
    const QuorvellePlugin& p = harness.plugin();
    EXPECT_FALSE(p.isBusesLayoutSupported(layout(Set::stereo(), Set::mono())));
    EXPECT_TRUE(p.isBusesLayoutSupported(layout(Set::mono(), Set::mono())));
    EXPECT_TRUE(
        p.isBusesLayoutSupported(layout(Set::create7point1point2(), Set::create7point1point2())));
    EXPECT_TRUE(
        p.isBusesLayoutSupported(layout(Set::create9point1point6(), Set::create9point1point6())));
    // Seventeen channels is one more than 9.1.6, the largest layout accepted here.
    EXPECT_FALSE(
        p.isBusesLayoutSupported(layout(Set::discreteChannels(17), Set::discreteChannels(17))));
    // Seven channels is well within the limit, so this shows that the speaker set decides and not
    // just the channel count.
    EXPECT_FALSE(
        p.isBusesLayoutSupported(layout(Set::create7point0SDDS(), Set::create7point0SDDS())));
    EXPECT_FALSE(p.isBusesLayoutSupported(Layout{}));  // both buses missing: disabled

    // 19 of the 25 sets have a name in JUCE 7; every named set of up to 16 channels that is
    // accepted is one of them.
    int acceptedNamed = 0;
    for (int channels = 1; channels <= 16; ++channels) {
        // For each count JUCE also lists a discrete set and, where the number fits, an ambisonic
        // one. Accepting any of those would push the total past 19.
        for (const Set& set : Set::channelSetsWithNumberOfChannels(channels)) {
            if (p.isBusesLayoutSupported(layout(set, set))) ++acceptedNamed;
        }
    }
    EXPECT_EQ(acceptedNamed, 19);

    // The other six: 5.0.2, 5.0.4, 7.0.6, 9.0.4, 9.1.4 and 9.0.6.
    auto without = [](Set set, std::initializer_list<Set::ChannelType> channels) {
        // The set is passed by value, so the caller's copy keeps its channels.
        for (const auto channel : channels) set.removeChannel(channel);
        return set;
    };
    // Taking the two side tops from the 16 channels of 9.1.6 leaves the 14 of 9.1.4; removing the
    // LFE as well gives the 13 of 9.0.4.
    const Set s914 = without(Set::create9point1point6(), {Set::topSideLeft, Set::topSideRight});
    for (const Set& set :
         {without(Set::create5point1point2(), {Set::LFE}),
          without(Set::create5point1point4(), {Set::LFE}),
          without(Set::create7point1point6(), {Set::LFE}), without(s914, {Set::LFE}), s914,
          without(Set::create9point1point6(), {Set::LFE})}) {
        EXPECT_TRUE(p.isBusesLayoutSupported(layout(set, set)))
            << set.getSpeakerArrangementAsString();
    }
}

TEST(ProcessorLayouts, Lv2BuildOffersStereoOnly) {
    // The wrapper type goes in through the constructor because the processor takes it on while it
    // is being built.
    PluginHarness harness(juce::AudioProcessor::wrapperType_LV2);
    const QuorvellePlugin& p = harness.plugin();
    EXPECT_TRUE(p.isBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_FALSE(p.isBusesLayoutSupported(layout(Set::mono(), Set::mono())));
    EXPECT_FALSE(p.isBusesLayoutSupported(layout(Set::create5point1(), Set::create5point1())));
}

TEST(ProcessorAudio, SilentBlocksGetNoiseExceptOffline) {
    PluginHarness harness;
    harness.prepare(48000.0, 512);
    auto& buffer = harness.processFilled(0.0f);
    // processFilled(0) leaves the cleared flag set. The noise has to be written through a write
    // pointer, which resets the flag; otherwise JUCE would go on treating the buffer as silent,
    // and getMagnitude would return 0.
    EXPECT_FALSE(buffer.hasBeenCleared());
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 512; ++i) {
            const float sample = buffer.getSample(ch, i);
            ASSERT_NE(sample, 0.0f) << ch << " " << i;
            ASSERT_LT(std::fabs(sample), kNoiseLevel);
        }
    }

    // A block whose peak is exactly the level passes unchanged.
    auto& quiet = harness.processFilled(-kNoiseLevel);
    // The negative level also checks that the peak is an absolute value: a signed maximum would
    // lie below the level, and the block would be replaced by noise.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(quiet.getSample(1, i), -kNoiseLevel);

    auto& loud = harness.processFilled(0.5f);
    EXPECT_EQ(loud.getSample(0, 100), 0.5f);

    harness.plugin().setNonRealtime(true);
    auto& offline = harness.processFilled(0.0f);
    EXPECT_EQ(offline.getMagnitude(0, 512), 0.0f);
    harness.plugin().setNonRealtime(false);

    // Real-time mode is restored first, so the silence that follows comes from the zero level
    // alone.
    harness.plugin().setNoiseLevel(0.0f);
    EXPECT_EQ(harness.processFilled(0.0f).getMagnitude(0, 512), 0.0f);
}

TEST(ProcessorTransport, HandsOverEveryFourthBlockAt48kHz) {
    PluginHarness harness;
    harness.prepare(48000.0, 512);
    harness.head().info.setTimeInSeconds(10.0);
    std::vector<int> handOvers;
    int64_t lastSend = 0;
    for (int i = 0; i < 13; ++i) {
        harness.play(1);
        // The stamp changes only when a position is handed over, so comparing it with the previous
        // one finds the blocks that sent. Starting from 0 makes the first block count as well.
        const int64_t send = harness.plugin().transport().lastSendTimeNs();
        if (send != lastSend) handOvers.push_back(i);
        lastSend = send;
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // distinct clock readings
    }
    // A block lasts 512 / 48000 s, about 10.67 ms, so four blocks put about 42.7 ms between
    // hand-overs. Thirteen blocks, 0 to 12, are just enough to show four of them.
    EXPECT_EQ(handOvers, (std::vector<int>{0, 4, 8, 12}));
    // play moves the head by exactly one block's duration per block, which makes the measured rate
    // 1.
    EXPECT_EQ(harness.plugin().transport().playRate(), 1.0);
}

TEST(ProcessorTransport, LocateWhilePlayingAndScriptedHostFields) {
    PluginHarness harness;
    harness.prepare(44100.0, 256);
    auto& info = harness.head().info;
    info.setTimeInSeconds(5.0);
    info.setEditOriginTime(3600.0);
    info.setIsLooping(true);
    info.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(30).withDrop().withPullDown());
    harness.play(6);
    // Six blocks of 256 samples at 44100 Hz bring the head to about 5.035 s, so a jump to 15 s
    // cannot pass for normal progress.
    info.setTimeInSeconds(15.0);
    harness.play(1);
    const auto& transport = harness.plugin().transport();
    // The position is that of the block's start. By now play has already moved the head on to
    // about 15.006 s.
    EXPECT_DOUBLE_EQ(transport.reportedPosition(), 15.0);
    EXPECT_TRUE(transport.hostPlaying());
    EXPECT_TRUE(transport.hostLooping());
    EXPECT_EQ(transport.editOrigin(), 3600.0);
    // The base rate is multiplied by 4 to leave two low bits for drop and pull-down: 30 * 4 + 2 +
    // 1 = 123.
    EXPECT_EQ(transport.frameRateCode(), 30 * 4 + 2 + 1);

    // Without a position from the play head the block is neither reported nor recorded.
    const int index = transport.blockTraceIndex();
    harness.head().available = false;
    harness.process();
    EXPECT_EQ(transport.blockTraceIndex(), index);
}

TEST(ProcessorTransport, BypassedBlocksStillReportAndStallIsNoticed) {
    PluginHarness harness;
    harness.prepare(48000.0, 480);
    EXPECT_FALSE(harness.plugin().isBypassedInHost());
    EXPECT_FALSE(harness.plugin().isTransportStalled());
    auto& buffer = harness.processFilled(0.25f);
    harness.process(true);
    // buffer still refers to the harness's own buffer, so this reads the bypassed block's output:
    // the 0.25 passes through unchanged.
    EXPECT_EQ(buffer.getSample(0, 0), 0.25f);
    EXPECT_TRUE(harness.plugin().isBypassedInHost());
    EXPECT_GT(harness.plugin().transport().lastSendTimeNs(), 0);
    EXPECT_FALSE(harness.plugin().isTransportStalled());
    // No block arrives during this wait. The stall shows and the bypass flag falls without a
    // normal block coming in, so both follow elapsed time; the wait has to stay longer than the
    // processor's limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_TRUE(harness.plugin().isTransportStalled());
    EXPECT_FALSE(harness.plugin().isBypassedInHost());
}

TEST(ProcessorRealtime, ProcessBlockNeitherAllocatesNorLocks) {
    for (const int channels : {2, 16}) {
        SCOPED_TRACE(channels);
        PluginHarness harness;
        harness.prepare(48000.0, 512, channels);
        harness.head().info.setTimeInSeconds(1.0);
        harness.play(2);  // warm up outside the watch
        // Created after the harness and the warm-up so that their allocations are not counted, and
        // destroyed before the harness, so its teardown is not counted either. The harness's own
        // helpers do run under the watch, so they must not allocate or lock.
        RealtimeWatch watch;
        harness.play(40);                             // steady play
        harness.head().info.setTimeInSeconds(100.0);  // a locate
        harness.play(3);
        // play sets the playing flag itself, so a stopped block has to go through process, which
        // leaves the transport as it was set.
        harness.head().info.setIsPlaying(false);  // a stop (the trace flag)
        harness.process();
        harness.processFilled(0.0f);  // noise on silence
        harness.processFilled(0.5f);
        harness.process(true);  // bypassed
        harness.head().available = false;
        harness.process();
        EXPECT_EQ(watch.allocations(), 0);
        EXPECT_EQ(watch.locks(), 0);
    }
}

// Guards the test above: its zero counts mean something only if the watch really sees an
// allocation and a lock.
TEST(RealtimeWatch, SeesAllocationsAndLocks) {
    int64_t allocations = 0;
    int64_t locks = 0;
    {
        RealtimeWatch watch;
        // Through a volatile pointer, so the optimiser cannot drop the allocation.
        int* volatile p = new int(3);
        delete p;
        std::mutex m;
        m.lock();
        m.unlock();
        // Copied out while the watch is alive, so nothing the expectations do can add to the
        // counts.
        allocations = watch.allocations();
        locks = watch.locks();
    }
    EXPECT_GE(allocations, 1);
    // Exactly one, because unlocking is not counted.
    EXPECT_EQ(locks, 1);
}

TEST(ProcessorState, FreshChunkDamagedChunksAndLoadedData) {
    PluginHarness harness;
    QuorvellePlugin& p = harness.plugin();
    juce::MemoryBlock block;
    p.getStateInformation(block);
    ASSERT_EQ(block.getSize(), 25u);

    // Saving right after loading returns a damaged chunk unchanged; a change replaces it.
    const unsigned char shortChunk[] = {1, 2, 3, 4, 5, 6, 7};
    p.setStateInformation(shortChunk, sizeof shortChunk);
    p.getStateInformation(block);
    EXPECT_EQ(block, juce::MemoryBlock(shortChunk, sizeof shortChunk));
    p.sessionDataChanged();
    p.getStateInformation(block);
    // The size of a fresh chunk again: the damaged bytes left no session data behind.
    EXPECT_EQ(block.getSize(), 25u);

    SessionData data;
    data.segments.push_back({2.0, {0.5f, 0.25f}, 2});
    data.bands.push_back(BandSettings{});
    data.hasTimecodeBox = true;
    const std::vector<uint8_t> chunk = statechunk::write(data);
    p.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    // Only the kinds of data present in the chunk raise their replay flag. The view and the reels
    // were never filled in, so theirs stay false.
    EXPECT_EQ(p.learnState(), QuorvellePlugin::learnReady);
    EXPECT_TRUE(p.replayFlags().segments);
    EXPECT_TRUE(p.replayFlags().bands);
    EXPECT_TRUE(p.replayFlags().timecode);
    EXPECT_FALSE(p.replayFlags().view);
    EXPECT_FALSE(p.replayFlags().reels);
    p.getStateInformation(block);
    EXPECT_EQ(block, juce::MemoryBlock(chunk.data(), chunk.size()));

    // A null pointer with length 0 must neither be read nor wipe the session: the next save still
    // has the size of the chunk loaded before.
    p.setStateInformation(nullptr, 0);
    p.getStateInformation(block);
    EXPECT_EQ(block.getSize(), chunk.size());
}

TEST(ProcessorLink, ConnectsToTheApplicationsSocketWhileMessagesRun) {
    const auto path = qv::socketfolder::socketPath("pro_ipc.sock");
    ASSERT_TRUE(path);
    // The server listens before the harness exists, so it is there when the new instance looks for
    // its socket.
    LinkTestServer server(*path);
    ASSERT_TRUE(server.bound());
    PluginHarness harness;
    harness.prepare(48000.0, 512);
    const int fd = server.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.send(fd, "{\"type\":\"welcome\"}\n"));
    // Polled, since the welcome line need not have been handled by the time send returns.
    ASSERT_TRUE(eventually([&] { return harness.plugin().link().isConnectedToPro(); }));
    harness.head().info.setTimeInSeconds(42.0);
    harness.play(1);
    // The block only hands the position over; the line goes out from a timer on the message
    // thread, which runs only while messages are pumped.
    PluginHarness::pumpMessages(50);
    // The timer's first line announces the session's frame rate; the position follows.
    auto line = server.readLine(fd);
    while (line && line->find("\"type\":\"pos\"") == std::string::npos) line = server.readLine(fd);
    ASSERT_TRUE(line);
    // The line carries the block's start time, 42.000, although play has since moved the head on
    // by about 10.67 ms.
    EXPECT_NE(line->find("\"time\":42.000,\"playing\":true"), std::string::npos) << *line;
}

TEST(ProcessorEditor, OpensAndPaintsHeadless) {
    PluginHarness harness;
    // createEditor passes ownership to the caller. Declared after the harness, the editor is
    // destroyed before the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.plugin().createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_GT(editor->getWidth(), 0);
    // The snapshot paints into an image in memory, so no window has to be opened.
    const juce::Image image = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_TRUE(image.isValid());
}

}  // namespace
}  // namespace quorvelle::test
