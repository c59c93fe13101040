// The MIDI byte machine fed with byte tables: MMC commands, quarter frames, interleaved
// real-time bytes, gaps and garbage.

#include "app/link/MidiByteMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "engine/base/VirtualClock.h"
#include "tests/link/LinkTestSupport.h"
#include "tests/link/MidiBytes.h"
#include "tests/support/Units.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Appends the parts in the given order, so a test can build one byte stream out of messages,
// fragments and stray bytes.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A system-exclusive STOP padded with data bytes to `size` bytes in all.
Bytes paddedStop(size_t size) {
    // For a size of 256 this gives the five opening bytes, 250 zeros and the closing F7. The size
    // must be at least 6, or the resize would cut into the command.
    Bytes message = {0xF0, 0x7F, 0x7F, 0x06, 0x01};
    message.resize(size - 1, 0x00);
    message.push_back(0xF7);
    return message;
}

// The machine is declared last because its initialiser uses the log, the clock and the pull-down
// flag. The lambda reads the flag when the machine asks, so a test can change it between two
// feeds.
class MidiByteMachineTest : public ::testing::Test {
protected:
    VirtualClock clock;
    EventLog log;
    bool pullDown = false;
    MidiByteMachine machine{log.events(), clock, [this] { return pullDown; }};

    void SetUp() override { installLoggingSettings(); }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }
    void feed(const Bytes& bytes) { machine.feed(bytes); }
};

// One row of the decoding table: a byte stream, the events it must cause and, where it matters,
// the log text.
struct SysexCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> events;
    // Text the synchronisation log must hold, or nothing when the log must stay empty.
    const char* logLine;
};

// Expected seconds follow from the frame rate: 10 s and 12 frames at 24 give 10.5, 1 min and 15
// frames at 30 give 60.5, and 50 hundredths of a frame at 25 give 0.02. With the flag bits 0x60
// masked off, 5 frames at 25 give 0.2. The rows of 256 and 257 bytes stand on either side of the
// longest message accepted, and the row after them shows that the rest of a dropped message is not
// taken for a new one.
const SysexCase kSysexCases[] = {
    {"Stop", mmc(0x01), {"windEnd"}, "MMC command 0x1 — fin de wind (stop/play)"},
    {"StopForDeviceZero",
     {0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7},
     {"windEnd"},
     "MMC command 0x1 — fin de wind (stop/play)"},
    {"Play", mmc(0x02), {"windEnd"}, "MMC command 0x2 — fin de wind (stop/play)"},
    {"DeferredPlay", mmc(0x03), {"windEnd"}, "MMC command 0x3 — fin de wind (stop/play)"},
    {"FastForward", mmc(0x04), {"wind 1"}, "MMC command 0x4 FAST FORWARD — wind avant"},
    {"Rewind", mmc(0x05), {"wind -1"}, "MMC command 0x5 REWIND — wind arrière"},
    {"LocateOneHourAt25", locate(1, 1, 0, 0, 0), {"locate 3600.0"}, "MMC LOCATE: 3600.0s"},
    {"LocateSubFramesAt25", locate(1, 1, 0, 0, 0, 50), {"locate 3600.02"}, nullptr},
    {"LocateAt24", locate(0, 0, 0, 10, 12), {"locate 10.5"}, nullptr},
    {"LocateAt30", locate(3, 0, 1, 0, 15), {"locate 60.5"}, nullptr},
    {"LocateFrameFlagBitsIgnored", locate(1, 0, 0, 2, 0x60 | 5), {"locate 2.2"}, nullptr},
    {"LocateWrongLengthByte",
     {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x05, 0x01, 0x21, 0, 0, 0, 0, 0xF7},
     {},
     "MMC command 0x44 received (not LOCATE, ignored)"},
    {"LocateTooShort",
     {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21, 0, 0, 0xF7},
     {},
     "MMC command 0x44 received (not LOCATE, ignored)"},
    {"UnknownCommand", mmc(0x0D), {}, "MMC command 0xd received (not LOCATE, ignored)"},
    {"MtcFullFrameIsSilent", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0, 0, 0, 0xF7}, {}, nullptr},
    {"MmcResponseIsSilent", {0xF0, 0x7F, 0x7F, 0x07, 0x01, 0xF7}, {}, nullptr},
    {"NonRealTimeUniversalIsSilent", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {}, nullptr},
    {"TooShortIsSilent", {0xF0, 0x7F, 0x7F, 0xF7}, {}, nullptr},
    {"ClockBytesInsideAMessage",
     {0xF0, 0x7F, 0xF8, 0x7F, 0x06, 0xFE, 0x04, 0xF8, 0xF7},
     {"wind 1"},
     nullptr},
    {"ChannelMessagesAndStrayEndsAround",
     join({{0x90, 0x40, 0x7F, 0xF7, 0xB0, 0x07, 0x64}, mmc(0x01), {0x80, 0x40, 0x00, 0xF7}}),
     {"windEnd"},
     nullptr},
    {"ANewStartDropsTheOpenMessage",
     join({{0xF0, 0x7F, 0x7F, 0x06}, mmc(0x04)}),
     {"wind 1"},
     nullptr},
    {"OtherStatusBytesInsideAMessageAreKept",
     {0xF0, 0x7F, 0x7F, 0x06, 0x90, 0xF7},
     {},
     "MMC command 0x90 received (not LOCATE, ignored)"},
    {"MessageOfTheLongestLengthIsRead", paddedStop(256), {"windEnd"}, nullptr},
    {"LongerMessageIsDropped", paddedStop(257), {}, nullptr},
    {"AfterADroppedMessageBytesWaitForTheNextStart",
     join({paddedStop(300), {0x7F, 0x7F, 0x06, 0x04, 0xF7}, mmc(0x05)}),
     {"wind -1"},
     nullptr},
    {"SeveralCommandsInOneFeed",
     join({mmc(0x04), mmc(0x05), locate(1, 0, 0, 1, 0), mmc(0x01)}),
     {"wind 1", "wind -1", "locate 1.0", "windEnd"},
     nullptr},
};

// GoogleTest finds this by argument lookup and prints the case's name rather than its raw
// contents.
void PrintTo(const SysexCase& c, std::ostream* os) { *os << c.name; }

class SysexTable : public MidiByteMachineTest, public ::testing::WithParamInterface<SysexCase> {};

TEST_P(SysexTable, DecodesCommands) {
    const SysexCase& c = GetParam();
    feed(c.bytes);
    EXPECT_EQ(log.lines, c.events);
    // A row with events but no log text leaves the log unchecked; the log must be empty only where
    // neither is given.
    if (c.logLine) {
        EXPECT_THAT(syncLogText(), HasSubstr(c.logLine));
    } else if (c.events.empty()) {
        EXPECT_EQ(syncLogText(), "");
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Bytes, SysexTable, ::testing::ValuesIn(kSysexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MidiByteMachineTest, LocateInDropFrameAndWithPullDown) {
    // 01:00:00;00 in 30 drop-frame is frame 107,892 at 30000/1001 frames a second.
    feed(locate(2, 1, 0, 0, 0));
    // 00:00:01:00 at 24 with pull-down is 24 frames at 24000/1001.
    pullDown = true;
    feed(locate(0, 0, 0, 1, 0));
    // Sub-frames are hundredths of a pulled-down frame.
    feed(locate(1, 0, 0, 0, 0, 50));
    // Stops here if a locate is missing, since the lines below index the list.
    ASSERT_EQ(log.locates.size(), 3u);
    EXPECT_NEAR(log.locates[0], 107892.0 * 1001 / 30000, 1e-9);
    EXPECT_NEAR(log.locates[0], 3599.9964, 1e-9);
    EXPECT_NEAR(log.locates[1], 1.001, 1e-12);
    // Half a frame at 25 is 0.02 s, and the pull-down stretches it to 0.02002 s.
    EXPECT_NEAR(log.locates[2], 0.5 / 25 * 1.001, 1e-12);
}

TEST_F(MidiByteMachineTest, MessagesSplitAcrossFeedsAreJoined) {
    // The stream also holds a single quarter frame, split between its status byte and its data
    // byte. One piece alone publishes no rate, so only the two commands show up.
    const Bytes whole = join({locate(1, 1, 0, 0, 0), {0xF1}, {piece(7, 2)}, mmc(0x02)});
    for (const uint8_t byte : whole) feed({byte});
    EXPECT_THAT(log.lines, ElementsAre("locate 3600.0", "windEnd"));
}

// ---- Quarter frames ----------------------------------------------------------------------------

using qv::test::kMs;

class QuarterFrameTest : public MidiByteMachineTest {
protected:
    // One cycle, a quarter frame every `stepMs`, pieces 0 to 7 (or 7 down to 0).
    void cycle(int rateCode, int hh, int mm, int ss, int ff, int64_t stepMs = 10,
               bool reverse = false) {
        // Eight messages at the default 10 ms spacing make a cycle of 80 ms. The clock advances
        // before each message, so piece 7 arrives at the full 80 ms when the order is forward.
        auto frames = quarterFrames(rateCode, hh, mm, ss, ff);
        if (reverse) std::reverse(frames.begin(), frames.end());
        for (const Bytes& frame : frames) {
            clock.advance(stepMs * kMs);
            feed(frame);
        }
    }
    // Cycles of 25 frames a second time code from frame `first`, `framesPerCycle` apart; a
    // cycle lasts 80 ms, two frames of real time.
    void run25(int first, int cycles, int framesPerCycle) {
        for (int i = 0; i < cycles; ++i) {
            // Frame 37, for example, is sent as second 1, frame 12. Minutes stay 0, so the frames
            // used must stay below 1500.
            const int frame = first + i * framesPerCycle;
            cycle(1, 0, 0, frame / 25, frame % 25);
        }
    }
    std::vector<std::string> rates() const {
        std::vector<std::string> out;
        for (const std::string& line : log.lines) {
            // Cuts "rate 1.0 t 0.08 at ..." down to "rate 1.0". A line without " t ", such as
            // "windEnd", is kept whole, because the search then gives npos.
            out.push_back(line.substr(0, line.find(" t ")));
        }
        return out;
    }
};

TEST_F(QuarterFrameTest, ForwardAtRealSpeedPublishesOneFromTheSecondCycle) {
    const int64_t start = clock.nowNs();
    // Frames 0, 2, 4 and 6 arrive 80 ms apart, and two frames at 25 are also 0.08 s, hence rate
    // 1.0. The first cycle has nothing to be compared with, so four cycles give three lines.
    run25(0, 4, 2);
    // Each cycle completes at piece 7 and is stamped with the previous cycle's host time.
    EXPECT_THAT(log.lines, ElementsAre("rate 1.0 t 0.08 at " + std::to_string(start + 80 * kMs),
                                       "rate 1.0 t 0.16 at " + std::to_string(start + 160 * kMs),
                                       "rate 1.0 t 0.24 at " + std::to_string(start + 240 * kMs)));
    EXPECT_THAT(syncLogText(),
                HasSubstr("MTC qtr-frame cycle | seconds=0.08 | deltaReal=0.08 | deltaMTC=0.08 | "
                          "instantRate=1.0 | published=1.0"));
}

TEST_F(QuarterFrameTest, TheEstimateIsSmoothedAndRoundedToOneDecimal) {
    // Four frames every 80 ms: twice real speed. 1 + (2 - 1) × 0.8 = 1.8, then 1.96.
    run25(0, 4, 4);
    EXPECT_THAT(rates(), ElementsAre("rate 1.8", "rate 2.0", "rate 2.0"));
}

TEST_F(QuarterFrameTest, ReverseOrderPublishesNothing) {
    // Twenty cycles run from frame 100 down to 62, each with its pieces sent from 7 to 0.
    for (int frame = 100; frame > 60; frame -= 2) cycle(1, 0, 0, frame / 25, frame % 25, 10, true);
    EXPECT_THAT(log.lines, IsEmpty());
    // The estimate stayed at 1.0: the first forward cycles publish from 1.0, not from a stale
    // value.
    run25(200, 2, 4);
    EXPECT_THAT(rates(), ElementsAre("rate 1.8"));
}

TEST_F(QuarterFrameTest, AGapRestartsTheEstimate) {
    run25(0, 4, 4);  // estimate about 2
    clock.advance(600 * kMs);
    // Had the estimate of 1.992 survived the gap, the second cycle would publish 1.992 + (1 -
    // 1.992) × 0.8, rounded to 1.2, instead of 1.0.
    run25(100, 3, 2);
    // The cycle after the gap publishes nothing; the next starts again from 1.0.
    EXPECT_THAT(rates(), ElementsAre("rate 1.8", "rate 2.0", "rate 2.0", "rate 1.0", "rate 1.0"));
}

TEST_F(QuarterFrameTest, AJumpForwardIsIgnoredAndKeepsTheEstimate) {
    run25(0, 4, 4);
    // A second of time code in 80 ms: 12.5 times real speed.
    run25(12 + 25, 1, 0);
    // Frame 41 is measured from the ignored cycle at 37: four frames in 80 ms, again twice real
    // speed. A result of 2.0 rather than 1.8 shows that the estimate was not reset.
    run25(12 + 25 + 4, 2, 4);
    EXPECT_THAT(rates(), ElementsAre("rate 1.8", "rate 2.0", "rate 2.0", "rate 2.0", "rate 2.0"));
}

TEST_F(QuarterFrameTest, RealTimeBytesBetweenStatusAndDataAreSkipped) {
    const int64_t start = clock.nowNs();
    for (int frame : {0, 2}) {
        for (const Bytes& qf : quarterFrames(1, 0, 0, 0, frame)) {
            clock.advance(10 * kMs);
            // Clock and active-sensing bytes may stand between any two bytes of a message, so they
            // must neither end the quarter frame nor be taken for its data.
            feed({qf[0], 0xF8, 0xFE, qf[1], 0xF8});
        }
    }
    EXPECT_THAT(log.lines, ElementsAre("rate 1.0 t 0.08 at " + std::to_string(start + 80 * kMs)));
}

TEST_F(QuarterFrameTest, QuarterFramesInsideAnOpenMessageKeepBoth) {
    // The stop command is left open while a whole cycle passes and is completed afterwards. The
    // rate after the second cycle shows that the first one was counted, and "windEnd" shows that
    // the open message lost no bytes.
    feed({0xF0, 0x7F, 0x7F});
    cycle(1, 0, 0, 1, 0);
    feed({0x06, 0x01, 0xF7});
    cycle(1, 0, 0, 1, 2);
    EXPECT_THAT(rates(), ElementsAre("windEnd", "rate 1.0"));
}

TEST_F(QuarterFrameTest, DropFrameAndPullDownTimeCode) {
    pullDown = true;
    // With pull-down, rate code 3 runs at 30000/1001 frames a second. This cycle sets the
    // reference and the next one publishes.
    cycle(3, 0, 0, 1, 0, 10);
    cycle(3, 0, 0, 1, 2, 10);
    // 30 frames, then 32 frames at 30000/1001.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr(" t " + numberText(32 / (30000.0 / 1001))));
    pullDown = false;
    // Emptied so that the size check below counts the drop-frame part alone.
    log.lines.clear();
    // Drop-frame skips two frame numbers in nine of the ten minutes: 18,000 - 18 = 17,982. The
    // leap from about one second to ten minutes publishes nothing, so only the next cycle adds a
    // line.
    cycle(2, 0, 10, 0, 0, 10);  // 00:10:00;00, drop-frame: 17,982 frames
    cycle(2, 0, 10, 0, 2, 10);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr(" t " + numberText(17984 / (30000.0 / 1001))));
}

TEST_F(QuarterFrameTest, PiecesNeverReceivedCountAsZero) {
    // Only pieces 0 and 7: seconds, minutes and hours stay 0.
    for (int frame : {1, 3}) {
        clock.advance(80 * kMs);
        // The shifted 1 puts rate code 1, 25 frames a second, in the last piece and leaves its
        // hour bit 0. Frame 3 is then 0.12 s, and two frames in 80 ms give rate 1.0.
        feed({0xF1, piece(0, frame), 0xF1, piece(7, 1 << 1)});
    }
    EXPECT_THAT(log.lines, ElementsAre(HasSubstr("rate 1.0 t 0.12 ")));
}

}  // namespace
}  // namespace qv::test
