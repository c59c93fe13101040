/*
 * Checks which frame an output is given for a target time, and what is logged about it. A test
 * places the playhead with stopAt or playFrom, decodes into the ring with pump or fill, then sends
 * requests through frameAt or outputFrame. Moving the playhead does not touch the ring by itself,
 * so tests that skip the pump after a move judge a known set of frames against a new target. The
 * coordinator keeps state between requests, such as which outputs still await a seek and the frame
 * last shown, so the order of requests matters. Frames are 0.04 s apart.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/SyncCoordinatorRig.h"

namespace qv {
namespace {

using test::EngineLogCapture;
using test::SyncRig;

// Ring {10.00, 10.04} and the decoded end of the movie behind it (which releases the barrier).
TEST(SyncCoordinatorOutput, AgeWindowsOfPlayAndScrub) {
    // One request against a ring of two frames. An empty frame means that the output must be
    // refused a picture.
    struct Case {
        const char* name;
        bool scrubbing;
        double target;
        std::optional<double> frame;
    };
    // Outside a scrub a frame may lag the target by 0.12 s: 10.15 - 10.04 = 0.11 passes and 10.17
    // - 10.04 = 0.13 does not. A target before the ring accepts the first frame when it is 0.035 s
    // early but not 0.05 s. Scrubbing widens both sides to about 3 s.
    const Case cases[] = {
        {"between frames", false, 10.03, 10.0},
        {"lag 0.11 s", false, 10.15, 10.04},
        {"lag 0.13 s is too old", false, 10.17, std::nullopt},
        {"0.05 s early is too early", false, 9.95, std::nullopt},
        {"0.035 s early", false, 9.965, 10.0},
        {"scrub: lag 2.96 s", true, 13.0, 10.04},
        {"scrub: lag 3.06 s", true, 13.1, std::nullopt},
        {"scrub: 2.95 s early", true, 7.05, 10.0},
        {"scrub: 3.05 s early", true, 6.95, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame 251, at 10.04, is the last one. The stop at 10.08 seeks two frames back to 10.00,
        // so exactly two frames can be decoded.
        SyncRig rig(/*frameCount=*/252);
        rig.stopAt(10.08);
        rig.fill();
        ASSERT_EQ(rig.sync->bufferStats().count, 2);
        rig.sync->setScrubbing(c.scrubbing);
        // The playhead moves without a pump, so no seek replaces the two frames before the request
        // is judged.
        const OutputFrame f = [&] {
            rig.stopAt(c.target);
            return rig.sync->outputFrame(rig.now(), 0, 0.0, OutputID::Card);
        }();
        EXPECT_DOUBLE_EQ(f.targetTime, c.target);
        if (c.frame) {
            ASSERT_TRUE(f.buffer);
            EXPECT_DOUBLE_EQ(f.mediaTime, *c.frame);
        } else {
            // A refusal still reports a time: mediaTime falls back to the target itself.
            EXPECT_FALSE(f.buffer);
            EXPECT_DOUBLE_EQ(f.mediaTime, c.target);
        }
    }
}

TEST(SyncCoordinatorOutput, TargetAddsLeadAndOffsetAtTheClockRate) {
    SyncRig rig;
    rig.playFrom(10.0, 2.0);
    const OutputFrame f = rig.sync->outputFrame(rig.now(), 50'000'000, 0.25, OutputID::Card);
    // At rate 2 both additions double: the lead of 50 ms becomes 0.1 s and the offset of 0.25 s
    // becomes 0.5 s, giving 10.6.
    EXPECT_DOUBLE_EQ(f.targetTime, 10.0 + 0.1 + 0.5);
    EXPECT_FALSE(f.buffer);  // empty ring
}

TEST(SyncCoordinatorOutput, SeekCoverBarrierReleasesEachOutputAtItsOwnTarget) {
    // Two frames per pump let the test stop between decoding steps and see which outputs the ring
    // already covers.
    SyncRig rig(2000, /*maxDecodePerPump=*/2);
    rig.stopAt(20.0);
    const double card = 0.0;     // target 20.0
    const double preview = 0.1;  // target 20.1
    rig.sync->pump(rig.now());   // seek; 19.92, 19.96
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Card, card), std::nullopt);
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::ConsolePreview, preview), std::nullopt);

    rig.sync->pump(rig.now());  // 20.00, 20.04
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Card, card), 20.0);
    // The ring ends at 20.04, whose frame lasts until 20.08, so the target 20.1 is still uncovered
    // while the card's 20.0 is served.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::ConsolePreview, preview), std::nullopt);

    rig.sync->pump(rig.now());  // 20.08, 20.12
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::ConsolePreview, preview), 20.08);

    // Released: only the age window judges a target ahead of the ring.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::ConsolePreview, 0.2), 20.12);
    // Target 20.3 is 0.18 s past the newest frame, 20.12, beyond the limit of 0.12 s; the 20.2
    // before it was only 0.08 s past.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::ConsolePreview, 0.3), std::nullopt);
    // The pop-out has not been covered yet.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Popout, 0.2), std::nullopt);

    // The scrub gesture releases everybody, and a seek made while scrubbing arms nothing.
    rig.sync->setScrubbing(true);
    rig.sync->setScrubbing(false);
    // This is the request that was refused just before the gesture. The ring has not changed, so
    // the release alone makes the difference.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Popout, 0.2), 20.12);
    rig.sync->setScrubbing(true);
    rig.stopAt(30.0);
    rig.sync->pump(rig.now());  // 29.92, 29.96
    rig.sync->setScrubbing(false);
    // Target 30.0 is the time of the frame after 29.96, which an armed barrier would still wait
    // for. Getting 29.96 shows that the seek armed none.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Popout), 29.96);

    // The next seek outside a scrub arms the barrier again.
    rig.clock.advance(1'100'000'000);  // the scrub regime has ended
    // Without a scrub regime, the pump seeks to 39.92 and decodes up to 39.96, so the target 40.0
    // is uncovered and must wait.
    rig.stopAt(40.0);
    rig.sync->pump(rig.now());
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Popout), std::nullopt);
}

// The frame shown at the target releases the barrier as soon as it is in the ring; a target at
// the next frame's time still waits for that frame.
TEST(SyncCoordinatorOutput, SeekCoverBarrierReleasesOnTheFrameShownAtTheTarget) {
    struct Case {
        const char* name;
        double offset;  // from the stop at 20.0
        std::optional<double> frame;
    };
    // With 20.04 the newest frame, targets from 20.04 up to but not including 20.08 are covered.
    // At 20.08 the lag would be just 0.04 s, well inside the age window, so the refusal comes from
    // the barrier.
    const Case cases[] = {
        {"the latest frame's own time", 0.04, 20.04},
        {"within the latest frame", 0.07, 20.04},
        {"the next frame's time", 0.08, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRig rig(2000, /*maxDecodePerPump=*/2);
        rig.stopAt(20.0);
        rig.sync->pump(rig.now());  // seek; 19.92, 19.96
        rig.sync->pump(rig.now());  // 20.00, 20.04
        EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Card, c.offset), c.frame);
    }
}

TEST(SyncCoordinatorOutput, DecodedEndReleasesAnAwaitingOutput) {
    // Target 10.1 lies past 10.08, where the last frame's span ends, so no decoded frame could
    // ever cover it. Reaching the end has to release the output, or it would stay blank.
    SyncRig rig(/*frameCount=*/252);  // last frame 10.04
    rig.stopAt(10.1);
    rig.sync->pump(rig.now());
    ASSERT_TRUE(rig.decoder->didReachEnd());
    EXPECT_EQ(rig.frameAt(rig.now()), 10.04);
}

TEST(SyncCoordinatorOutput, BackwardScrubHoldsUncoveredTargetsFor80Ms) {
    SyncRig rig;
    rig.stopAt(10.08);
    rig.fill();
    rig.sync->setScrubbing(true);
    rig.stopAt(9.0);
    // The hold is timed from this seek. The stopped playhead stays at 9.0, so later host times
    // change the age of the hold and not the target.
    const uint64_t h = rig.now();
    rig.sync->pump(h);  // seek one frame back: 8.96, 9.00, 9.04
    ASSERT_NEAR(*rig.lastSeek(), 8.96, 1e-9);
    ASSERT_DOUBLE_EQ(*rig.sync->bufferStats().latest, 9.04);

    // Target 9.02 lies within the frame at 9.00, so it is covered and not held.
    EXPECT_EQ(rig.frameAt(h + 10'000'000, OutputID::Card, 0.02), 9.0);
    EXPECT_EQ(rig.frameAt(h + 10'000'000, OutputID::Card, 0.1), std::nullopt);
    EXPECT_EQ(rig.frameAt(h + 79'000'000, OutputID::ConsolePreview, 0.1), std::nullopt);
    // The hold ends at exactly 80 ms. Target 9.1 then gets the newest frame, 0.06 s behind it,
    // although the ring still does not cover it.
    EXPECT_EQ(rig.frameAt(h + 80'000'000, OutputID::Card, 0.1), 9.04);

    // A forward scrub seek arms no hold.
    rig.clock.advance(100'000'000);
    // The playhead is now 1.96 s past the newest frame, more than the three frames allowed in a
    // scrub, so the pump seeks forward.
    rig.stopAt(11.0);
    const uint64_t h2 = rig.now();
    rig.sync->pump(h2);
    ASSERT_DOUBLE_EQ(*rig.sync->bufferStats().latest, 11.04);
    // Target 11.2 is uncovered yet served at once. The lag of 0.16 s passes because the scrub is
    // still on.
    EXPECT_EQ(rig.frameAt(h2, OutputID::Card, 0.2), 11.04);
}

// Frames 4.96, 5.00, 5.04, … with the clock at 5.0 (rate 1) and targets set by offsets.
TEST(SyncCoordinatorOutput, SubFrameStepBackKeepsTheFrameOnlyWhileStopped) {
    struct Request {
        OutputID output;
        double offset;
        double frame;
    };
    // The requests of a case run in order on one rig, each depending on what the earlier ones left
    // remembered.
    struct Case {
        const char* name;
        bool playing;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {"stopped: a creep back of 0.015 s keeps 5.00, a larger one follows",
         false,
         {{OutputID::Card, 0.01, 5.0},
          {OutputID::Card, -0.005, 5.0},
          {OutputID::Card, -0.04, 4.96}}},
        {"stopped: a move back of 0.05 s follows at once",
         false,
         {{OutputID::Card, 0.01, 5.0}, {OutputID::Card, -0.04, 4.96}}},
        {"playing: no hold", true, {{OutputID::Card, 0.01, 5.0}, {OutputID::Card, -0.005, 4.96}}},
        {"the card's memory does not hold a preview",
         false,
         {{OutputID::Card, 0.01, 5.0},
          {OutputID::ConsolePreview, -0.005, 4.96},
          {OutputID::Card, -0.005, 5.0},
          {OutputID::Popout, -0.005, 4.96}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRig rig;
        // Stopping at 5.04 makes the seek land on 4.96, so the ring holds a frame before 5.00 to
        // step back to.
        rig.stopAt(5.04);
        rig.fill();
        ASSERT_DOUBLE_EQ(*rig.sync->bufferStats().earliest, 4.96);
        if (c.playing) {
            rig.playFrom(5.0);
        } else {
            rig.stopAt(5.0);
        }
        for (const Request& r : c.requests) {
            EXPECT_EQ(rig.frameAt(rig.now(), r.output, r.offset), r.frame) << r.offset;
        }
    }
}

// The picture shown while playing runs ahead of the clock by the output's lead; when the host
// stops just behind it, the stop's own frame is shown, and only later creeps are held.
TEST(SyncCoordinatorOutput, AStopJustBehindThePlayedFrameShowsTheStopsFrame) {
    SyncRig rig;
    rig.stopAt(5.04);
    rig.fill();
    rig.playFrom(5.0);
    ASSERT_EQ(rig.frameAt(rig.now(), OutputID::Card, 0.01), 5.0);
    // This puts the target 0.015 s behind the played one, 5.01. Between two stopped requests such
    // a step would keep 5.00, but a frame shown during play is not held.
    rig.stopAt(4.995);
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Card), 4.96);
    // Stopped from here on: a creep forward and back within the frame keeps it.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Card, 0.01), 5.0);
    // The target is 4.995 again, which gave 4.96 above. Now 5.00 was shown while stopped, so it is
    // kept.
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Card), 5.0);
}

TEST(SyncCoordinatorOutputLog, TransitionsAreWrittenOncePerChange) {
    EngineLogCapture log;
    SyncRig rig;
    rig.stopAt(10.0);
    EXPECT_EQ(rig.frameAt(rig.now()), std::nullopt);
    EXPECT_EQ(rig.frameAt(rig.now(), OutputID::Popout), std::nullopt);
    rig.fill();
    EXPECT_EQ(rig.frameAt(rig.now()), 10.0);
    EXPECT_EQ(rig.frameAt(rig.now()), 10.0);
    rig.stopAt(20.0);  // far past the ring: too old
    EXPECT_EQ(rig.frameAt(rig.now()), std::nullopt);
    // Five requests give three lines: the pop-out's refusal repeats the card's state, and the
    // second 10.0 is no change. Filling for 10.0 stops at 11.52, the first frame at or past 11.5,
    // hence the last candidate.
    const std::vector<std::string> expected = {
        "outputFrame: -> NIL (rien a afficher) target=10.0 candidat=aucun maxDisplayLag=0.12",
        "outputFrame: -> reprise, frame trouvee a 10.0 pour target=10.0",
        "outputFrame: -> NIL (rien a afficher) target=20.0 candidat=11.52 maxDisplayLag=0.12",
    };
    EXPECT_EQ(EngineLogCapture::linesStartingWith("outputFrame: ->"), expected);
}

TEST(SyncCoordinatorOutputLog, FrameHoldCountsTheRequestsEachFrameServed) {
    EngineLogCapture log;
    SyncRig rig;
    rig.stopAt(10.0);
    rig.fill();
    const uint64_t h = rig.now();
    for (int i = 0; i < 3; ++i) rig.frameAt(h, OutputID::Card);
    rig.frameAt(h, OutputID::ConsolePreview, 0.04);  // first frame of the preview: no line
    // The card's change of frame closes its count of three. The preview's request in between is
    // not added, as each output has its own count.
    rig.frameAt(h + 7, OutputID::Card, 0.04);
    EXPECT_EQ(EngineLogCapture::linesStartingWith("frameHold"),
              std::vector<std::string>{"frameHold | hostNs=" + std::to_string(h + 7) +
                                       " | frame=10.0000 tenue 3 draws | nouvelle frame=10.0400 | "
                                       "cible=10.0400 | sortie=card"});
}

TEST(SyncCoordinatorOutputLog, TargetLineAtMostEvery400MsForAllOutputs) {
    EngineLogCapture log;
    SyncRig rig;
    rig.stopAt(10.0);
    const uint64_t h = rig.now();
    rig.sync->outputFrame(h, 5'000'000, 0.0, OutputID::Card);
    // The preview's first request comes 300 ms after the card's line and writes nothing, so the
    // interval is shared and not kept per output.
    rig.sync->outputFrame(h + 300'000'000, 0, 0.0, OutputID::ConsolePreview);
    rig.sync->outputFrame(h + 800'000'000, 0, 0.0, OutputID::Popout);
    EXPECT_EQ(
        EngineLogCapture::linesStartingWith("outputFrame target"),
        (std::vector<std::string>{"outputFrame target | hostNs=" + std::to_string(h) +
                                      " | target=10.0 (reel-relative) | leadNs=5000000 | rate=1.0",
                                  "outputFrame target | hostNs=" + std::to_string(h + 800'000'000) +
                                      " | target=10.0 (reel-relative) | leadNs=0 | rate=1.0"}));
}

TEST(SyncCoordinatorOutputLog, FillAndBackwardFrameLinesDescribeTheGate) {
    EngineLogCapture log;
    SyncRig rig;
    rig.stopAt(10.08);
    rig.fill();
    rig.stopAt(10.03);
    rig.frameAt(rig.now());
    rig.frameAt(rig.now());  // the target did not move: the frame 30 ms behind is a fill
    // No pump follows the move to 10.03, so latest is still the 11.60 reached by the fill at
    // 10.08.
    EXPECT_EQ(EngineLogCapture::linesStartingWith("REMPLISSAGE"),
              std::vector<std::string>{
                  "REMPLISSAGE affiché : image=10.0000 cible=10.0300 (écart 30 ms) | lecture=non "
                  "sortie=card | barrière sortie=card awaiting=non covered=oui latest=11.6000 "
                  "eof=non reste=2"});

    // Offsets of 0.05 and then 0.01 move the target from 10.05 to 10.01 at a fixed host time,
    // which steps the shown frame back by 40 ms.
    rig.playFrom(10.0);
    rig.frameAt(rig.now(), OutputID::Card, 0.05);  // 10.04
    rig.frameAt(rig.now(), OutputID::Card, 0.01);  // 10.00: backwards while playing
    EXPECT_EQ(EngineLogCapture::linesStartingWith("IMAGE RECULE"),
              std::vector<std::string>{
                  "IMAGE RECULE en lecture : 10.040 → 10.000 (-40 ms) target=10.010"});
}

}  // namespace
}  // namespace qv
