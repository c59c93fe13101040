/*
 * Checks how the coordinator sizes itself, when its pump seeks, decodes and prunes, and how it
 * behaves on failure, park, stop and destruction. Most tests run on virtual time: start queues
 * ticks that run when the clock advances, while direct calls to pump make one tick at a chosen
 * time. On each tick the playhead is compared with the ring to decide on a seek, and frames are
 * then decoded up to a horizon, at most 16 a tick by default. The scripted decoder records seeks
 * and calls, which is what most expectations read. The last test uses the system scheduler and
 * real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "tests/engine/SyncCoordinatorRig.h"

namespace qv {
namespace {

using test::EngineLogCapture;
using test::ScriptedDecoder;
using test::SyncRig;

constexpr double kFd = 0.04;  // one frame at 25 fps

TEST(SyncCoordinatorSizing, DerivesFrameDurationRingPoolAndLagFromTheRate) {
    // What one reported rate must lead to, with a lookahead and a past margin of 1.5 s each.
    struct Case {
        float rate;
        double frameDuration;
        int ring;
        int pool;
        double maxDisplayLag;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The ring column agrees with 3 s of frames times 1.25 plus 8, rounded down: 25 fps gives
    // 93.75 + 8, so 101. The pool is four larger. The lag is three frames but at least 0.1 s, so
    // 24 fps gives 0.125 and 50 fps gives 0.1 instead of 0.06. Durations divide by the float
    // widened to double, as 23.976f is not exactly 23.976.
    const Case cases[] = {
        {23.976f, 1.0 / double(23.976f), 97, 101, 3.0 / double(23.976f)},
        {24.0f, 1.0 / 24.0, 98, 102, 0.125},
        {25.0f, 0.04, 101, 105, 0.12},
        {0.0f, 0.04, 101, 105, 0.12},  // no rate reported
        {29.97f, 1.0 / double(29.97f), 120, 124, 3.0 / double(29.97f)},
        {30.0f, 1.0 / 30.0, 120, 124, 0.1},
        {50.0f, 0.02, 195, 199, 0.1},
        {59.94f, 1.0 / double(59.94f), 232, 236, 0.1},
        {60.0f, 1.0 / 60.0, 233, 237, 0.1},
        {240.0f, 1.0 / 240.0, 908, 912, 0.1},
        // Container rates beyond belief are unknown: they must not size a huge ring.
        {241.0f, 0.04, 101, 105, 0.12},
        {90000.0f, 0.04, 101, 105, 0.12},
        {float(nan), 0.04, 101, 105, 0.12},
        {std::numeric_limits<float>::infinity(), 0.04, 101, 105, 0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        VirtualClock clock;
        ManualScheduler scheduler(clock);
        auto decoder = std::make_shared<ScriptedDecoder>(c.rate, 1, 25, 10);
        SyncCoordinator sync(decoder, std::make_shared<TransportClock>(GentleAbsorption::off), 1.5,
                             1.5, std::nullopt, 16, scheduler);
        EXPECT_DOUBLE_EQ(sync.frameDuration(), c.frameDuration);
        EXPECT_EQ(sync.ringCapacity(), c.ring);
        EXPECT_EQ(sync.poolMinimum(), std::size_t(c.pool));
        EXPECT_DOUBLE_EQ(sync.maxDisplayLag(), c.maxDisplayLag);
        // The threshold for a forward jump is 3 s at each of these rates: it depends on the
        // margins and not on the frame duration.
        EXPECT_DOUBLE_EQ(sync.bigJump(), 3.0);
    }
}

TEST(SyncCoordinatorSizing, CapsTheDerivedRingAndHonoursAGivenCapacity) {
    VirtualClock clock;
    ManualScheduler scheduler(clock);
    auto decoder = std::make_shared<ScriptedDecoder>(120.0f, 1, 120, 10);
    auto transport = std::make_shared<TransportClock>(GentleAbsorption::off);

    // Sixty seconds at 120 fps is already 7200 frames, so the derived size meets the cap.
    SyncCoordinator longLookahead(decoder, transport, 30.0, 30.0, std::nullopt, 16, scheduler);
    EXPECT_EQ(longLookahead.ringCapacity(), SyncCoordinator::kMaxDerivedRingCapacity);
    EXPECT_DOUBLE_EQ(longLookahead.bigJump(), 60.0);

    // A given capacity replaces the derived one and the pool still adds four. A decode limit of 0
    // is raised to 1, so a tick can always make progress.
    SyncCoordinator given(decoder, transport, 1.5, 1.5, 5000, 0, scheduler);
    EXPECT_EQ(given.ringCapacity(), 5000);
    EXPECT_EQ(given.poolMinimum(), std::size_t(5004));
    EXPECT_EQ(given.maxDecodePerPump(), 1);

    // A capacity of 0 is raised to 2.
    SyncCoordinator tiny(decoder, transport, 1.5, 1.5, 0, 16, scheduler);
    EXPECT_EQ(tiny.ringCapacity(), 2);

    // The size is cleared before the next coordinator is built, so that its construction finds no
    // usable one.
    decoder->size = {0, 0};  // no usable size: no pool, frames keep the decoder's buffers
    SyncCoordinator noPool(decoder, transport, 1.5, 1.5, std::nullopt, 16, scheduler);
    EXPECT_EQ(noPool.poolMinimum(), std::nullopt);
}

TEST(SyncCoordinatorPump, FirstTickSeeksTwoFramesBeforeThePlayheadThenFillsToTheLookahead) {
    EngineLogCapture log;
    SyncRig rig;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    rig.sync->start(0.005);  // harmless while running
    // The first tick is due at once, without the clock moving. The ring is empty, which is a
    // reason to seek of its own.
    rig.clock.runDue();

    ASSERT_EQ(rig.decoder->seekSeconds.size(), 1u);
    EXPECT_NEAR(rig.decoder->seekSeconds[0], 10.0 - 2 * kFd, 1e-9);
    EXPECT_EQ(EngineLogCapture::linesStartingWith("shouldSeek"),
              std::vector<std::string>{"shouldSeek: ring vide à p=10.0 → seek"});
    // The count also shows that the second start queued no extra tick, which would have decoded 16
    // more frames at this same instant.
    EXPECT_EQ(rig.decoder->nextFrameCalls, 16);  // at most 16 a tick

    // From 9.92 to 11.52 there are 41 frames, which take three ticks of 16, 16 and 9. The 20 ms
    // leave room for more, and the upper bound below shows that decoding stops at the horizon.
    rig.clock.advance(20'000'000);
    const BufferStats stats = rig.sync->bufferStats();
    EXPECT_NEAR(*stats.earliest, 9.92, 1e-9);
    EXPECT_GE(*stats.latest, 11.5);
    EXPECT_LT(*stats.latest, 11.5 + kFd + 1e-9);
    EXPECT_EQ(rig.decoder->seekSeconds.size(), 1u);

    // The ring holds copies in the coordinator's pool, not the decoder's buffers.
    const OutputFrame shown = rig.sync->outputFrame(rig.now(), 0, 0.0, OutputID::Card);
    ASSERT_TRUE(shown.buffer);
    EXPECT_DOUBLE_EQ(shown.mediaTime, 10.0);
    // The stamp is the frame index: 10.0 s at 25 fps is frame 250.
    EXPECT_EQ(ScriptedDecoder::stampOf(shown.buffer), 250u);
    EXPECT_EQ(shown.buffer.width(), 64);
    EXPECT_EQ(rig.sync->sweepDiagnostics().totalSeeks, 1);
}

// With the ring filled from 10.00 to 11.60 at a stopped playhead of 10.08.
TEST(SyncCoordinatorPump, SeekDecisionsAndBackMargins) {
    // One playhead move from the same filled ring, and where the pump must seek, if at all.
    struct Case {
        const char* name;
        double playhead;
        bool playing;
        bool scrubbing;
        std::optional<double> seekTo;  // nothing: no seek
    };
    // One frame before the ring, 9.96, is tolerated. A short step back keeps the whole past margin
    // plus one frame, a long jump two frames, a scrub back one, clamped at zero. Forward, the
    // distance past 11.60 decides: 2.9 s stays under the threshold of 3 s and 3.1 s exceeds it,
    // while in a scrub 0.1 s stays under three frames, 0.12 s, and 0.15 s exceeds them.
    const Case cases[] = {
        {"inside the ring", 10.8, false, false, std::nullopt},
        {"just before the ring", 9.96, false, false, std::nullopt},
        {"short step back", 9.9, false, false, 9.9 - 1.5 - kFd},
        {"long jump back", 8.0, false, false, 8.0 - 2 * kFd},
        {"ahead within the threshold", 14.5, true, false, std::nullopt},
        {"far ahead", 14.7, true, false, 14.7 - 2 * kFd},
        {"scrub a little ahead", 11.7, false, true, std::nullopt},
        {"scrub ahead by more than three frames", 11.75, false, true, 11.75 - 2 * kFd},
        {"scrub back", 9.0, false, true, 9.0 - kFd},
        {"scrub back before zero", 0.02, false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRig rig;
        rig.stopAt(10.08);
        rig.fill();
        ASSERT_DOUBLE_EQ(*rig.sync->bufferStats().earliest, 10.0);
        ASSERT_DOUBLE_EQ(*rig.sync->bufferStats().latest, 11.6);
        // Filling the ring has already made a seek, so the check counts from here.
        const size_t seeksBefore = rig.decoder->seekSeconds.size();

        // The scrub state is set before the pump, as it selects both the forward threshold and the
        // back margin.
        rig.sync->setScrubbing(c.scrubbing);
        if (c.playing) {
            rig.playFrom(c.playhead);
        } else {
            rig.stopAt(c.playhead);
        }
        rig.sync->pump(rig.now());
        if (c.seekTo) {
            ASSERT_EQ(rig.decoder->seekSeconds.size(), seeksBefore + 1);
            EXPECT_NEAR(*rig.lastSeek(), *c.seekTo, 1e-9);
        } else {
            EXPECT_EQ(rig.decoder->seekSeconds.size(), seeksBefore);
        }
    }
}

TEST(SyncCoordinatorPump, SeekLinesNameTheirReason) {
    EngineLogCapture log;
    SyncRig rig;
    rig.stopAt(10.08);
    rig.fill();
    rig.stopAt(9.5);
    rig.sync->pump(rig.now());
    // The backward seek went to 9.5 - 1.54 = 7.96, and this fill decodes up to 9.5 + 1.5, which is
    // the latest=11.0 in the third line. The playhead at 20.0 is then 9 s ahead, over the
    // threshold of 3 s.
    rig.fill();
    rig.playFrom(20.0);
    rig.sync->pump(rig.now());
    const std::vector<std::string> expected = {
        "shouldSeek: ring vide à p=10.08 → seek",
        "shouldSeek: saut arrière p=9.5 earliest=10.0 → seek",
        "shouldSeek: grand saut avant p=20.0 latest=11.0 seuil=3.0 | playing=true "
        "streak=false local=false colle=false → seek",
    };
    EXPECT_EQ(EngineLogCapture::linesStartingWith("shouldSeek"), expected);
}

TEST(SyncCoordinatorPump, PrunesFramesOlderThanThePastMargin) {
    SyncRig rig;
    rig.playFrom(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(3'000'000'000);  // 3 s of play
    const double p = rig.transport->position(rig.now());
    EXPECT_NEAR(p, 13.0, 1e-6);
    const BufferStats stats = rig.sync->bufferStats();
    EXPECT_LE(*stats.earliest, p - 1.5);
    // The frame that spans the margin's edge is kept, so the earliest one lies less than a frame
    // before p - 1.5.
    EXPECT_GT(*stats.earliest, p - 1.5 - kFd);
    // The last tick may be one interval of 5 ms old, hence the slack.
    EXPECT_GE(*stats.latest, p + 1.5 - 0.005);
    EXPECT_EQ(rig.decoder->seekSeconds.size(), 1u);
}

TEST(SyncCoordinatorPump, BackwardSweepShrinksTheHorizonAndWidensTheSeekMargin) {
    EngineLogCapture log;
    SyncRig rig;
    rig.playFrom(30.0, -1.0);
    rig.sync->start(0.005);
    rig.clock.advance(100'000'000);
    // After 100 ms the first window of 120 ms is still open. One backward window is not enough:
    // the sweep is recognised once a second one has closed, at 240 ms.
    EXPECT_FALSE(rig.sync->sweepDiagnostics().sweepingBackward);
    rig.clock.advance(200'000'000);  // a second backward window of 120 ms has closed
    EXPECT_TRUE(rig.sync->sweepDiagnostics().sweepingBackward);

    // Sweeping back: each seek leaves the whole past margin behind and decodes one frame ahead.
    rig.clock.advance(1'500'000'000);
    const auto jumps = EngineLogCapture::linesStartingWith("shouldSeek: saut arrière p=");
    // The first seek leaves just two frames behind the playhead, so a jump back follows soon. That
    // one buys about 1.5 s, and the 1.8 s played so far reach the next.
    ASSERT_GE(jumps.size(), 2u);
    const std::string& line = jumps.back();
    // The playhead of the last jump is read from its log line, between "p=" and the next space,
    // because the pump chose the moment of the seek.
    const size_t at = line.find("p=") + 2;
    const double seekPlayhead = std::stod(line.substr(at, line.find(' ', at) - at));
    EXPECT_NEAR(*rig.lastSeek(), seekPlayhead - 1.5 - kFd, 1e-6);
    const BufferStats stats = rig.sync->bufferStats();
    // In a sweep the horizon is one frame ahead rather than 1.5 s, with a second frame allowed for
    // rounding up to a frame time.
    EXPECT_LE(*stats.latest, seekPlayhead + 2 * kFd);
    EXPECT_LE(*stats.earliest, seekPlayhead - 1.5);

    // A forward window ends the sweep; the horizon goes back to the lookahead.
    const double p = rig.transport->position(rig.now());
    // Play turns forward at the position just read, so the direction changes without a jump.
    rig.playFrom(p, 1.0);
    rig.clock.advance(250'000'000);
    EXPECT_FALSE(rig.sync->sweepDiagnostics().sweepingBackward);
    rig.clock.advance(100'000'000);
    EXPECT_GE(*rig.sync->bufferStats().latest, rig.transport->position(rig.now()) + 1.4);
}

TEST(SyncCoordinatorPump, ScrubRegimeOutlastsTheGestureByOneSecondUnlessThePlayStarts) {
    // Whether a move 0.2 s past the ring seeks tells the regime (threshold 3 frames, else 3 s).
    auto movesOnSeek = [](SyncRig& rig) {
        const size_t before = rig.decoder->seekSeconds.size();
        // The move of 0.2 s lies between the two thresholds, 0.12 s and 3 s, so whether it seeks
        // depends on the regime alone. It also leaves the playhead at the new place for whatever
        // follows.
        rig.stopAt(*rig.sync->bufferStats().latest + 0.2);
        rig.sync->pump(rig.now());
        return rig.decoder->seekSeconds.size() > before;
    };
    // A scrub gesture that has just ended, over a filled ring.
    auto afterScrub = [](SyncRig& rig) {
        rig.stopAt(10.0);
        rig.fill();
        rig.sync->setScrubbing(true);
        rig.sync->pump(rig.now());
        rig.sync->setScrubbing(false);
    };
    {
        SyncRig rig;
        afterScrub(rig);
        // 0.9 s after the gesture the regime still holds; the further 1.001 s below takes it past
        // its end.
        rig.clock.advance(900'000'000);
        EXPECT_TRUE(movesOnSeek(rig));
        // In the regime the horizon is one frame ahead.
        EXPECT_LE(*rig.sync->bufferStats().latest, rig.transport->position(rig.now()) + 2 * kFd);
        rig.clock.advance(1'001'000'000);
        EXPECT_FALSE(movesOnSeek(rig));
    }
    {
        SyncRig rig;
        afterScrub(rig);
        // Play starts right after the gesture. The pump that follows sees it, and the same move of
        // 0.2 s then causes no seek although the second has not passed.
        rig.playFrom(10.0);
        rig.sync->pump(rig.now());
        const size_t before = rig.decoder->seekSeconds.size();
        rig.playFrom(*rig.sync->bufferStats().latest + 0.2);
        rig.sync->pump(rig.now());
        EXPECT_EQ(rig.decoder->seekSeconds.size(), before);
    }
    {
        // Rapid seeks from the DAW while stopped are a scrub too.
        SyncRig rig;
        rig.stopAt(10.0);
        rig.fill();
        rig.transport->update(false, 10.2, 1.0, rig.now(), ExternalSeek::yes);
        rig.clock.advance(50'000'000);
        rig.transport->update(false, 10.4, 1.0, rig.now(), ExternalSeek::yes);
        // Two external seeks 50 ms apart make the transport report a scrub stream, without any
        // call to setScrubbing. The case depends on this state.
        ASSERT_TRUE(rig.transport->isInActiveScrubStream());
        const size_t before = rig.decoder->seekSeconds.size();
        // The ring ends at 11.52, so 11.8 is 0.28 s ahead: a seek under the scrub threshold, none
        // under the one of 3 s.
        rig.transport->update(false, 11.8, 1.0, rig.now(), ExternalSeek::yes);
        rig.sync->pump(rig.now());
        EXPECT_EQ(rig.decoder->seekSeconds.size(), before + 1);
        EXPECT_NEAR(*rig.lastSeek(), 11.8 - 2 * kFd, 1e-9);
    }
}

TEST(SyncCoordinatorPump, EndOfMovieStopsDecodingUntilTheNextSeek) {
    EngineLogCapture log;
    SyncRig rig(/*frameCount=*/50);  // frames 0.00 … 1.96
    rig.stopAt(1.5);
    rig.sync->start(0.005);
    rig.clock.advance(50'000'000);
    EXPECT_TRUE(rig.decoder->didReachEnd());
    // The ring ends at 1.96, short of the horizon at 3.0, so without the end flag each later tick
    // would ask the decoder again.
    const int calls = rig.decoder->nextFrameCalls;
    EXPECT_EQ(EngineLogCapture::linesStartingWith("pump: decodedEOF"),
              std::vector<std::string>{"pump: decodedEOF=true à p=1.5 latest=1.96"});

    rig.playFrom(1.5);
    rig.clock.advance(2'000'000'000);
    EXPECT_EQ(rig.decoder->nextFrameCalls, calls);
    EXPECT_EQ(EngineLogCapture::linesStartingWith("pump: decodedEOF").size(), 1u);
    // Pruning goes on: at 3.5 s only the last frame is left.
    EXPECT_EQ(rig.sync->bufferStats().count, 1);
    // The past margin at 3.5 s starts at 2.0, after this frame, yet the last frame is kept so that
    // an output can still show it.
    EXPECT_EQ(rig.sync->bufferStats().earliest, 1.96);

    // Going back before the ring forces a seek, which clears the end state and lets decoding
    // resume.
    rig.stopAt(0.2);
    rig.clock.advance(10'000'000);
    EXPECT_GT(rig.decoder->nextFrameCalls, calls);
    EXPECT_NEAR(*rig.lastSeek(), 0.2 - 2 * kFd, 1e-9);
}

TEST(SyncCoordinatorPump, FailedFrameLogsAndSeeksTwoFramesBeforeThePlayhead) {
    EngineLogCapture log;
    SyncRig rig;
    // Frame 260 is at 10.4. The first seek starts at frame 248, so twelve frames are decoded
    // before the failure, and the recovery then discards them.
    rig.decoder->failOnceAt = {260};
    rig.stopAt(10.0);
    rig.sync->pump(rig.now());
    // Both seeks belong to one tick: the one for the empty ring and the recovery after the
    // failure.
    ASSERT_EQ(rig.decoder->seekSeconds.size(), 2u);
    EXPECT_NEAR(rig.decoder->seekSeconds[1], 10.0 - 2 * kFd, 1e-9);
    EXPECT_EQ(rig.sync->bufferStats().count, 0);  // the recovery emptied the ring
    EXPECT_EQ(EngineLogCapture::linesStartingWith("pump: nextFrame"),
              std::vector<std::string>{
                  "pump: nextFrame() a échoué (≠EOF) à p=10.0 — reseek de récupération"});
    EXPECT_EQ(rig.sync->sweepDiagnostics().totalSeeks, 1);  // the recovery is not counted

    // The failure was set to happen once, so decoding now passes frame 260 and reaches the
    // lookahead.
    rig.fill();
    EXPECT_GE(*rig.sync->bufferStats().latest, 11.5);
}

TEST(SyncCoordinatorPump, PersistentFailureBacksOffUntilTheDecoderRecovers) {
    SyncRig rig;
    rig.decoder->failAlways = true;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(90'000'000);  // 18 ticks

    // Three failures in a row, then no attempt before 100 ms have passed (a failure then too
    // loses the movie: SyncCoordinatorLoss).
    EXPECT_EQ(rig.decoder->nextFrameCalls, 3);

    // Once the decoder recovers, frames come at the next attempt.
    rig.decoder->failAlways = false;
    // This takes the time to 190 ms, past the pause of 100 ms, so an attempt is made and the ring
    // fills.
    rig.clock.advance(100'000'000);
    EXPECT_GE(*rig.sync->bufferStats().latest, 11.5);
    EXPECT_FALSE(rig.sync->mediaLost());
    const int calls = rig.decoder->nextFrameCalls;
    rig.decoder->failAlways = true;  // and one new failure is retried at once
    // A far playhead empties the ring's use and forces new decoding. More than one further call
    // within 10 ms shows that the success cleared the row of failures, as a pause would otherwise
    // follow the first.
    rig.stopAt(20.0);
    rig.clock.advance(10'000'000);
    EXPECT_GT(rig.decoder->nextFrameCalls, calls + 1);
}

TEST(SyncCoordinatorPump, RepeatedFailuresRateLimitTheirLine) {
    EngineLogCapture log;
    SyncRig rig;
    // Failures that frames near the playhead keep interrupting: the movie plays on.
    for (int frame = 290; frame < 400; frame += 5) rig.decoder->failOnceAt.insert(frame);
    // The failing frames lie from 11.6 to 15.8, one every 0.2 s, so play runs into several a
    // second with good frames between them.
    rig.playFrom(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(3'000'000'000);

    const auto failures = EngineLogCapture::linesStartingWith("pump: nextFrame");
    ASSERT_GE(failures.size(), 2u);
    // Three seconds can hold lines at about 0, 1, 2 and 3 s, hence four at most.
    EXPECT_LE(failures.size(), 4u) << "at most one line a second";
    EXPECT_TRUE(failures[0].starts_with("pump: nextFrame() a échoué (≠EOF) à p="));
    // A later line reports how many failures went unwritten since the one before, so the limit
    // loses no count.
    EXPECT_NE(failures[1].find("échecs tus depuis la ligne précédente"), std::string::npos)
        << failures[1];
    // The frames decoded between failures keep them from adding up to a lost movie.
    EXPECT_FALSE(rig.sync->mediaLost());
}

TEST(SyncCoordinatorPump, RefusedSeeksAreRetriedButBackOffToo) {
    SyncRig rig;
    rig.decoder->failSeeks = true;
    // Neither a seek nor a decode can succeed, so nothing interrupts the row of failures.
    rig.decoder->failAlways = true;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(90'000'000);  // 18 ticks; later the movie is lost
    // Each attempt seeks twice (its own seek and the recovery's): two attempts in a row, then
    // none until 100 ms have passed.
    EXPECT_EQ(rig.decoder->seekSeconds.size(), 4u);
}

TEST(SyncCoordinatorPump, ParkReleasesFramesAndPoolMemoryAtOnce) {
    SyncRig rig;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(50'000'000);
    // All 41 frames from 9.92 to 11.52 are in the ring, so the park has something to release.
    ASSERT_GT(rig.sync->bufferStats().count, 40);
    // An output still shows a frame after the park: its buffer stays valid.
    const OutputFrame held = rig.sync->outputFrame(rig.now(), 0, 0.0, OutputID::Card);
    ASSERT_TRUE(held.buffer);

    rig.sync->park();
    const BufferStats stats = rig.sync->bufferStats();
    EXPECT_EQ(stats.count, 0);
    EXPECT_EQ(stats.earliest, std::nullopt);
    EXPECT_EQ(stats.latest, std::nullopt);
    EXPECT_EQ(rig.sync->poolIdleCount(), 0u);
    // The pool has dropped its idle buffers, but this one belongs to its holder too, and its
    // pixels still read as frame 250.
    EXPECT_EQ(ScriptedDecoder::stampOf(held.buffer), 250u);

    // Parked: the pump no longer runs.
    const int calls = rig.decoder->nextFrameCalls;
    // Twenty intervals pass; a timer left running would have found an empty ring and decoded.
    rig.clock.advance(100'000'000);
    EXPECT_EQ(rig.decoder->nextFrameCalls, calls);
    EXPECT_EQ(rig.sync->bufferStats().count, 0);

    // Starting again seeks to the playhead.
    rig.sync->start(0.005);
    rig.clock.runDue();
    EXPECT_NEAR(*rig.lastSeek(), 10.0 - 2 * kFd, 1e-9);
    EXPECT_GT(rig.sync->bufferStats().count, 0);
}

TEST(SyncCoordinatorPump, ParkDuringATickAlsoReleasesWhatThatTickAppends) {
    SyncRig rig;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    // The hook parks from inside the decoder's fifth call, with the tick still on the stack. Park
    // must therefore return without waiting for that tick, and its release has to run again
    // afterwards.
    rig.decoder->onNextFrame = [&] {
        if (rig.decoder->nextFrameCalls == 5) rig.sync->park();
    };
    rig.clock.runDue();
    // The tick went on after the park and appended its frames; the queued release took them.
    EXPECT_EQ(rig.decoder->nextFrameCalls, 16);
    EXPECT_EQ(rig.sync->bufferStats().count, 0);
    EXPECT_EQ(rig.sync->poolIdleCount(), 0u);
    rig.clock.advance(50'000'000);
    EXPECT_EQ(rig.decoder->nextFrameCalls, 16);
}

TEST(SyncCoordinatorPump, StopKeepsTheRingAndIsHarmlessTwice) {
    SyncRig rig;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(50'000'000);
    const BufferStats before = rig.sync->bufferStats();
    // Unlike park, stop ends the ticks and leaves the frames, so outputs could still be served.
    // The second call must change nothing.
    rig.sync->stop();
    rig.sync->stop();
    const int calls = rig.decoder->nextFrameCalls;
    rig.clock.advance(100'000'000);
    EXPECT_EQ(rig.decoder->nextFrameCalls, calls);
    EXPECT_EQ(rig.sync->bufferStats().count, before.count);
    EXPECT_EQ(rig.sync->bufferStats().latest, before.latest);
    // Steady state recycles: the pool keeps no more idle buffers than its minimum.
    EXPECT_LE(rig.sync->poolIdleCount(), *rig.sync->poolMinimum());
}

TEST(SyncCoordinatorPump, DestroyedCoordinatorTicksNoMore) {
    SyncRig rig;
    rig.stopAt(10.0);
    rig.sync->start(0.005);
    rig.clock.runDue();
    // Park leaves a task in the scheduler, and the coordinator is destroyed before it runs.
    // Advancing the clock then runs what is queued, which must not reach the destroyed object.
    rig.sync->park();  // leaves a queued release behind
    rig.sync.reset();
    const int calls = rig.decoder->nextFrameCalls;
    rig.clock.advance(100'000'000);
    EXPECT_EQ(rig.decoder->nextFrameCalls, calls);
}

TEST(SyncCoordinatorPump, StatisticsLineEveryTwoSeconds) {
    EngineLogCapture log;
    SyncRig rig;
    // Decoding and seeking advance the virtual clock by their cost, so the durations in the line
    // are exact. The transport is stopped, so this does not move the playhead.
    rig.decoder->costClock = &rig.clock;
    rig.decoder->decodeCostNs = 2'000'000;
    rig.decoder->decodeCostFor = [](int index) { return index == 260 ? 5'000'000 : 2'000'000; };
    rig.decoder->seekCostNs = 1'500'000;
    rig.stopAt(10.08);
    const uint64_t h0 = rig.now();
    // 41 frames from 10.00 to 11.60: 16, 16 and 9 in three ticks, none in the fourth.
    rig.sync->pump(h0);
    rig.sync->pump(h0 + 5'000'000);
    rig.sync->pump(h0 + 10'000'000);
    rig.sync->pump(h0 + 1'999'000'000);
    EXPECT_TRUE(EngineLogCapture::linesStartingWith("DECODE").empty());
    // The interval is measured from the first pump, so the one at 1.999 s wrote nothing and this
    // one does. The tick at 2.005 s already belongs to the next interval.
    rig.sync->pump(h0 + 2'000'000'000);
    rig.sync->pump(h0 + 2'005'000'000);
    // 40 decodes of 2 ms and one of 5 ms average 85 / 41 = 2.07 ms. Two ticks reached the limit of
    // 16. The smallest margin is after the first tick, when the ring ended at 10.60: 10.60 - 10.08
    // = 0.52 s.
    EXPECT_EQ(EngineLogCapture::linesStartingWith("DECODE"),
              std::vector<std::string>{
                  "DECODE 2.0s | pumps=5 frames=41 (20.5/s) satures=2 | marge_min=0.520s "
                  "(vise 1.5s) | decode moy=2.07ms max=5.00ms | seeks=1 moy=1.50ms max=1.50ms"});
    rig.sync->pump(h0 + 4'000'000'000);
    const auto lines = EngineLogCapture::linesStartingWith("DECODE");
    ASSERT_EQ(lines.size(), 2u);
    // The counters restarted: two pumps, no decoding, and a margin of 11.60 - 10.08 = 1.52 s.
    EXPECT_EQ(lines[1],
              "DECODE 2.0s | pumps=2 frames=0 (0.0/s) satures=0 | marge_min=1.520s (vise 1.5s) | "
              "decode moy=0.00ms max=0.00ms | seeks=0 moy=0.00ms max=0.00ms");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The one test on real threads: the pump queue of the system scheduler, a request from this
// thread meanwhile, park and destruction while the pump may be mid-tick.
TEST(SyncCoordinatorThreads, PumpsOnItsOwnQueueAndParksAndStopsCleanly) {
    auto decoder = std::make_shared<test::ScriptedDecoder>(25.0f, 1, 25, 100000);
    auto transport = std::make_shared<TransportClock>(GentleAbsorption::off);
    // The transport and the requests must read the same host clock as the scheduler, or the
    // targets would not match what the pump decodes.
    const HostClock& host = Scheduler::system().clock();
    transport->update(true, 10.0, 1.0, uint64_t(host.nowNs()), ExternalSeek::no);
    auto sync = std::make_unique<SyncCoordinator>(decoder, transport, 1.5, 1.5, std::nullopt, 16);
    sync->start(0.005);

    bool delivered = false;
    // The pump works on another thread, so the request is repeated every 5 ms, for about 2 s at
    // most.
    for (int i = 0; i < 400 && !delivered; ++i) {
        delivered = bool(sync->outputFrame(uint64_t(host.nowNs()), 0, 0.0, OutputID::Card).buffer);
        if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(delivered);
    sync->park();
    // The ring must be empty as soon as park returns, even if a tick was under way on the pump's
    // queue.
    EXPECT_EQ(sync->bufferStats().count, 0);
    sync->start(0.005);
    // Several ticks of 5 ms can run before the reset, so destruction may meet a pump at work
    // without a park or stop first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sync.reset();
}

}  // namespace
}  // namespace qv
