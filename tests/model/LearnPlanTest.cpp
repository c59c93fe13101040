// The learn plan and its reel loop on virtual time: what is asked of Pro Tools, which runs are
// made, how cancels and failures end the loop, and the summary.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/base/MainExecutorAwait.h"
#include "engine/base/NumberText.h"
#include "tests/model/FollowFixture.h"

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
    bool trusted = false;
    std::map<std::string, TrackInput> inputs;
    std::vector<std::string> sources;
    std::map<std::string, std::string> types;
    std::vector<std::string> calls;

    bool accessibilityTrusted() override { return trusted; }
    void readTrackInputs(std::vector<std::string> tracks, double budgetSeconds,
                         std::function<void(std::map<std::string, TrackInput>)> done) override {
        std::string call = "inputs";
        for (const auto& track : tracks) call += " " + track;
        calls.push_back(call + " within " + numberText(budgetSeconds));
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

Reel makeReel(double start, double duration) {
    Reel reel;
    reel.id = Uuid::random();
    reel.startSeconds = start;
    reel.videoInfo.durationSeconds = duration;
    return reel;
}

class LearnPlan : public FollowFixture {
protected:
    FakeProToolsReads reads;
    // Each run takes kRunNs of virtual time and ends with the next scripted outcome (success
    // when none is left); `onRun` sees the run's number (from 1) as it starts.
    std::vector<std::string> runs;
    std::deque<Outcome> outcomes;
    std::function<void(int)> onRun;

    void SetUp() override {
        FollowFixture::SetUp();
        rebuild();
    }

    // The model again, with the fake reads and the stand-in runs.
    void rebuild() {
        WaveformViewModel::Services services{main, *store, {}, {}};
        services.sessionWatch = &sessionWatch;
        services.scheduler = &scheduler;
        services.learnReads = &reads;
        services.makeCardOutput = [] { return std::make_unique<RecordingCardOutput>(); };
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            return std::make_unique<MMCListener>(std::move(callbacks),
                                                 std::make_unique<SimulatedMidiInput>(), clock);
        };
        model = std::make_unique<WaveformViewModel>(std::move(services));
        clock.runDue();
        WaveformViewModelTestAccess::setBounceRunStandIn(
            *model, [this](std::optional<WaveformViewModel::BandTrack> target,
                           std::vector<WaveformViewModel::BandBus> pairs, int index, int count,
                           WaveformViewModel::TimeSpan span) -> QCoro::Task<Outcome> {
                std::string run;
                if (target) {
                    run = "bounce b" + std::to_string(target->band) + "=" + target->track + " " +
                          std::to_string(index) + "/" + std::to_string(count);
                } else {
                    run = "export";
                    for (const auto& pair : pairs)
                        run += " b" + std::to_string(pair.band) + "=" + pair.bus;
                }
                runs.push_back(run + " " + numberText(span.start) + "-" + numberText(span.end));
                if (onRun) onRun(int(runs.size()));
                co_await waitFor(main, kRunNs);
                Outcome outcome;
                if (!outcomes.empty()) {
                    outcome = outcomes.front();
                    outcomes.pop_front();
                }
                co_return outcome;
            });
    }
    void announce(const std::vector<std::string>& tracks) {
        std::vector<Instance> instances;
        for (const std::string& track : tracks)
            instances.push_back(Instance{int32_t(instances.size()) + 10, track, 0});
        WaveformViewModelTestAccess::setPluginInstances(*model, instances);
    }
    // Runs the learn to its end.
    void learn(const std::vector<Reel>& reels) {
        model->learnReels(reels, std::nullopt);
        for (int i = 0; i < 100 && (model->learnStarting() || model->batchLearn()); ++i)
            clock.advance(kNsPerSecond);
        ASSERT_FALSE(model->learnStarting());
        ASSERT_FALSE(model->batchLearn());
    }
    std::vector<std::string> planLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : scrubLines())
            if (line.starts_with("LEARN plan") || line.starts_with("LEARN rapide"))
                lines.push_back(line);
        return lines;
    }
};

TEST_F(LearnPlan, OneTargetAsksNothingAndBouncesItOncePerReel) {
    announce({"Dialog"});
    reads.trusted = true;
    learn({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_TRUE(reads.calls.empty());
    EXPECT_EQ(runs, (std::vector<std::string>{"bounce b1=Dialog 0/1 0.0-60.0",
                                              "bounce b1=Dialog 0/1 100.0-130.0"}));
    EXPECT_EQ(planLines(), std::vector<std::string>{"LEARN plan : instances=1 axTrusted=true "
                                                    "fastPlan=non hintAX=false cibles=b1=Dialog"});
    EXPECT_FALSE(model->learnSlowDualNoAX());
    EXPECT_EQ(model->learnSummary(), (Summary{2, 2, "Learned in 20 s (bounce 20 s, analysis 0 s)"}));
    EXPECT_FALSE(model->learnReelFraction());
    EXPECT_FALSE(model->learnProjectedFastSeconds());
}

TEST_F(LearnPlan, TwoBandPlans) {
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
        if (c.fast)
            EXPECT_EQ(runs, (std::vector<std::string>{"export b1=Dialog Bus b2=FX 0.0-60.0",
                                                      "export b1=Dialog Bus b2=FX 100.0-130.0"}));
        else
            EXPECT_EQ(runs, (std::vector<std::string>{
                                "bounce b1=A 0/2 0.0-60.0", "bounce b2=B 1/2 0.0-60.0",
                                "bounce b1=A 0/2 100.0-130.0", "bounce b2=B 1/2 100.0-130.0"}));
        std::vector<std::string> expected;
        if (c.fast) expected.push_back("LEARN rapide : b1=Dialog Bus b2=FX");
        expected.push_back(std::string("LEARN plan : instances=2 axTrusted=") +
                           (c.trusted ? "true" : "false") +
                           " fastPlan=" + (c.fast ? "OUI" : "non") +
                           " hintAX=" + (c.hint ? "true" : "false") + " cibles=b1=A b2=B");
        EXPECT_EQ(planLines(), expected);
        EXPECT_EQ(model->learnSlowDualNoAX(), c.hint);
        ASSERT_TRUE(model->learnSummary());
        EXPECT_EQ(model->learnSummary()->done, 2);
    }
}

TEST_F(LearnPlan, AMissedFastRoadProjectsTheFasterDurationOnlyForACompleteLearn) {
    announce({"A", "B"});
    onRun = [&](int) { WaveformViewModelTestAccess::addAnalysisSeconds(*model, 2.0); };
    learn({makeReel(0, 60)});
    // Two runs of 10 s, 4 s of which analysis: bounce 16 s.
    EXPECT_TRUE(model->learnSlowDualNoAX());
    EXPECT_EQ(model->learnSummary(), (Summary{1, 1, "Learned in 20 s (bounce 16 s, analysis 4 s)"}));
    EXPECT_EQ(model->learnProjectedFastSeconds(), 0.75 * 16 + 4);

    // The analysis measured longer than the learn: the bounce figure is 0, never negative.
    onRun = [&](int) { WaveformViewModelTestAccess::addAnalysisSeconds(*model, 30.0); };
    learn({makeReel(0, 60)});
    EXPECT_EQ(model->learnSummary(),
              (Summary{1, 1, "Learned in 20 s (bounce 0 s, analysis 1 min 00 s)"}));

    outcomes = {Outcome{}, Outcome{Kind::failed, "Band 2 failed"}};
    learn({makeReel(0, 60)});
    EXPECT_EQ(model->learnSummary(), (Summary{0, 1, "Band 2 failed"}));
    EXPECT_FALSE(model->learnProjectedFastSeconds());
}

TEST_F(LearnPlan, FailureStopsTheLoopAndCancelStopsItWithoutAReason) {
    announce({"A", "B"});
    outcomes = {Outcome{}, Outcome{Kind::failed, "No audio detected"}};
    learn({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(model->learnSummary(), (Summary{0, 2, "No audio detected"}));

    runs.clear();
    outcomes = {Outcome{}, Outcome{}, Outcome{Kind::cancelled, ""}};
    learn({makeReel(0, 60), makeReel(100, 30)});
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(model->learnSummary(), (Summary{1, 2, ""}));
}

TEST_F(LearnPlan, CancelBatchLearnFinishesTheReelInProgress) {
    announce({"A"});
    const std::vector<Reel> reels{makeReel(0, 10), makeReel(20, 10), makeReel(40, 10)};
    onRun = [&](int run) {
        if (run == 2) model->cancelBatchLearn();
    };
    learn(reels);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(model->learnSummary(), (Summary{2, 3, ""}));

    // During the last reel: the learn completes.
    runs.clear();
    onRun = [&](int run) {
        if (run == 3) model->cancelBatchLearn();
    };
    learn(reels);
    EXPECT_EQ(runs.size(), 3u);
    ASSERT_TRUE(model->learnSummary());
    EXPECT_EQ(model->learnSummary()->done, 3);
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
    model->cancelOfflineLearn();
    learn({makeReel(0, 10)});
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(model->learnSummary()->done, 1);
}

TEST_F(LearnPlan, ACompleteLearnCanEndWithoutASummary) {
    announce({"A"});
    model->setSkipLearnSuccessConfirmation(true);
    learn({makeReel(0, 10)});
    EXPECT_FALSE(model->learnSummary());
    EXPECT_FALSE(model->learnReelFraction());

    outcomes = {Outcome{Kind::failed, "Nope"}};
    learn({makeReel(0, 10)});
    EXPECT_EQ(model->learnSummary(), (Summary{0, 1, "Nope"}));
}

}  // namespace
}  // namespace qv::test
