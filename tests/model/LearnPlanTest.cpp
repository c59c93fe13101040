// The learn plan and its reel loop on virtual time: what is asked of Pro Tools, which runs are
// made, how cancels and failures end the loop, and the summary.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/model/ProToolsQueries.h"
#include "app/model/ProToolsReads.h"
#include "app/model/PtslClient.h"
#include "app/model/QtDescriptorWatcher.h"
#include "platform/accessibility/LinuxAccessibility.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "platform/accessibility/SimulatedElementTree.h"

#include "engine/base/MainExecutorAwait.h"
#include "engine/base/NumberText.h"
#include "tests/model/FollowFixture.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/model/TestReels.h"

namespace qv::test {
namespace {

using Instance = WaveformViewModel::PluginInstance;
using Summary = WaveformViewModel::LearnSummary;
using Outcome = WaveformViewModel::BounceOutcome;
using Kind = WaveformViewModel::BounceOutcome::Kind;

constexpr int64_t kRunNs = 10 * kNsPerSecond;

// Pro Tools as the plan reads it, answering at once; records what it was asked.
class FakeProToolsReads final : public LearnProToolsReads {
public:
    // Off unless a test sets it, so a two-band learn in these tests asks for the track types
    // rather than the inputs.
    bool trusted = false;
    bool grantable = true;
    std::map<std::string, TrackInput> inputs;
    std::vector<std::string> sources;
    std::map<std::string, std::string> types;
    // Kept in the order of the calls, so a test can pin both which questions were asked and where
    // the plan stopped asking.
    std::vector<std::string> calls;

    bool accessibilityTrusted() override { return trusted; }
    bool accessibilityGrantable() override { return grantable; }
    void readTrackInputs(std::vector<std::string> tracks, double budgetSeconds,
                         std::function<void(std::map<std::string, TrackInput>)> done) override {
        // The tracks are joined in the order received and the budget is appended, giving for
        // example "inputs A B within 6.0".
        std::string call = "inputs";
        for (const auto& track : tracks) call += " " + track;
        calls.push_back(call + " within " + numberText(budgetSeconds));
        // Answers before returning, and with the whole map whatever tracks were asked for. A test
        // makes a track unreadable by leaving it out of `inputs`.
        done(inputs);
    }
    void fetchExportMixSources(std::function<void(std::vector<std::string>)> done) override {
        calls.push_back("sources");
        done(sources);
    }
    void fetchTrackTypes(std::function<void(std::map<std::string, std::string>)> done) override {
        calls.push_back("types");
        done(types);
    }
};

class LearnPlan : public FollowFixture {
protected:
    FakeProToolsReads reads;
    // What the model reads Pro Tools through (the fake unless a test gives real reads).
    LearnProToolsReads* readsInUse = &reads;
    // What the grant watch reads through (none unless a test gives one).
    ax::Accessibility* accessibilityInUse = nullptr;
    // Each run takes kRunNs of virtual time and ends with the next scripted outcome (success
    // when none is left); `onRun` sees the run's number (from 1) as it starts.
    std::vector<std::string> runs;
    // Taken from the front as each run ends, across reels and across learns. An entry left unused
    // would therefore be handed to the next learn of the same test.
    std::deque<Outcome> outcomes;
    std::function<void(int)> onRun;

    void SetUp() override {
        // The base comes first because rebuild() uses its executor, store, scheduler and clock.
        FollowFixture::SetUp();
        rebuild();
    }

    // The model again, with the fake reads and the stand-in runs.
    void rebuild() {
        WaveformViewModel::Services services{main, *store, {}, {}};
        services.sessionWatch = &sessionWatch;
        services.scheduler = &scheduler;
        // readsInUse and accessibilityInUse are read here, so a test that changes either must call
        // rebuild() again before the model sees it.
        services.learnReads = readsInUse;
        services.accessibility = accessibilityInUse;
        services.makeCardOutput = [] { return std::make_unique<RecordingCardOutput>(); };
        // A simulated input on the fixture's clock, so no MIDI device of the machine is opened.
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            return std::make_unique<MMCListener>(std::move(callbacks),
                                                 std::make_unique<SimulatedMidiInput>(), clock);
        };
        // The new model is built before the assignment destroys the old one. Tests that must not
        // have both alive, or that replace something the old one points to, reset `model` first.
        model = std::make_unique<WaveformViewModel>(std::move(services));
        clock.runDue();
        WaveformViewModelTestAccess::setBounceRunStandIn(
            *model, [this](std::optional<WaveformViewModel::BandTrack> target,
                           std::vector<WaveformViewModel::BandBus> pairs, int index, int count,
                           WaveformViewModel::TimeSpan span) -> QCoro::Task<Outcome> {
                std::string run;
                // A target means one band bounced from its track, noted as "bounce b1=Dialog 0/1
                // 0.0-60.0" with a zero-based index. No target means one export covering the bus
                // pairs, noted as "export b1=Dialog Bus b2=FX 0.0-60.0".
                if (target) {
                    run = "bounce b" + std::to_string(target->band) + "=" + target->track + " " +
                          std::to_string(index) + "/" + std::to_string(count);
                } else {
                    run = "export";
                    for (const auto& pair : pairs)
                        run += " b" + std::to_string(pair.band) + "=" + pair.bus;
                }
                // Noted before the wait, so `runs` counts runs that started, including those that
                // go on to fail or be cancelled.
                runs.push_back(run + " " + numberText(span.start) + "-" + numberText(span.end));
                // Called after the run is noted and before its wait, so a cancel made here lands
                // while that run is in progress.
                if (onRun) onRun(int(runs.size()));
                co_await waitFor(main, kRunNs);
                Outcome outcome;
                // The outcome is picked when the run ends. A default Outcome counts as a success.
                if (!outcomes.empty()) {
                    outcome = outcomes.front();
                    outcomes.pop_front();
                }
                co_return outcome;
            });
    }
    // Instance ids count up from 10 as the list grows: {"A", "B"} gives 10 and 11. In the two-band
    // tests the first track goes to band 1 and the second to band 2.
    void announce(const std::vector<std::string>& tracks) {
        std::vector<Instance> instances;
        for (const std::string& track : tracks)
            instances.push_back(Instance{int32_t(instances.size()) + 10, track, 0});
        WaveformViewModelTestAccess::setPluginInstances(*model, instances);
    }
    // Runs the learn to its end.
    void learn(const std::vector<Reel>& reels) {
        // No span override, so each reel is learned over its full length.
        model->learnReels(reels, std::nullopt);
        // At most 100 virtual seconds, room for ten runs of 10 s where the longest learn here
        // makes four. The limit turns a learn that gets stuck into a failed assertion instead of
        // an endless loop.
        for (int i = 0; i < 100 && (model->learnStarting() || model->batchLearn()); ++i)
            clock.advance(kNsPerSecond);
        // Tells a learn that ended from a loop that ran out. An ASSERT leaves this helper only, so
        // the calling test goes on to its own checks.
        ASSERT_FALSE(model->learnStarting());
        ASSERT_FALSE(model->batchLearn());
    }
    std::vector<std::string> planLines() const {
        std::vector<std::string> lines;
        // Keeps the plan's own lines, in log order, so that other lines a learn writes do not
        // disturb the exact comparisons.
        for (const std::string& line : scrubLines())
            if (line.starts_with("LEARN plan") || line.starts_with("LEARN rapide"))
                lines.push_back(line);
        return lines;
    }
};

TEST_F(LearnPlan, OneTargetAsksNothingAndBouncesItOncePerReel) {
    announce({"Dialog"});
    // Access is granted on purpose: it shows that the reads are skipped because there is a single
    // target, not because they are impossible.
    reads.trusted = true;
    learn({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_TRUE(reads.calls.empty());
    EXPECT_EQ(runs, (std::vector<std::string>{"bounce b1=Dialog 0/1 0.0-60.0",
                                              "bounce b1=Dialog 0/1 100.0-130.0"}));
    EXPECT_EQ(planLines(), std::vector<std::string>{"LEARN plan : instances=1 axTrusted=true "
                                                    "fastPlan=non hintAX=false cibles=b1=Dialog"});
    EXPECT_FALSE(model->learnSlowDualNoAX());
    // Two runs of 10 s with no analysis seconds added, so the whole 20 s is counted as bounce.
    EXPECT_EQ(model->learnSummary(), (Summary{2, 2, "Learned in 20 s (bounce 20 s, analysis 0 s)"}));
    // The reel fraction exists during a learn and is empty again at its end. The faster duration
    // concerns two-band learns, so it is empty here too.
    EXPECT_FALSE(model->learnReelFraction());
    EXPECT_FALSE(model->learnProjectedFastSeconds());
}

// With access, the plan reads both inputs, then asks for the mix sources only if the inputs are
// two different buses on aux tracks; the fast export needs both names listed. Without access it
// asks for the track types, and raises the hint unless one is known to be audio.
TEST_F(LearnPlan, TwoBandPlans) {
    // The first field is the bus name that ends up in the export run, the second the kind of track
    // it was read from.
    const TrackInput dialogBus{"Dialog Bus", "Aux Input"};
    const TrackInput fxBus{"FX", "Aux Input"};
    struct Case {
        const char* name;
        bool trusted;
        std::map<std::string, TrackInput> inputs;
        std::vector<std::string> sources;
        std::map<std::string, std::string> types;
        std::vector<std::string> calls;
        bool fast;
        bool hint;
    };
    const std::string read = "inputs A B within 6.0";
    // The list order does not matter: "FX" before "Dialog Bus" still gives the fast plan. Case
    // does, since "fx" does not satisfy "FX". Rows whose calls hold the input read alone show that
    // the plan gives up before asking for the sources. Empty types count as unknown and still
    // raise the hint, while a single "TType_Audio" withholds it.
    const Case cases[] = {
        {"two listed buses", true, {{"A", dialogBus}, {"B", fxBus}}, {"FX", "Dialog Bus"}, {},
         {read, "sources"}, true, false},
        {"an audio track", true, {{"A", {"Dialog Bus", "Audio Track"}}, {"B", fxBus}},
         {"Dialog Bus", "FX"}, {}, {read}, false, false},
        {"a track not read", true, {{"A", dialogBus}}, {"Dialog Bus", "FX"}, {}, {read}, false,
         false},
        {"the same bus", true, {{"A", dialogBus}, {"B", dialogBus}}, {"Dialog Bus"}, {}, {read},
         false, false},
        {"no input", true, {{"A", dialogBus}, {"B", {"no input", "Aux Input"}}}, {"Dialog Bus"},
         {}, {read}, false, false},
        {"an unlisted bus", true, {{"A", dialogBus}, {"B", fxBus}}, {"Dialog Bus", "fx"}, {},
         {read, "sources"}, false, false},
        {"untrusted, no audio track", false, {}, {}, {{"A", "TType_Aux"}, {"B", "TType_Aux"}},
         {"types"}, false, true},
        {"untrusted, one audio track", false, {}, {}, {{"A", "TType_Aux"}, {"B", "TType_Audio"}},
         {"types"}, false, false},
        {"untrusted, types unknown", false, {}, {}, {}, {"types"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One model serves all the rows, so the log, the runs and the calls are emptied for each;
        // otherwise a row would be compared with the lines of those before it.
        ScrubDiagLog::clear();
        runs.clear();
        reads.calls.clear();
        reads.trusted = c.trusted;
        reads.inputs = c.inputs;
        reads.sources = c.sources;
        reads.types = c.types;
        announce({"A", "B"});
        learn({makeReel(0, 60), makeReel(100, 30)});
        EXPECT_EQ(reads.calls, c.calls);
        // The fast plan makes one run per reel for both bands. The slow one makes two, finishing
        // both bands of a reel before the next, with the index starting again at 0/2 for each
        // reel.
        if (c.fast)
            EXPECT_EQ(runs, (std::vector<std::string>{"export b1=Dialog Bus b2=FX 0.0-60.0",
                                                      "export b1=Dialog Bus b2=FX 100.0-130.0"}));
        else
            EXPECT_EQ(runs, (std::vector<std::string>{
                                "bounce b1=A 0/2 0.0-60.0", "bounce b2=B 1/2 0.0-60.0",
                                "bounce b1=A 0/2 100.0-130.0", "bounce b2=B 1/2 100.0-130.0"}));
        std::vector<std::string> expected;
        // The fast plan logs its bus pairs before the common plan line, and the comparison holds
        // that order.
        if (c.fast) expected.push_back("LEARN rapide : b1=Dialog Bus b2=FX");
        expected.push_back(std::string("LEARN plan : instances=2 axTrusted=") +
                           (c.trusted ? "true" : "false") +
                           " fastPlan=" + (c.fast ? "OUI" : "non") +
                           " hintAX=" + (c.hint ? "true" : "false") + " cibles=b1=A b2=B");
        EXPECT_EQ(planLines(), expected);
        EXPECT_EQ(model->learnSlowDualNoAX(), c.hint);
        ASSERT_TRUE(model->learnSummary());
        // Counts reels, not runs: the slow plan makes four runs here and still reports 2.
        EXPECT_EQ(model->learnSummary()->done, 2);
    }
}

TEST_F(LearnPlan, NoHintWhereAccessCanNeverBeGranted) {
    reads.grantable = false;
    // The same types raise the hint in TwoBandPlans, so its absence here comes from `grantable`
    // alone.
    reads.types = {{"A", "TType_Aux"}, {"B", "TType_Aux"}};
    announce({"A", "B"});
    learn({makeReel(0, 60)});
    // With nothing to gain from the answer, not even the track types are asked for.
    EXPECT_TRUE(reads.calls.empty());
    EXPECT_FALSE(model->learnSlowDualNoAX());
    EXPECT_EQ(planLines(), (std::vector<std::string>{"LEARN plan : instances=2 axTrusted=false "
                                                     "fastPlan=non hintAX=false cibles=b1=A b2=B"}));
}

TEST_F(LearnPlan, AMissedFastRoadProjectsTheFasterDurationOnlyForACompleteLearn) {
    // Access is off and the types are unknown, which raises the hint and with it the projected
    // duration.
    announce({"A", "B"});
    // Added once per run, hence twice for a reel with two bands.
    onRun = [&](int) { WaveformViewModelTestAccess::addAnalysisSeconds(*model, 2.0); };
    learn({makeReel(0, 60)});
    // Two runs of 10 s, 4 s of which analysis: bounce 16 s.
    EXPECT_TRUE(model->learnSlowDualNoAX());
    EXPECT_EQ(model->learnSummary(), (Summary{1, 1, "Learned in 20 s (bounce 16 s, analysis 4 s)"}));
    // The projection keeps the analysis whole and takes three quarters of the bounce: 0.75 x 16 +
    // 4 = 16 s, against the 20 s measured. These values are exact in binary, so plain equality
    // holds.
    EXPECT_EQ(model->learnProjectedFastSeconds(), 0.75 * 16 + 4);

    // The analysis measured longer than the learn: the bounce figure is 0, never negative.
    onRun = [&](int) { WaveformViewModelTestAccess::addAnalysisSeconds(*model, 30.0); };
    learn({makeReel(0, 60)});
    // Two runs add 60 s of analysis to a learn of 20 s. The text says 1 min 00 s, not 1 min 04 s,
    // so the 4 s of the learn before were not carried over.
    EXPECT_EQ(model->learnSummary(),
              (Summary{1, 1, "Learned in 20 s (bounce 0 s, analysis 1 min 00 s)"}));

    // Band 1 succeeds, then band 2 fails on the same reel.
    outcomes = {Outcome{}, Outcome{Kind::failed, "Band 2 failed"}};
    learn({makeReel(0, 60)});
    // A reel counts as done once both of its bands have succeeded, so half a reel gives 0 of 1.
    // The failure's text becomes the reason.
    EXPECT_EQ(model->learnSummary(), (Summary{0, 1, "Band 2 failed"}));
    // The plan missed the fast road again, but an incomplete learn has no full duration to project
    // from.
    EXPECT_FALSE(model->learnProjectedFastSeconds());
}

TEST_F(LearnPlan, FailureStopsTheLoopAndCancelStopsItWithoutAReason) {
    announce({"A", "B"});
    // The failure falls on the second band of the first reel, so the runs stop at two of the four
    // and no reel is done.
    outcomes = {Outcome{}, Outcome{Kind::failed, "No audio detected"}};
    learn({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(model->learnSummary(), (Summary{0, 2, "No audio detected"}));

    runs.clear();
    // The first reel takes the two successes and the second reel's first band is cancelled. That
    // makes three runs, one reel done out of two, and an empty reason since a cancel is not an
    // error.
    outcomes = {Outcome{}, Outcome{}, Outcome{Kind::cancelled, ""}};
    learn({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(model->learnSummary(), (Summary{1, 2, ""}));
}

TEST_F(LearnPlan, CancelBatchLearnFinishesTheReelInProgress) {
    announce({"A"});
    const std::vector<Reel> reels{makeReel(0, 10), makeReel(20, 10), makeReel(40, 10)};
    onRun = [&](int run) {
        // Asked for while the second run is waiting. That run still ends as a success and its reel
        // counts, giving 2 of 3; the third reel is not started.
        if (run == 2) model->cancelBatchLearn();
    };
    learn(reels);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(model->learnSummary(), (Summary{2, 3, ""}));

    // During the last reel: the learn completes.
    runs.clear();
    // The number is the size of `runs`, which is why the list was emptied: left at two entries,
    // the first reel of this learn would be run 3 and the cancel would come too early.
    onRun = [&](int run) {
        if (run == 3) model->cancelBatchLearn();
    };
    learn(reels);
    EXPECT_EQ(runs.size(), 3u);
    ASSERT_TRUE(model->learnSummary());
    EXPECT_EQ(model->learnSummary()->done, 3);
    // All three reels are in, so the late cancel leaves the ordinary success text: 3 x 10 s.
    EXPECT_TRUE(model->learnSummary()->reason.starts_with("Learned in 30 s"));
}

TEST_F(LearnPlan, APlugInCancelHeardBetweenRunsStopsBeforeTheNextRun) {
    announce({"A"});
    // No client runs (the run is analysing): the cancel only sets the flag.
    onRun = [&](int run) {
        if (run == 1) model->cancelOfflineLearn();
    };
    learn({makeReel(0, 10), makeReel(20, 10)});
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(model->learnSummary(), (Summary{1, 2, ""}));

    // A cancel heard before a learn does not stop the next one.
    onRun = nullptr;
    runs.clear();
    // No learn is running, so the flag would stay set if starting a learn did not clear it.
    model->cancelOfflineLearn();
    learn({makeReel(0, 10)});
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(model->learnSummary()->done, 1);
}

TEST_F(LearnPlan, ACompleteLearnCanEndWithoutASummary) {
    announce({"A"});
    model->setSkipLearnSuccessConfirmation(true);
    learn({makeReel(0, 10)});
    // With the confirmation skipped, a success leaves no summary at all, while the learn's
    // progress state is still cleared.
    EXPECT_FALSE(model->learnSummary());
    EXPECT_FALSE(model->learnReelFraction());

    // The setting concerns successes: a failure is still shown with its reason.
    outcomes = {Outcome{Kind::failed, "Nope"}};
    learn({makeReel(0, 10)});
    EXPECT_EQ(model->learnSummary(), (Summary{0, 1, "Nope"}));
}

// ---- Learning the Pro Tools selection ------------------------------------------------------

// The selection comes from the stand-in client, run for real; the learn it starts runs on
// virtual time as above.
class LearnSelection : public LearnPlan {
protected:
    // Holds the session and pid files. It is declared before the two paths because their
    // initialisers use it.
    test::TempHome work;
    std::string sessionPath = work.path() + "/session.json";
    std::string pidPath = work.path() + "/pids.txt";

    void SetUp() override {
        LearnPlan::SetUp();
        test::ensureQtApplication();
        // The client is looked for in the build's output folder. The second folder is not created
        // by these tests, so an installed client cannot be picked up in its place.
        ptsl::setSearchFolders(ptsl::SearchFolders{QV_APP_OUTPUT_DIR, work.path() + "/none"});
        announce({"Dialog"});
    }
    // The environment variable and the search folders belong to the whole process. Left as they
    // are, they would reach the tests that run afterwards.
    void TearDown() override {
        ::unsetenv("QUORVELLE_PTSL_SESSION");
        ptsl::setSearchFolders(std::nullopt);
        LearnPlan::TearDown();
    }

    // A session whose selection answer is `selection` (a JSON object, or "null"); every run of
    // the client notes its pid.
    void useSelection(const std::string& selection, const std::string& faultMode = "none") {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a client can read it. Opening it also empties it, so each call replaces the
        // previous session.
        std::ofstream(sessionPath) << R"({"open":true,"timeline":{"selection":)" << selection
                                   << R"(},"fault":{"mode":")" << faultMode << R"(","pidFile":")"
                                   << pidPath << R"("}})";
        ::setenv("QUORVELLE_PTSL_SESSION", sessionPath.c_str(), 1);
    }
    int clientRuns() const {
        // Before the first run there is no file; reading then fails at once and the count is 0.
        std::ifstream in(pidPath);
        int runs = 0;
        for (std::string line; std::getline(in, line);) runs += line.empty() ? 0 : 1;
        return runs;
    }
    // Lets the query answer (real time) and the learn it starts run (virtual time).
    void settle() {
        using namespace std::chrono_literals;
        // Up to 3000 x 5 ms, about 15 s of real time, for the client process to answer. runDue()
        // delivers what has arrived without moving the virtual clock, so the runs do not advance
        // during this wait.
        for (int i = 0; i < 3000 && model->learnStarting(); ++i) {
            std::this_thread::sleep_for(5ms);
            clock.runDue();
        }
        ASSERT_FALSE(model->learnStarting());
        // A refused request has no batch by now and skips this loop; an accepted one gets up to
        // 100 virtual seconds.
        for (int i = 0; i < 100 && model->batchLearn(); ++i) clock.advance(kNsPerSecond);
    }
    // Builds the selection object for useSelection(): span(1, 2) stands for a selection from 1 to
    // 2 seconds.
    static std::string span(double start, double end) {
        return R"({"startSeconds":)" + numberText(start) + R"(,"endSeconds":)" +
               numberText(end) + "}";
    }
};

TEST_F(LearnSelection, TheSelectionIsLearnedIntoTheReelThatHoldsIt) {
    struct Case {
        const char* name;
        std::vector<Reel> reels;
        std::string selection;
        std::vector<std::string> runs;
        // Empty when the selection is expected to be learned.
        std::string refusal;
    };
    // makeReel takes a start and a length, so the first reel covers 10 to 30. A selection from
    // 9.995 overhangs it by 5 ms and is cut to 10.0. In the second row 9.995 to 10.005 touches
    // both reels by 5 ms, and the first is taken, cut at its end. From 5 to 15 it lies 5 s in each
    // reel, too much to cut, and is refused.
    const std::vector<Case> cases{
        {"clamped into the reel", {makeReel(10, 20)}, span(9.995, 20),
         {"bounce b1=Dialog 0/1 10.0-20.0"}, ""},
        {"first of two reels", {makeReel(0, 10), makeReel(10, 10)}, span(9.995, 10.005),
         {"bounce b1=Dialog 0/1 9.995-10.0"}, ""},
        {"across two reels", {makeReel(0, 10), makeReel(10, 20)}, span(5, 15), {},
         acrossReelsRefusal()},
        {"no reel", {}, span(5, 15), {}, kNoReelRefusal},
        {"no selection", {makeReel(0, 60)}, "null", {}, noSelectionRefusal()},
        {"empty selection", {makeReel(0, 60)}, span(5, 5), {}, noSelectionRefusal()},
    };
    for (const Case& c : cases) {
        runs.clear();
        // The last two rows expect the same refusal, so a summary left from one would let the next
        // pass without doing anything.
        model->dismissLearnSummary();
        // learnSelection() takes no reels; it looks for the selection in the list set here.
        model->setReels(c.reels);
        useSelection(c.selection);
        model->learnSelection();
        // Set within the call, while the query is still out. This holds for the refused rows too,
        // since their refusal comes after the answer.
        EXPECT_TRUE(model->learnStarting()) << c.name;
        settle();
        EXPECT_EQ(runs, c.runs) << c.name;
        if (c.refusal.empty()) {
            ASSERT_TRUE(model->learnSummary()) << c.name;
            EXPECT_EQ(model->learnSummary()->done, 1) << c.name;
        } else {
            EXPECT_EQ(model->learnSummary(), (Summary{0, 1, c.refusal})) << c.name;
        }
    }
}

TEST_F(LearnSelection, TwoQuickCallsStartOneQuery) {
    model->setReels({makeReel(0, 60)});
    useSelection(span(1, 2));
    model->learnSelection();
    // Comes while the first query is unanswered and is dropped.
    model->learnSelection();
    settle();
    // Each start of the client leaves a line with its pid, so this counts processes rather than
    // requests.
    EXPECT_EQ(clientRuns(), 1);
    EXPECT_EQ(runs, (std::vector<std::string>{"bounce b1=Dialog 0/1 1.0-2.0"}));
}

TEST_F(LearnSelection, AMissingClientIsRefusedWithoutAQuery) {
    // Neither folder exists, so there is no client to find.
    ptsl::setSearchFolders(ptsl::SearchFolders{work.path() + "/none", work.path() + "/none"});
    model->setReels({makeReel(0, 60)});
    model->learnSelection();
    // The refusal is made within the call, which is why this test does not call settle().
    EXPECT_FALSE(model->learnStarting());
    EXPECT_EQ(model->learnSummary(), (Summary{0, 1, kMissingClientRefusal}));
    // Pins the words the user reads; the check above compares the constant with itself and would
    // accept a changed text.
    EXPECT_EQ(kMissingClientRefusal,
              std::string("A component is missing on this computer. Run the Quorvelle Pro "
                          "installer again."));
}

TEST_F(LearnSelection, AHungClientEndsAtTheLimitAndLearnsCanStartAgain) {
    ProcessLimits shortLimit = ProToolsQueries::defaultLimits();
    // Only the deadline is changed, to 300 ms; the other limits keep their defaults. The wait in
    // settle() is far longer, so it is the query's own limit that ends it.
    shortLimit.deadlineNs = 300 * kNsPerMs;
    WaveformViewModelTestAccess::setPtslQueryLimits(*model, shortLimit);
    model->setReels({makeReel(0, 60)});
    // This mode makes the client run on without finishing.
    useSelection(span(1, 2), "endless");
    model->learnSelection();
    EXPECT_TRUE(model->learnStarting());
    settle();
    // A query that ends without an answer is treated as having no selection, so it gives that
    // refusal.
    EXPECT_EQ(model->learnSummary(), (Summary{0, 1, noSelectionRefusal()}));

    // The client's own start-up may take longer than the short limit on a loaded machine.
    WaveformViewModelTestAccess::setPtslQueryLimits(*model, ProToolsQueries::defaultLimits());
    // Rewrites the session without the fault, so the next query can finish.
    useSelection(span(1, 2));
    model->learnSelection();
    settle();
    // The query that ran out made no run, so the list holds the second request's run alone.
    EXPECT_EQ(runs, (std::vector<std::string>{"bounce b1=Dialog 0/1 1.0-2.0"}));
}

// The real reads: Pro Tools' windows in the simulated accessibility layer (or the Linux one),
// the mix sources and track types from the stand-in client.
class LearnWithProTools : public LearnSelection {
protected:
    ax::SimulatedAccessibility simulated;
    // Declared after `simulated`, which it points to, so it is destroyed before it.
    std::unique_ptr<ProToolsReads> proTools;

    void SetUp() override {
        LearnSelection::SetUp();
        useProToolsReads(simulated);
    }
    void useProToolsReads(ax::Accessibility& layer) {
        // The old model holds a pointer to the reads replaced on the next line, so it has to go
        // first. The pointer is then updated before rebuild(), which passes it on, and the tracks
        // are announced again because a new model knows none.
        model.reset();
        proTools = std::make_unique<ProToolsReads>(&layer, ProToolsQueries::defaultLimits());
        readsInUse = proTools.get();
        rebuild();
        announce({"A", "B"});
    }
    // Pro Tools running, its Edit window showing both tracks on buses.
    void showBuses() {
        // The number is the process id, and the element tree below must be loaded for the same
        // one.
        simulated.launch(std::string(ax::kProToolsBundleIdentifier), 20);
        // One track as the Edit window shows it: a group titled like "A - Aux Track" holding a
        // pop-up button whose value is the bus. The description is split over two literals that
        // join as "Audio Input Path selector".
        const auto row = [](const std::string& title, const std::string& bus) {
            return R"({"role":"AXGroup","title":")" + title +
                   R"(","children":[{"role":"AXPopUpButton","description":"Audio Input Path )"
                   R"(selector","value":")" + bus + R"("}]})";
        };
        // Checked so that a tree that cannot be loaded is reported here, rather than as a slow
        // plan that nobody expected.
        ASSERT_TRUE(ax::loadElementTree(
            simulated, 20,
            R"([{"role":"AXWindow","subrole":"AXStandardWindow","title":"Edit: R","children":[)" +
                row("A - Aux Track", "Dialog Bus") + "," + row("B - Aux Track", "FX Bus") +
                "]}]"));
    }
    void useSession(const std::string& json) {
        // Writes the whole session as the test gives it, where useSelection() fills in the
        // selection alone.
        std::ofstream(sessionPath) << json;
        ::setenv("QUORVELLE_PTSL_SESSION", sessionPath.c_str(), 1);
    }
    // The reads run on threads of their own (real time), the runs on virtual time.
    void learnToTheEnd(const std::vector<Reel>& reels) {
        using namespace std::chrono_literals;
        model->learnReels(reels, std::nullopt);
        // Each turn gives 5 ms of real time to the reads and 100 ms of virtual time to the runs. A
        // run of 10 s thus takes 100 turns, and the limit is about 15 s real or 300 s virtual.
        for (int i = 0; i < 3000 && (model->learnStarting() || model->batchLearn()); ++i) {
            std::this_thread::sleep_for(5ms);
            clock.advance(100 * kNsPerMs);
        }
        ASSERT_FALSE(model->learnStarting());
        ASSERT_FALSE(model->batchLearn());
    }
};

TEST_F(LearnWithProTools, TrustedWithTwoListedBusesTheBusExportRunsOncePerReel) {
    // The simulated layer is not told to trust the application: it starts out trusted, as the plan
    // line below confirms.
    showBuses();
    // The buses are listed in the opposite order to the bands, so they have to be matched by name.
    useSession(R"({"open":true,"buses":[{"name":"FX Bus"},{"name":"Dialog Bus"}]})");
    learnToTheEnd({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_EQ(runs, (std::vector<std::string>{"export b1=Dialog Bus b2=FX Bus 0.0-60.0",
                                              "export b1=Dialog Bus b2=FX Bus 100.0-130.0"}));
    EXPECT_EQ(planLines(),
              (std::vector<std::string>{"LEARN rapide : b1=Dialog Bus b2=FX Bus",
                                        "LEARN plan : instances=2 axTrusted=true fastPlan=OUI "
                                        "hintAX=false cibles=b1=A b2=B"}));
}

TEST_F(LearnWithProTools, UntrustedTwoBusesRaiseTheHintOnlyWhereAccessCanBeGranted) {
    showBuses();
    // The window still shows both buses, but without access they cannot be read, so the plan falls
    // back on the track types from the session.
    simulated.setTrusted(false);
    useSession(R"({"open":true,"tracks":[{"name":"A","type":"TType_Aux"},
                  {"name":"B","type":"TType_Aux"}]})");
    learnToTheEnd({makeReel(0, 60)});
    // One bounce per band for the single reel.
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_TRUE(model->learnSlowDualNoAX());

    // The Linux layer: never trusted, and nothing can change that.
    QtDescriptorWatcher watcher;
    // The layer depends on the watcher, which is therefore declared first. The function given
    // reports process id 0.
    ax::LinuxAccessibility linuxLayer(watcher, [] { return pid_t{0}; });
    useProToolsReads(linuxLayer);
    runs.clear();
    learnToTheEnd({makeReel(0, 60)});
    EXPECT_EQ(runs.size(), 2u);
    // Same session, same two aux tracks and same two runs as above; what differs is that this
    // layer reports access as something that cannot be granted.
    EXPECT_FALSE(model->learnSlowDualNoAX());
    // The layer and the watcher are locals of this test, so the model is dropped while they still
    // exist.
    model.reset();
}

// ---- Accessibility access ------------------------------------------------------------------

class GrantWatch : public LearnPlan {
protected:
    ax::SimulatedAccessibility simulated;
    int lowerMaskRequests = 0;
    // Time between two checks of the watch. The first check comes one interval after the request,
    // not at once.
    static constexpr int64_t kCheckNs = 700 * kNsPerMs;

    // The layer is set before the rebuild that passes it on. The mask signal is connected to this
    // model only, so a test that rebuilds again loses the count. A summary is put up because the
    // watch lasts only while one is shown.
    void SetUp() override {
        LearnPlan::SetUp();
        accessibilityInUse = &simulated;
        model.reset();
        rebuild();
        QObject::connect(model.get(), &WaveformViewModel::lowerLearnMaskRequested,
                         [this] { ++lowerMaskRequests; });
        simulated.setTrusted(false);
        WaveformViewModelTestAccess::setLearnSummary(*model, Summary{1, 1, "Learned in 20 s"});
    }
    // Checks made so far: each asks the trust without a prompt twice while untrusted (can read?
    // then granted?), once when it ends with a grant.
    int quietTrustChecks() const {
        int count = 0;
        // The request's own prompt is left out, so the count reflects the watch alone.
        for (ax::TrustPrompt prompt : simulated.trustChecks())
            count += prompt == ax::TrustPrompt::none ? 1 : 0;
        return count;
    }
    std::vector<std::string> grantLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : scrubLines())
            if (line.starts_with("ACCESSIBILITÉ")) lines.push_back(line);
        return lines;
    }
};

TEST_F(GrantWatch, TheFirstRequestPromptsOnceLaterOnesOpenTheSettings) {
    model->requestAccessibilityAccess();
    EXPECT_EQ(lowerMaskRequests, 1);
    // The first prompt is remembered in the stored settings, which is how the next request knows
    // to open the system settings instead.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("axPromptShown")));
    // The clock has not moved, so the watch has made no check yet and the prompt is the single
    // entry.
    EXPECT_EQ(simulated.trustChecks(), std::vector<ax::TrustPrompt>{ax::TrustPrompt::show});
    EXPECT_EQ(simulated.settingsOpenings(), 0);

    model->requestAccessibilityAccess();
    EXPECT_EQ(lowerMaskRequests, 2);
    EXPECT_EQ(simulated.trustChecks(), std::vector<ax::TrustPrompt>{ax::TrustPrompt::show});
    EXPECT_EQ(simulated.settingsOpenings(), 1);
}

TEST_F(GrantWatch, WhatTheCheckAfterTheGrantSees) {
    struct Case {
        const char* name;
        std::function<void(ax::SimulatedAccessibility&)> grant;
        bool justGranted;
        bool needsRelaunch;
    };
    // Trust alone is not enough: the check also tries to read Pro Tools' windows. When that read
    // reports the interface as disabled, the access is ticked but has no effect and a relaunch is
    // needed. With Pro Tools not running there is nothing to read, and the grant is accepted.
    const std::vector<Case> cases{
        {"granted and readable",
         [](ax::SimulatedAccessibility& ax) {
             ax.launch(std::string(ax::kProToolsBundleIdentifier), 20);
             ax.setWindows(20, {"Edit: R"});
             ax.setTrusted(true);
         },
         true, false},
        {"granted, Pro Tools not running", [](ax::SimulatedAccessibility& ax) { ax.setTrusted(true); },
         true, false},
        {"granted but inert",
         [](ax::SimulatedAccessibility& ax) {
             ax.setAttributeError(ax.launch(std::string(ax::kProToolsBundleIdentifier), 20),
                                  std::string(ax::kWindowsAttribute),
                                  ax::ReadError::apiDisabled);
             ax.setTrusted(true);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax::SimulatedAccessibility fresh;
        // Each row gets its own layer, so the trust checks of one row do not add to another's. The
        // model is rebuilt on it, and a new model has no summary, hence the one set below.
        accessibilityInUse = &fresh;
        model.reset();
        rebuild();
        ScrubDiagLog::clear();
        fresh.setTrusted(false);
        WaveformViewModelTestAccess::setLearnSummary(*model, Summary{1, 1, "done"});
        model->requestAccessibilityAccess();
        // Three checks without a grant, so neither flag may be up. The grant then falls between
        // two checks and the next one finds it.
        clock.advance(3 * kCheckNs);
        EXPECT_FALSE(model->axAccessJustGranted());
        EXPECT_FALSE(model->axGrantedNeedsRelaunch());
        c.grant(fresh);
        clock.advance(kCheckNs);
        EXPECT_EQ(model->axAccessJustGranted(), c.justGranted);
        EXPECT_EQ(model->axGrantedNeedsRelaunch(), c.needsRelaunch);
        EXPECT_EQ(grantLines(),
                  std::vector<std::string>{
                      c.justGranted
                          ? "ACCESSIBILITÉ accordée en direct, confirmée par une lecture réelle"
                          : "ACCESSIBILITÉ cochée mais inerte : relance nécessaire"});
        // The watch has ended: nothing more is checked.
        const size_t checks = fresh.trustChecks().size();
        // Ten intervals without a single further question show that the watch stopped, rather than
        // repeating the same result.
        clock.advance(10 * kCheckNs);
        EXPECT_EQ(fresh.trustChecks().size(), checks);
        // The two flags go with the summary they are shown in.
        model->dismissLearnSummary();
        EXPECT_FALSE(model->axAccessJustGranted());
        EXPECT_FALSE(model->axGrantedNeedsRelaunch());
        // The layer ends with this turn of the loop, so the model pointing to it is destroyed
        // first.
        model.reset();
    }
}

TEST_F(GrantWatch, ADismissalMidSleepEndsTheWatch) {
    model->requestAccessibilityAccess();
    // One check at 700 ms, then 300 ms into the wait for the second.
    clock.advance(kCheckNs + 300 * kNsPerMs);
    EXPECT_EQ(quietTrustChecks(), 2);
    model->dismissLearnSummary();
    // A summary shown again does not revive the cancelled watch.
    WaveformViewModelTestAccess::setLearnSummary(*model, Summary{1, 1, "done"});
    // Access is now there to be found, so a watch that was still alive would raise the flag and
    // add to the count.
    simulated.setTrusted(true);
    clock.advance(5 * kCheckNs);
    EXPECT_EQ(quietTrustChecks(), 2);
    EXPECT_FALSE(model->axAccessJustGranted());
}

TEST_F(GrantWatch, TheWatchEndsWhenTheSummaryGoes) {
    model->requestAccessibilityAccess();
    clock.advance(kCheckNs);
    // Removed without a dismissal, so nothing cancels the watch: it has to notice for itself on
    // waking, and it ends before asking about trust.
    WaveformViewModelTestAccess::setLearnSummary(*model, std::nullopt);
    simulated.setTrusted(true);
    clock.advance(5 * kCheckNs);
    EXPECT_EQ(quietTrustChecks(), 2);
    EXPECT_FALSE(model->axAccessJustGranted());
}

TEST_F(GrantWatch, TwoQuickRequestsRunOneWatch) {
    model->requestAccessibilityAccess();
    // The second request arrives during the first wait.
    clock.advance(300 * kNsPerMs);
    model->requestAccessibilityAccess();
    clock.advance(kCheckNs);
    // At 1000 ms a single watch has made one check, which is two questions. Two watches, waking at
    // 700 and 1000 ms, would have asked four times.
    EXPECT_EQ(quietTrustChecks(), 2);
    clock.advance(kCheckNs);
    EXPECT_EQ(quietTrustChecks(), 4);
}

TEST_F(GrantWatch, TwoHundredSixtyChecksWithoutAGrantThenAFreshWatch) {
    model->requestAccessibilityAccess();
    // The watch gives up after 260 checks, 182 s of virtual time, having asked 520 times.
    clock.advance(260 * kCheckNs);
    EXPECT_EQ(quietTrustChecks(), 2 * 260);
    simulated.setTrusted(true);
    clock.advance(10 * kCheckNs);
    // The grant came after the watch had ended, so it goes unnoticed until a new request starts
    // another.
    EXPECT_EQ(quietTrustChecks(), 2 * 260);
    EXPECT_FALSE(model->axAccessJustGranted());

    model->requestAccessibilityAccess();
    clock.advance(kCheckNs);
    EXPECT_TRUE(model->axAccessJustGranted());
}

TEST_F(GrantWatch, TheRelaunchCarriesItsLabel) {
    std::vector<std::string> labels;
    // Made before the test sets its hook, so it leaves no label; the single entry expected below
    // comes from the second call.
    model->relaunchForAccessibility();
    model->relaunchApplication = [&](const std::string& label) { labels.push_back(label); };
    model->relaunchForAccessibility();
    EXPECT_EQ(labels, std::vector<std::string>{"accessibilité accordée"});
}

TEST_F(GrantWatch, TheSuppressedPromotionPersists) {
    model->setAxPromoSuppressed(true);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("axPromoSuppressed")));
    // The model is destroyed and built again, so the value read back can only come from the stored
    // settings.
    model.reset();
    rebuild();
    EXPECT_TRUE(model->axPromoSuppressed());
}

}  // namespace
}  // namespace qv::test
