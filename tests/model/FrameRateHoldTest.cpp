// The frame-rate hold: session rate against the loaded reel's cadence.

#include <gtest/gtest.h>

#include "tests/model/FollowFixture.h"

namespace qv::test {
namespace {

// The frame rate is the one value that varies between the reels of these tests. Codec, picture
// size and the rest are fixed, so two different verdicts cannot come from them.
VideoInfo reelFormat(float frameRate) {
    return VideoInfo("h264", "avc1", 1920, 1080, frameRate, 60.0, false, std::nullopt, false);
}

// One row of the table: three inputs first, then what the model must show after them. Rows are
// filled by position, so a new field has to be added at the same place in every row.
struct HoldCase {
    const char* name;
    // Counted frames per second, drop-frame flag and pull-down flag. The pull-down scales the
    // count by 1000/1001, so {30, true, true} is logged as 29.97002997002997 fps.
    TimecodeConvention session;
    std::optional<float> reelRate;  // no loaded format when empty
    std::optional<std::string> startTC;
    // Expected both for the block itself and for its pending notice, since a fresh hold raises
    // one.
    bool held;
    std::string message;
    // Compared whole and in order: a new hold pauses at the current position before it sets the
    // held flag.
    std::vector<std::string> router;
    std::vector<std::string> scrub;
};

// The rows probe both sides of the tolerance. A 29.97 reel follows a 30 session, 0.03 apart, while
// 23.976 against 25 is held. A 48 reel against a 24 session is held too, although one is an exact
// multiple of the other. Rows that are not held still expect one explicit release of the router.
const HoldCase kHoldCases[] = {
    {"SameRate",
     {25, false, false},
     25.0f,
     std::nullopt,
     false,
     "",
     {"setTransportHeld false"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=25 drop=false pull=false → "
      "25.0 fps"}},
    {"DropFrameSessionAgainstA25Reel",
     {30, true, true},
     25.0f,
     std::nullopt,
     true,
     "This reel counts timecode at 25 fps but the session in your DAW runs at 29.97 fps DF. "
     "Playback is held on the current frame. Set the session to 25 fps, or conform the reel "
     "and import it again.",
     {"pause 7.0", "setTransportHeld true"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=30 drop=true pull=true → "
      "29.97002997002997 fps",
      "Lecture TENUE (cadence) : bobine 25 ≠ session Pro Tools 29.97 DF"}},
    {"DropFrameReelTimecodeAgainstA30SessionIsWithinTolerance",
     {30, false, false},
     29.97f,
     "01:00:00;00",
     false,
     "",
     {"setTransportHeld false"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=30 drop=false pull=false → "
      "30.0 fps"}},
    // A host that reports 29.97 non-drop as 30 without its pull-down: the reel is followed.
    {"PulledDownNonDropReelAgainstA30SessionIsFollowed",
     {30, false, false},
     29.97f,
     "01:00:00:00",
     false,
     "",
     {"setTransportHeld false"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=30 drop=false pull=false → "
      "30.0 fps"}},
    {"PulledDownReelAgainstA25SessionDrifts",
     {25, false, false},
     23.976f,
     std::nullopt,
     true,
     "This reel counts timecode at 23.98 fps but the session in your DAW runs at 25 fps. "
     "Playback is held on the current frame. Set the session to 23.98 fps, or conform the "
     "reel and import it again.",
     {"pause 7.0", "setTransportHeld true"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=25 drop=false pull=false → "
      "25.0 fps",
      "Lecture TENUE (cadence) : bobine 23.98 ≠ session Pro Tools 25"}},
    {"SameHourDifferentFrameCount",
     {24, false, false},
     48.0f,
     std::nullopt,
     true,
     "This reel counts timecode at 48 fps but the session in your DAW runs at 24 fps. Playback "
     "is held on the current frame. Set the session to 48 fps, or conform the reel and import "
     "it again.",
     {"pause 7.0", "setTransportHeld true"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=24 drop=false pull=false → "
      "24.0 fps",
      "Lecture TENUE (cadence) : bobine 48 ≠ session Pro Tools 24"}},
    {"NoLoadedReel",
     {24, false, false},
     std::nullopt,
     std::nullopt,
     false,
     "",
     {"setTransportHeld false"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=24 drop=false pull=false → "
      "24.0 fps"}},
    {"SessionBaseZeroCountsAsAbsent",
     {0, false, false},
     25.0f,
     std::nullopt,
     false,
     "",
     {"setTransportHeld false"},
     {"Cadence de session Pro Tools annoncée par le plugin : base=0 drop=false pull=false → "
      "0.0 fps"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HoldCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

// FollowFixture already brings the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class FrameRateHold : public FollowFixture, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(FrameRateHold, VerdictMessageRouterAndLines) {
    const HoldCase& c = GetParam();
    // The position given here comes back in the "pause 7.0" of the held rows.
    addRouter(7.0);
    if (c.reelRate) model->setSessionFormat(reelFormat(*c.reelRate));
    model->setMediaStartTC(c.startTC);
    // The session rate comes last, so the reel's rate and start timecode are already in place when
    // this report is judged.
    model->updateSessionFrameRate(c.session.quanta, c.session.drop, c.session.pullDown);

    EXPECT_EQ(model->proToolsSessionRate(), c.session);
    EXPECT_EQ(model->isBlockedByFrameRateMismatch(), c.held);
    EXPECT_EQ(model->frameRateBlockMessage(), c.message);
    EXPECT_EQ(model->frameRateHoldNoticePending(), c.held);
    EXPECT_EQ(routerCalls(), c.router);
    EXPECT_EQ(scrubLines(), c.scrub);
}

// The row's name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Model, FrameRateHold, ::testing::ValuesIn(kHoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps share one model and run in order. The unknown mark follows the latest report: it is
// set, cleared and set again, and a pull-down that is reported clears it.
TEST_F(FollowFixture, APullDownIsUnknownOnlyWhileTheHostSaysItNeverReportsOne) {
    struct Step {
        int64_t base;
        bool pullDown, pullDownUnknown;
        bool unknown;
        const char* logged;
    } steps[] = {
        {24, false, true, true, "base=24 drop=false pull=inconnu"},
        {24, false, false, false, "base=24 drop=false pull=false"},
        {24, false, true, true, "base=24 drop=false pull=inconnu"},
        {30, true, true, false, "base=30 drop=false pull=true"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.logged);
        // Emptying the log leaves this step's line alone in it. The first two steps differ just in
        // the unknown flag and each still logs a line, so that flag counts as a change of rate.
        ScrubDiagLog::clear();
        model->updateSessionFrameRate(s.base, false, s.pullDown, s.pullDownUnknown);
        EXPECT_EQ(model->sessionPullDownUnknown(), s.unknown);
        const std::vector<std::string> lines = scrubLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(s.logged), std::string::npos) << lines[0];
        // A pull-down alone never holds the transport.
        EXPECT_FALSE(model->isBlockedByFrameRateMismatch());
    }
    // Marks the pull-down unknown once more, so that the reset has something to clear.
    model->updateSessionFrameRate(24, false, false, true);
    model->resetToSimulation();
    EXPECT_FALSE(model->sessionPullDownUnknown());
}

// Taking the notice uses it up. A report of 24 after 24 does not bring it back, but the change to
// 30 does.
TEST_F(FollowFixture, ThePullDownNoticeIsGivenOncePerSessionRate) {
    model->updateSessionFrameRate(24, false, false);
    EXPECT_TRUE(model->takePullDownNotice());
    EXPECT_FALSE(model->takePullDownNotice());
    model->updateSessionFrameRate(24, false, false);
    EXPECT_FALSE(model->takePullDownNotice()) << "the same rate again is no new rate";
    model->updateSessionFrameRate(30, false, false);
    EXPECT_TRUE(model->takePullDownNotice());
    EXPECT_FALSE(model->takePullDownNotice());
}

TEST_F(FollowFixture, TheHoldIsReassertedRaisesItsNoticeAtMostEveryTwoSecondsAndIsLifted) {
    addRouter(7.0);
    int heldSignals = 0;
    int messageSignals = 0;
    QObject::connect(model.get(), &WaveformViewModel::isBlockedByFrameRateMismatchChanged,
                     [&](bool) { ++heldSignals; });
    QObject::connect(model.get(), &WaveformViewModel::frameRateBlockMessageChanged,
                     [&](const std::string&) { ++messageSignals; });
    model->setSessionFormat(reelFormat(25.0f));
    model->updateSessionFrameRate(30, true, true);
    ASSERT_TRUE(model->isBlockedByFrameRateMismatch());
    // Clears the first notice, so that a pending one further down must be new.
    model->acknowledgeFrameRateHoldNotice();
    const size_t linesWhenHeld = scrubLines().size();

    // The same report again changes nothing.
    router->clearCalls();
    // An unchanged report does not touch the router, unlike the explicit refresh below, which
    // sends the held flag again.
    model->updateSessionFrameRate(30, true, true);
    EXPECT_TRUE(router->calls().empty());
    EXPECT_EQ(scrubLines().size(), linesWhenHeld);

    // A check 1 s later holds the router again, without a notice or a line.
    clock.advance(1 * kNsPerSecond);
    model->refreshFrameRateMismatchBlock();
    EXPECT_EQ(routerCalls(), (std::vector<std::string>{"setTransportHeld true"}));
    EXPECT_FALSE(model->frameRateHoldNoticePending());
    EXPECT_EQ(scrubLines().size(), linesWhenHeld);

    // A play start 1.5 s later is less than 2 s after the notice: none; the next one is later.
    clock.advance(500 * kNsPerMs);
    model->updateFromPlugin(3.0, true, 0.0, 1.0, 0, false, clock.nowNs());
    EXPECT_FALSE(model->frameRateHoldNoticePending());
    // Playback has to stop here, or the next report would continue the same play and not count as
    // a start.
    model->updateFromPlugin(3.1, false, 0.0, 1.0, 0, false, clock.nowNs());
    clock.advance(1 * kNsPerSecond);
    model->updateFromPlugin(3.1, true, 0.0, 1.0, 0, false, clock.nowNs());
    EXPECT_TRUE(model->frameRateHoldNoticePending());

    // Aligned again: the hold is lifted once.
    router->clearCalls();
    model->updateSessionFrameRate(25, false, false);
    EXPECT_FALSE(model->isBlockedByFrameRateMismatch());
    EXPECT_EQ(model->frameRateBlockMessage(), "");
    EXPECT_EQ(routerCalls(), (std::vector<std::string>{"setTransportHeld false"}));
    EXPECT_EQ(scrubLines().back(), "Lecture tenue (cadence) : levée");
    // Once for the hold and once for its end; the refresh and the play starts in between emit
    // nothing.
    EXPECT_EQ(heldSignals, 2);
    EXPECT_EQ(messageSignals, 2);
}

TEST_F(FollowFixture, WithoutARouterTheFlagsFollowTheVerdictAndTheNextRouterIsHeld) {
    model->setSessionFormat(reelFormat(25.0f));
    model->updateSessionFrameRate(24, false, false);
    EXPECT_TRUE(model->isBlockedByFrameRateMismatch());
    addRouter(7.0);
    // The block was decided before this router existed, so the refresh passes it on. It sends the
    // held flag without the pause that goes with a new hold.
    model->refreshFrameRateMismatchBlock();
    EXPECT_EQ(routerCalls(), (std::vector<std::string>{"setTransportHeld true"}));
}

}  // namespace
}  // namespace qv::test
