/*
 * Runs a LinkConversation against a recording link, a hand-driven message thread and a virtual
 * clock, and compares the lines it sends, the session data it keeps and the times it tells the
 * host. A received line goes to handleMessage, some of its effects are posted and run later, and
 * replay, heartbeat, session rate and naming happen in timerTick. The tests build a fresh Fixture
 * per case, because learn state, stored data and recorded lines carry over from one message to the
 * next. InstanceNames is shared between fixtures where names of several live instances must not
 * collide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "plugin/core/JsonText.h"
#include "plugin/core/LinkConversation.h"
#include "plugin/core/StateChunk.h"
#include "tests/support/Units.h"

namespace quorvelle {
namespace {

// The link as the conversation sees it: every line on every route is recorded in order.
class RecordingLink final : public LinkOutbound {
public:
    // The three values the heartbeat tests look at; the other arguments of updatePosition are
    // dropped.
    struct Position {
        double time;
        bool playing;
        double rate;
    };

    // Positions are recorded even without a connection and in a list of their own, so take()
    // neither returns nor clears them. A test that counts them has to clear the list itself.
    void updatePosition(double time, bool playing, double, double rate, int, bool) override {
        positions.push_back({time, playing, rate});
    }
    // Recorded whether or not a connection takes it.
    void sendRaw(const std::string& line) override { lines.push_back(line); }
    // The prefix tells a command apart from a line sent with sendRaw, which matters because the
    // two routes treat a missing connection differently. A refused command returns false and
    // leaves no trace in lines.
    bool sendCommand(const std::string& line) override {
        if (!connected || !takesCommands) return false;
        lines.push_back("command " + line);
        return true;
    }
    bool isConnected() const override { return connected; }
    void setTrackName(const std::string& name) override { track = name; }

    // Hands over the lines and leaves the list empty, so that the next call sees only what was
    // sent in between.
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    bool connected = true;
    // Set to false to make sendCommand fail while isConnected still says true, as when the
    // connection goes between the check and the request.
    bool takesCommands = true;
    std::vector<std::string> lines;
    std::vector<Position> positions;
    std::string track;
};

using qv::test::kMs;

// The conversation with a manual message thread and a virtual steady clock.
class Fixture {
public:
    // Members are initialised in the order they are declared: hooks() reads instanceNames, and the
    // conversation is given link, tracker and session, so these four have to stand before it. The
    // hooks capture this, so a Fixture must stay where it was built.
    explicit Fixture(InstanceNames* names = nullptr)
        : instanceNames(names), tracker(link), conversation(link, tracker, session, hooks()) {}

    // Stands in for the plug-in around the conversation. Each hook only records, counts or queues,
    // apart from sessionChanged, which passes the change on to the session state.
    LinkConversation::Hooks hooks() {
        LinkConversation::Hooks h;
        h.instanceNames = instanceNames;
        // Queues the task and does not run it, which lets a test look at the state between the
        // reader thread's part and the message thread's part.
        h.postToMessageThread = [this](std::function<void()> task) {
            posted.push_back(std::move(task));
        };
        h.tellHost = [this] { ++hostTold; };
        h.sessionChanged = [this] { session.noteChanged(); };
        h.setNoiseLevel = [this](float level) { noiseLevel = level; };
        h.log = [this](const std::string& text) { logLines.push_back(text); };
        h.nowNs = [this] { return nowNs; };
        return h;
    }

    // Handles the line on the "reader thread", then runs what it posted.
    void receive(const std::string& line) {
        conversation.handleMessage(line);
        runPosted();
    }
    // A task may post another one. Each is taken off the queue before it runs, and the loop goes
    // on until those added meanwhile are done too.
    void runPosted() {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    // Only announces the connection. The replay goes out with the next timerTick, so a test that
    // wants the lines must call that as well.
    void establish() {
        conversation.connectionEstablished();
        link.connected = true;
    }
    // Builds a store_waveform line with equal samples and receives it like any other message. The
    // start is written with six significant digits, so 10.0004 arrives exactly but a start such as
    // 1000.0004 would arrive as 1000.
    void storeSegment(int band, double start, size_t samples = 3, float value = 0.5f) {
        std::string line = "{\"type\":\"store_waveform\",\"band\":" + std::to_string(band) +
                           ",\"start\":";
        appendGeneral(line, start);
        line += ",\"samples\":[";
        for (size_t i = 0; i < samples; ++i) {
            if (i > 0) line += ',';
            appendFixed(line, value, 4);
        }
        line += "]}";
        receive(line);
    }
    // Returns a copy, so a result held by a test does not follow later messages; call it again to
    // see their effect.
    SessionData data() const {
        return session.withData([](const SessionData& d) { return d; });
    }

    InstanceNames* instanceNames;
    RecordingLink link;
    TransportTracker tracker;
    SessionState session;
    LinkConversation conversation;
    std::deque<std::function<void()>> posted;
    int hostTold = 0;
    // -1 means the hook was never called. Zero would not do as the start value, because it is a
    // level the conversation really sets to turn the noise off.
    float noiseLevel = -1.0f;
    std::vector<std::string> logLines;
    // Nanoseconds, moved on by the tests themselves, so that a wait of six seconds costs no time.
    int64_t nowNs = 1'000'000 * kMs;
};

// The learn state as it is sent to the application. The matching values of learnState() are 1 for
// scanning, 0 for idle and 2 for ready.
const std::string kScanning = R"({"type":"state","state":"scanning"})";
const std::string kIdle = R"({"type":"state","state":"idle"})";
const std::string kReady = R"({"type":"state","state":"ready"})";
// One sample of band 1, enough to be stored and to bring the learn state to 2.
const std::string kStore = R"({"type":"store_waveform","band":1,"start":0.0,"samples":[0.5]})";

// Each case brings a fresh conversation into a state, throws away the lines that took, fires one
// event and checks the new state and the lines of that event alone. An empty list is a claim too:
// the event must send nothing.
TEST(LinkConversationLearn, StateMachine) {
    using Step = std::function<void(Fixture&)>;
    // The text is captured by value because the returned step runs long after this call has ended.
    auto line = [](std::string text) { return [text](Fixture& f) { f.receive(text); }; };
    auto learnButton = [](Fixture& f) { f.conversation.startSelectionLearn(); };
    struct Case {
        const char* name;
        std::vector<Step> setup;  // lines sent during these are not checked
        Step event;
        int32_t state;
        std::vector<std::string> lines;
    };
    // The end of a learn depends on whether a segment came in: without one offline_done goes back
    // to idle, with one the state is already 2 and nothing more is sent. A learn request announces
    // scanning before the command goes out, so a command that no connection takes is followed by
    // an idle line.
    const Case cases[] = {
        {"learn_started from idle", {}, line(R"({"type":"learn_started"})"), 1, {kScanning}},
        {"learn_started from ready", {line(kStore)}, line(R"({"type":"learn_started"})"), 1,
         {kScanning}},
        {"learn_started while learning", {line(R"({"type":"learn_started"})")},
         line(R"({"type":"learn_started"})"), 1, {}},
        {"offline_done without a segment", {line(R"({"type":"learn_started"})")},
         line(R"({"type":"offline_done"})"), 0, {kIdle}},
        {"offline_done after a segment", {line(R"({"type":"learn_started"})"), line(kStore)},
         line(R"({"type":"offline_done"})"), 2, {}},
        {"offline_done when idle", {}, line(R"({"type":"offline_done"})"), 0, {}},
        {"learn_aborted", {line(R"({"type":"learn_started"})")},
         line(R"({"type":"learn_aborted"})"), 0, {kIdle}},
        {"offline_error", {line(R"({"type":"learn_started"})")},
         line(R"({"type":"offline_error","reason":"disk"})"), 0, {kIdle}},
        {"store_waveform from idle", {}, line(kStore), 2, {kReady}},
        {"clear_waveform when ready", {line(kStore)}, line(R"({"type":"clear_waveform"})"), 0,
         {kIdle, R"({"type":"waveform_cleared"})"}},
        {"clear_waveform while learning", {line(R"({"type":"learn_started"})")},
         line(R"({"type":"clear_waveform"})"), 1, {}},
        {"Learn button", {}, learnButton, 1,
         {kScanning, R"(command {"type":"learn_offline"})"}},
        {"Learn button while learning", {line(R"({"type":"learn_started"})")}, learnButton, 1,
         {}},
        {"Learn button without a connection", {[](Fixture& f) { f.link.connected = false; }},
         learnButton, 0, {}},
        {"Learn button, the request finds no connection",
         {[](Fixture& f) { f.link.takesCommands = false; }}, learnButton, 0,
         {kScanning, kIdle}},
        {"remote_learn", {}, line(R"({"type":"remote_learn","startSeconds":1.5,"endSeconds":2})"),
         1,
         {kScanning,
          R"(command {"type":"learn_offline","startSeconds":1.500000,"endSeconds":2.000000})"}},
        {"remote_learn with an empty span", {},
         line(R"({"type":"remote_learn","startSeconds":2,"endSeconds":2})"), 0, {}},
        {"remote_learn without a start", {}, line(R"({"type":"remote_learn","endSeconds":2})"),
         0, {}},
        {"last connection lost while learning",
         {line(R"({"type":"learn_started"})"), [](Fixture& f) { f.link.connected = false; }},
         [](Fixture& f) {
             // Called directly and not through receive, so what it posts has to be run here.
             f.conversation.connectionLost();
             f.runPosted();
         },
         0, {kIdle}},  // "learn_cancel" is taken by no connection
        {"a connection lost while another stays", {line(R"({"type":"learn_started"})")},
         [](Fixture& f) {
             // link.connected is still true, which tells the conversation that another connection
             // remains; the learn goes on and nothing is sent.
             f.conversation.connectionLost();
             f.runPosted();
         },
         1, {}},
        {"welcome and unknown lines", {}, line(R"({"type":"welcome"})"), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Fixture for each row, since a learn state left by one row would change the outcome
        // of the next.
        Fixture f;
        for (const Step& step : c.setup) step(f);
        // Drops the lines the setup caused, for instance the scanning line of a learn_started.
        f.link.take();
        c.event(f);
        EXPECT_EQ(f.conversation.learnState(), c.state);
        EXPECT_EQ(f.link.take(), c.lines);
    }
}

TEST(LinkConversationLearn, LearnTransitionsWaitForTheMessageThread) {
    Fixture f;
    // handleMessage without receive leaves the posted task in the queue, so the checks below see
    // the moment before the message thread has run.
    f.conversation.handleMessage(R"({"type":"learn_started"})");
    EXPECT_EQ(f.conversation.learnState(), 0);
    EXPECT_TRUE(f.link.lines.empty());
    f.runPosted();
    EXPECT_EQ(f.conversation.learnState(), 1);
    // store_waveform acts on the reader thread itself; only the host's telling is posted.
    f.conversation.handleMessage(kStore);
    EXPECT_EQ(f.conversation.learnState(), 2);
    EXPECT_EQ(f.hostTold, 0);
    f.runPosted();
    EXPECT_EQ(f.hostTold, 1);
}

TEST(LinkConversationLearn, FailedSelectionLearnShowsItsTextForSixSeconds) {
    struct Case {
        const char* reason;
        // The text is shown only for a learn the user started with the button. A learn begun by a
        // learn_started line fails without one, even if the reason speaks of a selection.
        bool fromButton;
        std::string text;
    };
    // The reason picks the text: one that mentions a selection gives kSelectionErrorText, another
    // such as "bounce failed" gives the general kLearnFailedText.
    const Case cases[] = {
        {"No Selection in Pro Tools", true, LinkConversation::kSelectionErrorText},
        {"bounce failed", true, LinkConversation::kLearnFailedText},
        {"no selection", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Fixture f;
        if (c.fromButton) {
            f.conversation.startSelectionLearn();
        } else {
            f.receive(R"({"type":"learn_started"})");
        }
        f.receive(std::string(R"({"type":"offline_error","reason":")") + c.reason + "\"}");
        EXPECT_EQ(f.conversation.learnState(), 0);
        EXPECT_EQ(f.conversation.recentSelectionLearnError(6000), c.text);
        // One millisecond past the age passed to recentSelectionLearnError, so the text counts as
        // too old.
        f.nowNs += 6001 * kMs;
        EXPECT_EQ(f.conversation.recentSelectionLearnError(6000), "");
    }

    // A new learn forgets the text at once.
    Fixture f;
    f.conversation.startSelectionLearn();
    f.receive(R"({"type":"offline_error","reason":"selection"})");
    // The clock has not moved since the error, so the text can only be gone because the second
    // learn cleared it.
    f.conversation.startSelectionLearn();
    EXPECT_EQ(f.conversation.recentSelectionLearnError(6000), "");
}

TEST(LinkConversationStore, ReplacesNearStartsAndKeepsOthers) {
    Fixture f;
    f.storeSegment(1, 10.0, 3, 0.25f);
    f.storeSegment(1, 10.0004, 2, 0.5f);  // replaces: less than 0.001 s apart
    // The held start is now 10.0004, so this one is 0.0016 s away, beyond the 0.001 s within which
    // a start counts as the same.
    f.storeSegment(1, 10.002, 1);         // beside it
    f.storeSegment(2, 10.0, 1);           // another band
    // Without a start the message is ignored, and so are the two below whose sample list is empty
    // or does not convert.
    f.receive(R"({"type":"store_waveform","band":3,"samples":[0.5]})");
    f.receive(R"({"type":"store_waveform","band":2.7,"start":5,"samples":[0.5]})");  // band 2
    f.receive(R"({"type":"store_waveform","band":1,"samples":[]})");
    f.receive(R"({"type":"store_waveform","band":1,"samples":[x]})");
    const SessionData data = f.data();
    ASSERT_EQ(data.segments.size(), 4u);
    EXPECT_NEAR(data.segments[0].start, 10.0004, 1e-12);  // removed, then appended
    EXPECT_EQ(data.segments[0].samples, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(data.segments[1].start, 10.002);
    EXPECT_EQ(data.segments[2].band, 2);
    EXPECT_EQ(data.segments[2].start, 10.0);
    EXPECT_EQ(data.segments[3].band, 2);
    EXPECT_EQ(data.segments[3].start, 5.0);
    // Five messages changed the data: the four storeSegment calls and the one with band 2.7. The
    // three ignored ones must not make the host believe there is something to save.
    EXPECT_EQ(f.hostTold, 5);
}

// Fault mended: a segment past the cap is shown and logged, sends nothing, and leaves a chunk
// held raw in place; the raw chunk goes only when a segment is really appended.
TEST(LinkConversationStore, SegmentPastTheCapIsRefusedVisiblyAndKeepsTheRawChunk) {
    Fixture f;
    // Bytes the session cannot read as its own state; it holds on to them raw.
    const unsigned char foreign[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Fills the cap of 64 with segments of one sample, at starts from 0 to 630.
    for (int i = 0; i < 64; ++i) f.storeSegment(1, i * 10.0, 1);
    // Loaded only after the stores, because a stored segment would empty the raw chunk. The 64
    // segments stay held beside it, so the next store meets a full list.
    f.session.load(foreign, sizeof foreign);
    ASSERT_TRUE(f.session.holdsRawState());
    f.link.take();
    // Taken here because the 64 stores have already told the host; only a change from now on would
    // matter.
    const int told = f.hostTold;

    f.storeSegment(2, 1000.0, 1);
    EXPECT_EQ(f.data().segments.size(), 64u);
    EXPECT_TRUE(f.session.holdsRawState());
    EXPECT_TRUE(f.link.take().empty());
    EXPECT_EQ(f.hostTold, told);
    ASSERT_EQ(f.logLines.size(), 1u);
    EXPECT_NE(f.logLines[0].find("64 waveform segments"), std::string::npos);
    EXPECT_EQ(f.conversation.recentStoreRefusal(6000), LinkConversation::kStoreRefusedText);
    f.nowNs += 6001 * kMs;
    EXPECT_EQ(f.conversation.recentStoreRefusal(6000), "");

    // A replacement of a held segment still fits, and empties the raw chunk.
    f.storeSegment(1, 630.0, 2);
    EXPECT_EQ(f.data().segments.size(), 64u);
    EXPECT_FALSE(f.session.holdsRawState());
    EXPECT_EQ(f.link.take(), (std::vector<std::string>{kReady}));
}

TEST(LinkConversationStore, LongSegmentsCountTheirReplayPieces) {
    Fixture f;
    // 2,500,000 samples replay as three "cache" lines: three of the 64.
    f.storeSegment(1, 0.0, 2'500'000, 0.0f);
    // Three pieces and 61 single ones make 64, so the cap is reached with only 62 segments held.
    // The cap therefore has to be compared with pieces, not with the number of segments.
    for (int i = 1; i <= 61; ++i) f.storeSegment(2, i * 10.0, 1);
    EXPECT_EQ(f.data().segments.size(), 62u);
    f.storeSegment(2, 9999.0, 1);
    EXPECT_EQ(f.data().segments.size(), 62u);
    EXPECT_EQ(f.logLines.size(), 1u);

    // A replacement that would pass the cap loses nothing: the held segment stays.
    f.storeSegment(2, 10.0, 1'000'001, 0.0f);
    const SessionData data = f.data();
    ASSERT_EQ(data.segments.size(), 62u);
    EXPECT_EQ(data.segments[1].samples.size(), 1u);
    EXPECT_EQ(data.segments[1].start, 10.0);

    // Over 3,000,000 values is not a segment at all.
    f.storeSegment(1, 50000.0, 3'000'001, 0.0f);
    EXPECT_EQ(f.logLines.size(), 2u);  // ignored, not refused: nothing more logged
}

TEST(LinkConversationReplay, CacheLinesAreSplitIntoMillionSamplePieces) {
    WaveformSegment segment;
    segment.start = 12.5;
    segment.band = 2;
    // One sample more than two full pieces, so the third line carries a single sample.
    segment.samples.assign(2'000'001, 1.0f);
    const auto lines = LinkConversation::cacheLines(segment);
    ASSERT_EQ(lines.size(), 3u);
    // At 100 samples per second a full piece covers 10,000 s, so each line starts that much later
    // than the one before: 12.5, 10012.5, 20012.5.
    const double starts[] = {12.5, 10012.5, 20012.5};
    const size_t counts[] = {1'000'000, 1'000'000, 1};
    for (size_t i = 0; i < 3; ++i) {
        // rfind with position 0 can only match at the very start, so this checks the prefix
        // without searching the millions of characters behind it.
        EXPECT_EQ(lines[i].rfind(R"({"type":"cache","rate":100.0000,"start":)", 0), 0u);
        EXPECT_EQ(jsonExtractNumber(lines[i], "start", -1), starts[i]);
        EXPECT_EQ(jsonExtractNumber(lines[i], "band", -1), 2);
        EXPECT_EQ(jsonExtractFloatArray(lines[i], "samples").size(), counts[i]);
        // Far inside the 16 MiB line limit even at the widest sample text.
        EXPECT_LT(lines[i].size(), 16'777'216u / 2);
    }
    EXPECT_TRUE(LinkConversation::cacheLines(WaveformSegment{}).empty());

    // Values far wider than an envelope's still give lines inside the limit, and the pieces
    // that count toward the cap are the lines sent.
    WaveformSegment wide;
    // With four decimals each value takes 45 characters, 46 with its comma, so a million of them
    // is about 46 MB of text. Splitting by sample count alone would give one line far over the
    // limit; the size of the text has to count as well.
    wide.samples.assign(1'000'000, -3.0e38f);
    const auto wideLines = LinkConversation::cacheLines(wide);
    EXPECT_GT(wideLines.size(), 3u);
    // Both must split in the same way. If pieceOffsets gave fewer pieces than cacheLines sends,
    // the cap would let more lines through than it counts.
    EXPECT_EQ(LinkConversation::pieceOffsets(wide.samples).size(), wideLines.size());
    for (const std::string& line : wideLines) EXPECT_LT(line.size(), 16'777'216u);
}

TEST(LinkConversationMessages, StoredValuesAndTheirBounds) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::function<void(const Fixture&)> check;
        // View, timecode box and anti-sleep messages are not reported to the host. Bands, reels
        // and the second front end are, once for each message that changes something, so an
        // identical repeat adds nothing.
        int hostTold;
    };
    // One value out of bounds refuses the whole message: with w at 159 the valid x, y and h are
    // not kept either. Anti-sleep levels are converted from decibels to amplitude, so -200 gives
    // 10^(-200/20) = 1e-10, and a noiseLevel still at -1 shows that the hook was not called.
    const Case cases[] = {
        {"view state kept",
         {R"({"type":"set_view_state","x":-100.5,"y":20,"w":640,"h":360,"pinned":true})"},
         [](const Fixture& f) {
             const auto d = f.data();
             EXPECT_TRUE(d.hasView);
             EXPECT_EQ(d.viewX, -100.5f);
             EXPECT_EQ(d.viewW, 640.0f);
             EXPECT_TRUE(d.viewPinned);
         },
         0},
        {"view state out of bounds",
         {R"({"type":"set_view_state","x":0,"y":0,"w":159,"h":360})",
          R"({"type":"set_view_state","x":60001,"y":0,"w":640,"h":360})",
          R"({"type":"set_view_state","x":0,"y":0,"w":640,"h":1e300})"},
         [](const Fixture& f) { EXPECT_FALSE(f.data().hasView); }, 0},
        {"timecode box kept",
         {R"({"type":"set_tc_settings","on":true,"x":0.25,"y":0.9,"size":0.5,"bg":1})"},
         [](const Fixture& f) {
             // size and bg lie inside the range from the message; bg at exactly 1 is still
             // accepted.
             const auto d = f.data();
             EXPECT_TRUE(d.hasTimecodeBox);
             EXPECT_TRUE(d.tcOn);
             EXPECT_EQ(d.tcSize, 0.5);
             EXPECT_EQ(d.tcBg, 1.0);
         },
         0},
        {"timecode box defaults", {R"({"type":"set_tc_settings"})"},
         [](const Fixture& f) {
             // A message without any value is accepted and still creates the box, with the
             // defaults for whatever is missing.
             const auto d = f.data();
             EXPECT_TRUE(d.hasTimecodeBox);
             EXPECT_FALSE(d.tcOn);
             EXPECT_EQ(d.tcX, 0.5);
             EXPECT_EQ(d.tcY, 0.12);
         },
         0},
        {"timecode box out of bounds",
         {R"({"type":"set_tc_settings","size":0.009})", R"({"type":"set_tc_settings","x":1.1})",
          R"({"type":"set_tc_settings","bg":-0.1})"},
         [](const Fixture& f) { EXPECT_FALSE(f.data().hasTimecodeBox); }, 0},
        {"anti-sleep -129 keeps the level", {R"({"type":"set_antisleep","db":-129})"},
         [](const Fixture& f) { EXPECT_EQ(f.noiseLevel, -1.0f); }, 0},
        {"anti-sleep -400 turns it off", {R"({"type":"set_antisleep","db":-400})"},
         [](const Fixture& f) { EXPECT_EQ(f.noiseLevel, 0.0f); }, 0},
        {"anti-sleep -200", {R"({"type":"set_antisleep","db":-200})"},
         [](const Fixture& f) { EXPECT_FLOAT_EQ(f.noiseLevel, 1e-10f); }, 0},
        {"anti-sleep without db", {R"({"type":"set_antisleep"})"},
         [](const Fixture& f) { EXPECT_EQ(f.noiseLevel, 0.0f); }, 0},
        {"second front end kept once",
         {R"({"type":"set_lite_settings","r":0.5,"gain":2,"look":12})",
          R"({"type":"set_lite_settings","r":0.5,"gain":2,"look":12})"},
         [](const Fixture& f) {
             // phratio is missing from the message, so it takes its default of 0.33 while the
             // values that are given are kept.
             const auto d = f.data();
             EXPECT_TRUE(d.hasLiteSettings);
             EXPECT_EQ(d.liteSettings.r, 0.5f);
             EXPECT_EQ(d.liteSettings.look, 12.0);
             EXPECT_EQ(d.liteSettings.phratio, 0.33);
         },
         1},
        {"second front end out of bounds",
         {R"({"type":"set_lite_settings","gain":0.2})",
          R"({"type":"set_lite_settings","pa":1.5})", R"({"type":"set_lite_settings","look":61})"},
         [](const Fixture& f) { EXPECT_FALSE(f.data().hasLiteSettings); }, 0},
        {"band look twice tells the host once",
         {R"({"type":"set_band_settings","band":2,"look":true,"expanded":false,"label":"Dia","r":0.5,"g":0.25,"b":1.0,"a":1.0,"height":0.1,"vpos":0.8,"gain":2.0,"source":"Mix"})",
          R"({"type":"set_band_settings","band":2,"look":true,"expanded":false,"label":"Dia","r":0.5,"g":0.25,"b":1.0,"a":1.0,"height":0.1,"vpos":0.8,"gain":2.0,"source":"Mix"})"},
         [](const Fixture& f) {
             // The second message finds band 2 already held and updates it in place, so there is
             // one entry and not two.
             const auto d = f.data();
             ASSERT_EQ(d.bands.size(), 1u);
             EXPECT_EQ(d.bands[0].band, 2);
             EXPECT_EQ(d.bands[0].label, "Dia");
             EXPECT_EQ(d.bands[0].source, "Mix");
             EXPECT_FALSE(d.bands[0].expanded);
             EXPECT_EQ(d.bands[0].g, 0.25f);
             EXPECT_EQ(d.bands[0].vpos, 0.8);
         },
         1},
        {"band look false keeps the colour",
         {R"({"type":"set_band_settings","band":1,"r":0.5,"height":0.2,"gain":3})",
          R"({"type":"set_band_settings","band":1,"look":false,"label":"New","r":0.9,"gain":9})"},
         [](const Fixture& f) {
             // With look false only the texts are taken over: the label changes, while r stays 0.5
             // and gain stays 3 although the message carries 0.9 and 9. The new label alone is a
             // change, so the host is told a second time.
             const auto d = f.data();
             ASSERT_EQ(d.bands.size(), 1u);
             EXPECT_EQ(d.bands[0].label, "New");
             EXPECT_EQ(d.bands[0].r, 0.5f);
             EXPECT_EQ(d.bands[0].height, 0.2);
             EXPECT_EQ(d.bands[0].gain, 3.0);
         },
         2},
        {"band look of band 3", {R"({"type":"set_band_settings","band":3})"},
         [](const Fixture& f) { EXPECT_TRUE(f.data().bands.empty()); }, 0},
        {"reels replaced, an empty list too",
         {R"({"type":"reels_changed","reels":[{"path":"/a.mov","startSeconds":1.0}]})",
          R"({"type":"reels_changed","reels":[]})"},
         [](const Fixture& f) { EXPECT_TRUE(f.data().savedReels.empty()); }, 2},
        {"learn_offline_end and unknown types", {R"({"type":"learn_offline_end","startSamples":1,"endSamples":9})", R"({"no":"type"})"},
         [](const Fixture& f) { EXPECT_EQ(f.data(), SessionData{}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (const std::string& line : c.lines) f.receive(line);
        c.check(f);
        EXPECT_EQ(f.hostTold, c.hostTold);
        EXPECT_TRUE(f.link.lines.empty());  // stored values are not sent back at once
    }
}

// Two kinds of raw state behave differently. Bytes too short to be a chunk give way to the first
// change, even a moved view, while a chunk of a newer version survives that and is dropped only
// when a segment is stored.
TEST(LinkConversationMessages, ChangesLetAnUnreadableChunkGoButKeepANewerOne) {
    const unsigned char shortChunk[] = {1, 2, 3};
    Fixture f;
    f.session.load(shortChunk, sizeof shortChunk);
    f.receive(R"({"type":"set_view_state","x":0,"y":0,"w":640,"h":360})");
    EXPECT_FALSE(f.session.holdsRawState());

    SessionData data;
    // Starts from a properly written chunk and alters byte 4 alone, so the version is the one
    // thing that makes it unreadable.
    std::vector<uint8_t> newer = statechunk::write(data);
    newer[4] = 3;  // version 3
    Fixture g;
    g.session.load(newer.data(), newer.size());
    g.receive(R"({"type":"set_view_state","x":0,"y":0,"w":640,"h":360})");
    EXPECT_TRUE(g.session.holdsRawState());
    g.storeSegment(1, 0.0);
    EXPECT_FALSE(g.session.holdsRawState());
}

TEST(LinkConversationReplay, EstablishedConnectionGetsTheSessionDataInOrder) {
    Fixture f;
    // The quotes in the name have to come out escaped in the band_settings line further down,
    // while the link itself is given the name as it is.
    f.conversation.setTrackName("Dialog \"A\"");
    EXPECT_EQ(f.link.track, "Dialog \"A\"");
    f.storeSegment(1, 3600.0, 2, 0.25f);
    f.storeSegment(2, 3601.5, 1, 1.0f);
    f.receive(R"({"type":"set_band_settings","band":1,"label":"Dia","r":0.1,"g":0.2,"b":0.3,"height":0.125,"vpos":0.5,"gain":1.5,"source":"Bus 1"})");
    f.receive(R"({"type":"set_view_state","x":10,"y":-20.25,"w":1920,"h":1080,"pinned":true})");
    f.receive(R"({"type":"set_lite_settings","r":1,"look":12,"phratio":0.5})");
    f.receive(R"({"type":"set_tc_settings","on":true,"x":0.5,"y":0.9,"size":0.06,"bg":0.5})");
    f.receive(R"({"type":"reels_changed","reels":[{"path":"/m/a.mov","startSeconds":3600.0,"durationSeconds":90.5}]})");
    // Throws away the ready lines the two stores have sent, so that only the replay is compared.
    f.link.take();

    f.link.connected = false;
    // Marks everything held for replay but sends nothing. sendRaw records even without a
    // connection, so the empty result after the tick shows that the conversation itself held back.
    f.conversation.connectionEstablished();
    f.conversation.timerTick();  // no connection: every flag stays set
    EXPECT_TRUE(f.link.take().empty());
    EXPECT_TRUE(f.conversation.replayFlags().segments);
    f.link.connected = true;
    f.conversation.timerTick();
    // The vectors are compared as a whole, so the order is checked along with the text: rate and
    // learn state first, then the segments, bands, view, second front end, timecode box and reels.
    // The number forms differ too, with four decimals in cache lines, six in reels and the short
    // default form in the settings.
    const std::vector<std::string> expected = {
        R"({"type":"session_rate","base":0,"drop":0,"pull":0})",
        kReady,
        R"({"type":"cache","rate":100.0000,"start":3600.0000,"band":1,"samples":[0.2500,0.2500]})",
        R"({"type":"cache","rate":100.0000,"start":3601.5000,"band":2,"samples":[1.0000]})",
        R"({"type":"band_settings","track":"Dialog \"A\"","band":1,"label":"Dia","r":0.1,"g":0.2,"b":0.3,"a":1,"height":0.125,"vpos":0.5,"gain":1.5,"source":"Bus 1","expanded":true})",
        R"({"type":"view_state","x":10,"y":-20.25,"w":1920,"h":1080,"pinned":true})",
        R"({"type":"lite_settings","r":1,"g":0,"b":0,"a":1,"pr":0,"pg":0,"pb":0,"pa":1,"bgop":0.25,"outline":0,"gain":1,"look":12,"phratio":0.5})",
        R"({"type":"tc_settings","on":true,"x":0.5,"y":0.9,"size":0.06,"bg":0.5})",
        R"({"type":"restore_reels","reels":[{"path":"/m/a.mov","startSeconds":3600.000000,"durationSeconds":90.500000}]})",
    };
    // The heartbeat goes through the position route, not the line queue.
    EXPECT_EQ(f.link.take(), expected);
    // The first connected tick cleared the flags, so without a new connection nothing is sent
    // twice.
    f.conversation.timerTick();
    EXPECT_TRUE(f.link.take().empty());
}

TEST(LinkConversationReplay, NothingHeldSendsOnlyTheRateAndOneBandGivesOneLine) {
    Fixture f;
    f.establish();
    f.conversation.timerTick();
    EXPECT_EQ(f.link.take(),
              (std::vector<std::string>{R"({"type":"session_rate","base":0,"drop":0,"pull":0})"}));

    // Only the band number is given, so the look comes from defaults, and no host has named the
    // track.
    f.receive(R"({"type":"set_band_settings","band":2})");
    // A new connection is needed here: the message by itself sends nothing back, and the rate line
    // has already gone out on the first one.
    f.establish();
    f.conversation.timerTick();
    const auto lines = f.link.take();
    ASSERT_EQ(lines.size(), 2u);  // the rate again, then the band
    // The band carries the name the instance announced, its own without a host track name.
    EXPECT_EQ(lines[1].rfind(R"({"type":"band_settings","track":")" +
                                 f.conversation.trackName() + R"(","band":2,)",
                             0),
              0u);
    // This fixture has no InstanceNames, so the rest of the name is left open and only its
    // beginning is checked.
    EXPECT_EQ(f.conversation.trackName().rfind("Quorvelle ", 0), 0u);
}

TEST(LinkConversationReplay, LoadedChunkSetsTheFlagsAndTheReadyState) {
    Fixture f;
    SessionData data;
    // The fields are start, samples and band.
    data.segments.push_back({1.0, {0.5f}, 1});
    data.hasView = true;
    data.viewW = 800;
    data.viewH = 600;
    const auto chunk = statechunk::write(data);
    // The session has to read the chunk first; chunkLoaded then works from the result of load.
    // Only the parts the chunk really holds are flagged, so reels and bands stay off below.
    f.conversation.chunkLoaded(f.session.load(chunk.data(), chunk.size()));
    EXPECT_EQ(f.conversation.learnState(), 2);
    EXPECT_TRUE(f.conversation.replayFlags().segments);
    EXPECT_TRUE(f.conversation.replayFlags().view);
    EXPECT_FALSE(f.conversation.replayFlags().reels);
    EXPECT_FALSE(f.conversation.replayFlags().bands);
}

// Numbers that are finite as text but not as the 32-bit floats the plug-in stores.
TEST(LinkConversationMessages, ValuesBeyondTheFloatRangeNeverBecomeInfinities) {
    Fixture f;
    // Values out of range become 0 and are not left out. Four samples in give four out, so the
    // last one keeps its place in time.
    f.receive(R"({"type":"store_waveform","band":1,"start":2.0,"samples":[0.5,1e39,-1e39,2]})");
    ASSERT_EQ(f.data().segments.size(), 1u);
    EXPECT_EQ(f.data().segments[0].samples, (std::vector<float>{0.5f, 0.0f, 0.0f, 2.0f}));

    // Gives the band a valid look first, so it can be seen whether the faulty message below
    // changes part of it.
    f.receive(R"({"type":"set_band_settings","band":2,"label":"Dx","r":0.5,"g":0.5,"b":0.5,)"
              R"("a":1,"height":0.1,"vpos":0.2,"gain":1})");
    f.receive(R"({"type":"set_band_settings","band":2,"label":"Fx","r":1e39,"g":0.5,"b":0.5,)"
              R"("a":1,"height":0.9,"vpos":0.9,"gain":3})");
    // The look is taken over as a whole or not at all: since r does not fit a float, height and
    // the other look values stay behind too, but the label is still applied.
    ASSERT_EQ(f.data().bands.size(), 1u);
    const BandSettings band = f.data().bands[0];
    EXPECT_EQ(band.label, "Fx") << "the rest of the line still applies";
    EXPECT_EQ(band.r, 0.5f);
    EXPECT_EQ(band.height, 0.1) << "the look is left as it was";
}

// A chunk with numbers the messages never let in: its replay writes only numbers the
// application reads, and the reels and bands that are fine still reach it.
TEST(LinkConversationReplay, ALoadedChunkNeverReplaysANumberThatIsNotFinite) {
    Fixture f;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    SessionData data;
    // Built as SessionData and written to a chunk, which goes round the checks that messages pass
    // through.
    data.segments.push_back({1.0, {std::nanf(""), 0.5f, INFINITY}, 1});
    data.savedReels.push_back({"/films/bad.mov", kNaN, 10.0});
    data.savedReels.push_back({"/films/good.mov", 3600.0, 10.0});
    BandSettings band;
    band.band = 2;
    band.vpos = std::numeric_limits<double>::infinity();
    data.bands.push_back(band);
    const auto chunk = statechunk::write(data);
    f.conversation.chunkLoaded(f.session.load(chunk.data(), chunk.size()));
    f.establish();
    f.conversation.timerTick();

    const auto lines = f.link.take();
    ASSERT_FALSE(lines.empty());
    // Looks for the words themselves because that is how such numbers print. A path, label or
    // track name with "inf" or "nan" in it would fail here as well, so keep them out of the data
    // above.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"({"type":"cache","rate":100.0000,"start":1.0000,"band":1,)"
                        R"("samples":[0.0000,0.5000,0.0000]})"),
              lines.end());
    // The reel whose start is not a number is left out altogether, since no start could be written
    // for it, and the good one beside it is still sent.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"({"type":"restore_reels","reels":[{"path":"/films/good.mov",)"
                        R"("startSeconds":3600.000000,"durationSeconds":10.000000}]})"),
              lines.end());
}

// Positions of the tracker fed at the virtual time of the fixture.
void handOver(Fixture& f, bool playing, double seconds) {
    PlayHeadState head;
    head.hasTimeSeconds = true;
    head.timeSeconds = seconds;
    head.playing = playing;
    // 4800 samples at 48000 Hz are 0.1 s, the same step as between the positions 10.0 and 10.1 in
    // the heartbeat test, so the two calls look like ordinary playback.
    f.tracker.setSampleRate(48000.0);
    f.tracker.process(head, 4800, f.nowNs);
}

TEST(LinkConversationTimer, HeartbeatKeepsThePositionAlive) {
    Fixture f;
    // Before any hand-over: every tick, stopped, rate 1.
    f.conversation.timerTick();
    f.conversation.timerTick();
    ASSERT_EQ(f.link.positions.size(), 2u);
    EXPECT_FALSE(f.link.positions[1].playing);

    handOver(f, true, 10.0);
    handOver(f, true, 10.1);
    f.link.positions.clear();
    struct Step {
        int64_t afterMs;  // since the last hand-over
        bool sent;
        bool playing;
        double rate;
    };
    // Pins both limits from each side. The position is repeated once 500 ms have passed since the
    // last hand-over, and from 2000 ms on it is reported as stopped, because a host that has gone
    // silent is no longer taken to be playing.
    const Step steps[] = {{499, false, false, 0}, {500, true, true, 1.0},
                          {1999, true, true, 1.0}, {2000, true, false, 1.0}};
    // Read once before the loop, so each step is measured from the same hand-over and not from the
    // step before it.
    const int64_t handedOver = f.tracker.lastSendTimeNs();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.afterMs);
        f.link.positions.clear();
        f.nowNs = handedOver + s.afterMs * kMs;
        f.conversation.timerTick();
        ASSERT_EQ(f.link.positions.size(), s.sent ? 1u : 0u);
        // Nothing was sent, so there is no positions[0] to look at.
        if (!s.sent) continue;
        EXPECT_EQ(f.link.positions[0].playing, s.playing);
        EXPECT_DOUBLE_EQ(f.link.positions[0].time, f.tracker.reportedPosition());
        EXPECT_EQ(f.link.positions[0].rate, s.rate);
    }
}

TEST(LinkConversationTimer, SessionRateOncePerConnectionAndOnChange) {
    Fixture f;
    f.link.connected = false;
    // A tick without a connection must not count the rate as sent; otherwise the connected tick
    // below would stay silent.
    f.conversation.timerTick();  // nothing sent, nothing recorded
    f.link.connected = true;
    f.conversation.timerTick();
    EXPECT_EQ(f.link.take(),
              (std::vector<std::string>{R"({"type":"session_rate","base":0,"drop":0,"pull":0})"}));
    f.conversation.timerTick();
    EXPECT_TRUE(f.link.take().empty());

    PlayHeadState head;
    head.hasFrameRate = true;
    head.frameRateBase = 30;
    head.dropFrame = true;
    head.pullDown = true;
    // The tracker learns the new rate here, and the conversation notices the difference on its
    // next tick, without a new connection.
    f.tracker.process(head, 512, f.nowNs);
    f.conversation.timerTick();
    EXPECT_EQ(f.link.take(),
              (std::vector<std::string>{R"({"type":"session_rate","base":30,"drop":1,"pull":1})"}));
    // The rate is the same as before, but a new connection has not heard it yet, so it is sent
    // once more.
    f.establish();
    f.conversation.timerTick();
    EXPECT_EQ(f.link.take().size(), 1u);
}

TEST(LinkConversationTimer, SessionRateSaysWhenTheHostLeavesThePullDownUnknown) {
    struct Case {
        const char* name;
        int base;
        // The unknown flag only counts while pullDown is false. In the last row both are set and
        // the line says 1, because a pull-down the host does give is an answer.
        bool drop, pullDown, pullDownUnknown;
        const char* line;
    } cases[] = {
        {"reported pulled down", 30, true, true, false,
         R"({"type":"session_rate","base":30,"drop":1,"pull":1})"},
        {"reported not pulled down", 24, false, false, false,
         R"({"type":"session_rate","base":24,"drop":0,"pull":0})"},
        {"never reported", 24, false, false, true,
         R"({"type":"session_rate","base":24,"drop":0,"pull":"unknown"})"},
        {"never reported, drop-frame", 30, true, false, true,
         R"({"type":"session_rate","base":30,"drop":1,"pull":"unknown"})"},
        {"a pull-down the host does give", 30, false, true, true,
         R"({"type":"session_rate","base":30,"drop":0,"pull":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        PlayHeadState head;
        head.hasFrameRate = true;
        head.frameRateBase = c.base;
        head.dropFrame = c.drop;
        head.pullDown = c.pullDown;
        head.pullDownUnknown = c.pullDownUnknown;
        f.tracker.process(head, 512, f.nowNs);
        f.conversation.timerTick();
        EXPECT_EQ(f.link.take(), (std::vector<std::string>{c.line}));
    }
}

// Each block in the trace starts with its age in milliseconds and its time, then a letter or a
// dash each for playing, looping and recording, and ends with the edit origin. The clock stands at
// 40 ms after the start when the tick writes it, so the block at 0 ms reads -40.
TEST(LinkConversationTimer, StopTraceListsTheRecordedBlocksOldestFirst) {
    Fixture f;
    const int64_t start = f.nowNs;
    PlayHeadState head;
    head.hasTimeSeconds = true;
    head.hasEditOrigin = true;
    head.editOrigin = 3600.0;
    head.playing = true;
    head.looping = true;
    f.tracker.setSampleRate(48000.0);
    for (int i = 0; i < 3; ++i) {
        // 480 samples at 48000 Hz last 10 ms, so play time and clock advance together and the
        // blocks look like steady playback.
        head.timeSeconds = 1.0 + i * 0.01;
        f.tracker.process(head, 480, start + i * 10 * kMs);
    }
    // The block that stops playback. timeSeconds is not moved on, which is why 1.020 appears twice
    // in the trace.
    head.playing = false;
    head.looping = false;
    head.recording = true;
    // The extra half millisecond makes the age 9.5 ms, which must show as -9: the fraction is cut
    // off, not rounded.
    f.tracker.process(head, 480, start + 30 * kMs + kMs / 2);
    f.nowNs = start + 40 * kMs;
    f.conversation.timerTick();
    const auto lines = f.link.take();
    ASSERT_FALSE(lines.empty());
    // Only the first line is compared, since the same tick may send others, such as the session
    // rate.
    EXPECT_EQ(lines[0],
              R"({"type":"plugin_stop_trace","blocks":"-40/1.000/PL-/1.00/3600.000 )"
              R"(-30/1.010/PL-/1.00/3600.000 -20/1.020/PL-/1.00/3600.000 )"
              R"(-9/1.020/--R/1.00/3600.000"})");
    f.conversation.timerTick();  // once per stop
    for (const std::string& line : f.link.take()) {
        EXPECT_EQ(line.find("plugin_stop_trace"), std::string::npos);
    }
}

// An instance whose host gives no track name (LV2) announces a name of its own, kept in its
// saved state so that the session announces the same name when it is opened again.
TEST(LinkConversationName, InstancesWithoutAHostTrackNameAnnounceAKeptName) {
    struct Case {
        const char* what;
        std::string hostName;     // given before the first tick, if any
        std::string keptName;     // in the chunk loaded before the first tick, if any
        std::string otherLive;    // claimed by another live instance first, if any
        std::string announced;
        std::string saved;        // the name in the saved state afterwards
        int hostTold;
    };
    // The host is told only when the instance picks a name itself, because that alone changes the
    // saved state. A kept name already in use, as on a duplicated track, is given up for the next
    // free one, and a name from the host leaves the kept one untouched.
    const Case cases[] = {
        {"a fresh instance", "", "", "", "Quorvelle 1", "Quorvelle 1", 1},
        {"a fresh instance beside another", "", "", "Quorvelle 1", "Quorvelle 2", "Quorvelle 2", 1},
        {"a reopened session", "", "Quorvelle 7", "", "Quorvelle 7", "Quorvelle 7", 0},
        {"a renamed instance", "", "Dialogue stem", "", "Dialogue stem", "Dialogue stem", 0},
        {"a duplicated track", "", "Quorvelle 1", "Quorvelle 1", "Quorvelle 2", "Quorvelle 2", 1},
        {"a host that names the track", "Dialog", "", "", "Dialog", "", 0},
        {"a host that names a reopened one", "Dialog", "Quorvelle 7", "", "Dialog", "Quorvelle 7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the Fixture so that it is destroyed after it; an instance gives its name
        // back when it goes.
        InstanceNames names;
        if (!c.otherLive.empty()) names.claim(c.otherLive);
        Fixture f(&names);
        if (!c.keptName.empty()) {
            SessionData kept;
            kept.instanceName = c.keptName;
            const auto chunk = statechunk::write(kept);
            f.conversation.chunkLoaded(f.session.load(chunk.data(), chunk.size()));
        }
        if (!c.hostName.empty()) f.conversation.setTrackName(c.hostName);
        // The second tick must change nothing: an instance that picked another name or told the
        // host again would fail the checks below.
        f.conversation.timerTick();
        f.conversation.timerTick();
        EXPECT_EQ(f.link.track, c.announced);
        EXPECT_EQ(f.conversation.trackName(), c.announced);
        EXPECT_EQ(f.data().instanceName, c.saved);
        EXPECT_EQ(f.hostTold, c.hostTold);
    }
}

TEST(LinkConversationName, ANameIsFreedWhenItsInstanceGoesAndTheHostNameWins) {
    InstanceNames names;
    // Held by pointer so that this instance can be ended in the middle of the test.
    auto first = std::make_unique<Fixture>(&names);
    first->conversation.timerTick();
    Fixture second(&names);
    second.conversation.timerTick();
    EXPECT_EQ(second.link.track, "Quorvelle 2");
    // Frees "Quorvelle 1" while "Quorvelle 2" is still in use. The third instance therefore gets 1
    // and not 3, as the lowest free number is given out.
    first.reset();
    Fixture third(&names);
    third.conversation.timerTick();
    EXPECT_EQ(third.link.track, "Quorvelle 1");

    // A host that gives the track's name later replaces the instance's own name.
    third.conversation.setTrackName("Music");
    third.conversation.timerTick();
    EXPECT_EQ(third.link.track, "Music");

    // A chunk loaded later brings its name in place of the one given at the first tick.
    SessionData kept;
    kept.instanceName = "Quorvelle 9";
    const auto chunk = statechunk::write(kept);
    second.conversation.chunkLoaded(second.session.load(chunk.data(), chunk.size()));
    second.conversation.timerTick();
    EXPECT_EQ(second.link.track, "Quorvelle 9");
    // Claiming an empty name asks for a free numbered one. That 2 is returned and not 1 shows that
    // the third instance still holds its own name, although it announces "Music".
    EXPECT_EQ(names.claim(""), "Quorvelle 2");  // the name it had is free again
}

// The console renames an instance that named itself: the new name is announced, kept in the
// saved state and announced again when the session is opened again. Anything else changes
// nothing.
TEST(LinkConversationName, AnInstanceTakesTheNameTheConsoleGivesIt) {
    // One character over the limit, the shortest name that is too long.
    const std::string tooLong(LinkConversation::kMaxInstanceName + 1, 'a');
    struct Case {
        const char* what;
        std::string hostName;  // given before the first tick, if any
        // Has to equal the name the instance announces at that moment, "Quorvelle 1" after the
        // first tick; otherwise the message is meant for another track and is ignored.
        std::string track;     // the message's track
        std::string name;      // the message's name (already escaped for JSON)
        std::string announced;
        int hostTold;          // after the first tick's own
    };
    // Blanks around a name are trimmed and what is left must be visible. A joiner is accepted
    // inside an emoji sequence but not among blanks alone, while direction marks, line separators
    // and control characters refuse the whole name and are not stripped from it. Some rows use
    // JSON escapes and some raw UTF-8 bytes, since both spellings must meet the same check.
    const Case cases[] = {
        {"a new name", "", "Quorvelle 1", "Dialogue", "Dialogue", 1},
        {"blanks around it", "", "Quorvelle 1", "  Music stem ", "Music stem", 1},
        {"quotes and accents", "", "Quorvelle 1", "Dia \\\"A\\\" \u00e9", "Dia \"A\" \xC3\xA9", 1},
        {"another track's", "", "Quorvelle 2", "Dialogue", "Quorvelle 1", 0},
        {"a blank name", "", "Quorvelle 1", "   ", "Quorvelle 1", 0},
        {"a control character", "", "Quorvelle 1", "Dia\\nlogue", "Quorvelle 1", 0},
        {"a name too long", "", "Quorvelle 1", tooLong, "Quorvelle 1", 0},
        {"another live instance's name", "", "Quorvelle 1", "Taken", "Quorvelle 1", 0},
        {"a host that names the track", "Dialog", "Dialog", "Music", "Dialog", 0},
        // What a user could not see or read back as typed.
        {"a C1 next line", "", "Quorvelle 1", "Dia\\u0085logue", "Quorvelle 1", 0},
        {"a C1 control sequence introducer", "", "Quorvelle 1", "Dia\xC2\x9Blogue", "Quorvelle 1",
         0},
        {"a no-break space alone", "", "Quorvelle 1", "\\u00a0", "Quorvelle 1", 0},
        {"a zero width space alone", "", "Quorvelle 1", "\xE2\x80\x8B", "Quorvelle 1", 0},
        {"an ideographic space alone", "", "Quorvelle 1", "\\u3000", "Quorvelle 1", 0},
        {"blanks of every kind", "", "Quorvelle 1", " \\u00a0\\u2003\\u200d ", "Quorvelle 1", 0},
        {"a right-to-left override", "", "Quorvelle 1", "\\u202eeugolaiD", "Quorvelle 1", 0},
        {"a right-to-left mark", "", "Quorvelle 1", "Dialogue\xE2\x80\x8F", "Quorvelle 1", 0},
        {"a zero width space inside", "", "Quorvelle 1", "Dia\\u200blogue", "Quorvelle 1", 0},
        {"a line separator", "", "Quorvelle 1", "Dia\\u2028logue", "Quorvelle 1", 0},
        {"an escaped zero byte", "", "Quorvelle 1", "ab\\u0000cd", "Quorvelle 1", 0},
        // Any visible Unicode name is kept.
        {"Japanese", "", "Quorvelle 1", "\xE5\xAF\xBE\xE8\xA9\xB1", "\xE5\xAF\xBE\xE8\xA9\xB1", 1},
        {"an emoji joined sequence", "", "Quorvelle 1",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8E\xA4 Vox",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8E\xA4 Vox", 1},
        {"a no-break space between words", "", "Quorvelle 1", "Music\\u00a0stem",
         "Music\xC2\xA0stem", 1},
        {"Arabic written right to left", "", "Quorvelle 1", "\xD8\xAD\xD9\x88\xD8\xA7\xD8\xB1",
         "\xD8\xAD\xD9\x88\xD8\xA7\xD8\xB1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceNames names;
        // Claimed by nobody the test will end, so the name stays in use for the renamed and for
        // the reopened instance.
        names.claim("Taken");
        std::vector<uint8_t> saved;
        {
            // The block ends this instance before the next one is made. Were it still alive, its
            // name would be in use and the reopened session would have to take another.
            Fixture f(&names);
            if (!c.hostName.empty()) f.conversation.setTrackName(c.hostName);
            f.conversation.timerTick();
            // Naming itself in the first tick has already told the host once, so only what the
            // rename adds is counted.
            const int toldBefore = f.hostTold;
            f.receive(R"({"type":"rename_instance","track":")" + c.track + R"(","name":")" +
                      c.name + R"("})");
            f.conversation.timerTick();
            EXPECT_EQ(f.link.track, c.announced);
            EXPECT_EQ(f.hostTold - toldBefore, c.hostTold);
            // Saved while the instance is alive and kept outside the block, as the only thing the
            // reopened session gets from it.
            saved = f.session.save();
        }
        // Here the announced name came from the host and is not in the saved state, so a session
        // reopened without that host name would announce one of its own.
        if (!c.hostName.empty()) continue;
        // The session opened again: the same name, and "Taken" still refused to others.
        Fixture reopened(&names);
        reopened.conversation.chunkLoaded(reopened.session.load(saved.data(), saved.size()));
        reopened.conversation.timerTick();
        EXPECT_EQ(reopened.link.track, c.announced);
        EXPECT_EQ(reopened.data().instanceName, c.announced);
    }
}

}  // namespace
}  // namespace quorvelle
