// The Learn request: quiet guards, refusals published as a summary with their log lines, and
// the state an accepted request publishes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/link/InstalledPluginProbe.h"
#include "engine/base/MainExecutorAwait.h"
#include "tests/model/FollowFixture.h"
#include "tests/model/TestReels.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Instance = WaveformViewModel::PluginInstance;
using Summary = WaveformViewModel::LearnSummary;
using Outcome = WaveformViewModel::BounceOutcome;

// The plug-in bundle's version file in the test's home folder, removed afterwards.
class InstalledPlugin {
public:
    // Writes the version and a line break where the probe looks. HOME must already point to the
    // test's own folder, so the fixture has to be set up before one of these is made.
    explicit InstalledPlugin(const std::string& version) {
        path_ = std::string(std::getenv("HOME")) + "/.vst3/" +
                std::string(InstalledPluginProbe::kVst3VersionFile);
        // Opening a file does not create the folders above it.
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_) << version << "\n";
    }
    ~InstalledPlugin() {
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::error_code ignored;
        // The whole folder goes, not just the file, so the next case starts with no plug-in
        // installed.
        fs::remove_all(std::string(std::getenv("HOME")) + "/.vst3", ignored);
    }

private:
    std::string path_;
};

class LearnRequest : public FollowFixture {
protected:
    std::vector<Reel> reels{makeReel(0, 60), makeReel(100, 30)};
    // Counts runs that started; these tests do not look at what each run was for.
    int runs = 0;

    void SetUp() override {
        FollowFixture::SetUp();
        // Runs that never end: the tests look at the learn's first moments.
        WaveformViewModelTestAccess::setBounceRunStandIn(
            *model, [this](auto, auto, int, int, auto) -> QCoro::Task<Outcome> {
                ++runs;
                co_await waitFor(main, int64_t(3600) * kNsPerSecond);
                co_return Outcome{};
            });
    }
    // A learn left running would stay suspended once the model is gone: it is cancelled and its
    // hour-long runs are let end, with the model still there.
    void TearDown() override {
        // A test may have destroyed the model already. The cancel lets the current run finish and
        // prevents the next reel from starting, so 3601 s is enough to outlast a run of 3600 s.
        if (model) {
            model->cancelBatchLearn();
            clock.advance(int64_t(3601) * kNsPerSecond);
        }
        FollowFixture::TearDown();
    }
    void announce(const std::vector<std::string>& tracks) {
        std::vector<Instance> instances;
        for (const std::string& track : tracks)
            instances.push_back(Instance{int32_t(instances.size()) + 10, track, 0});
        WaveformViewModelTestAccess::setPluginInstances(*model, instances);
    }
    // The two words name log lines to leave out, so that the remaining ones can be compared
    // exactly.
    std::vector<std::string> learnLines() const { return scrubLines({"CACHE", "RE-SEMIS"}); }
};

TEST_F(LearnRequest, RefusalsInTheirOrderWithTheirSummariesAndLogLines) {
    const std::string noPlugin =
        "No Quorvelle plugin found in the session. Insert it on the track you want to learn, "
        "then try again.";
    const std::string unannounced =
        "The Quorvelle plug-in is in the session, but no instance has announced its track yet. "
        "Wait a moment, then try again.";
    const std::string bothExcluded =
        "Both waveforms are excluded from Learn. Turn \"Include in Learn\" back on in a waveform "
        "card, then try again.";
    const std::string band1Orphan =
        "Waveform 1 is set to learn, but no plug-in track is assigned to it. The connected "
        "track belongs to Waveform 2, which is excluded. Check the plug-in on Waveform 1's "
        "track is loaded, or use the swap button to move the track to Waveform 1.";
    struct Case {
        const char* name;
        std::vector<std::string> tracks;
        bool in1, in2;
        std::string source2;
        std::optional<std::string> installed;  // the plug-in version on this machine
        std::string reason;
        std::string logLine;
    };
    // Taken from the probe's own function rather than written out again, so the test follows its
    // wording and checks that the learn passes it on.
    const std::string notInstalled = *InstalledPluginProbe::learnFailureNote(
        InstalledPluginProbe::Finding{InstalledPluginProbe::Finding::Kind::notInstalled, ""},
        "your DAW");
    const std::string tooOld = *InstalledPluginProbe::learnFailureNote(
        InstalledPluginProbe::Finding{InstalledPluginProbe::Finding::Kind::tooOld, "0.9.8"},
        "your DAW");
    // Empty track names count as no announcement. The installed version then picks the reason:
    // missing or too old comes first, and with a current one, {} gives the "no plugin found" text
    // and {""} the "not announced yet" text. Once a track has a name the installation no longer
    // matters, and the inclusion boxes and band pairing decide. In the last row "A" is assigned to
    // band 2, which is excluded, leaving band 1 without a track.
    const Case cases[] = {
        {"no plug-in, current one installed", {}, true, true, "", "1.0.0", noPlugin,
         "LEARN refusé : aucune instance annoncée | Plug-in: 1.0.0"},
        {"only empty track names, none installed", {"", ""}, true, true, "", std::nullopt,
         notInstalled, "LEARN refusé : aucune instance annoncée | Plug-in: not installed"},
        {"only empty track names, current one installed", {""}, true, true, "", "1.0.0",
         unannounced, "LEARN refusé : aucune instance annoncée | Plug-in: 1.0.0"},
        {"no plug-in, too old", {}, true, true, "", "0.9.8", tooOld,
         "LEARN refusé : aucune instance annoncée | Plug-in: 0.9.8 (too old for this app)"},
        {"both excluded", {"A", "B"}, false, false, "", std::nullopt, bothExcluded,
         "LEARN refusé (cases/appariement) : inclure1=false inclure2=false appariement=b1=A "
         "b2=B instances=A,B"},
        {"band 1 without a track", {"", "A"}, true, false, "A", std::nullopt, band1Orphan,
         "LEARN refusé (cases/appariement) : inclure1=true inclure2=false appariement=b2=A "
         "instances=,A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrubDiagLog::clear();
        // Lives for one turn of the loop, so its file is removed before the next case looks for a
        // plug-in.
        std::optional<InstalledPlugin> plugin;
        if (c.installed) plugin.emplace(*c.installed);
        announce(c.tracks);
        // The model is shared by the cases, so the sources and boxes are all set again each time.
        model->setBand1Source("");
        model->setBand2Source(c.source2);
        model->setWaveform1InLearn(c.in1);
        model->setWaveform2InLearn(c.in2);
        model->learnReels(reels, std::nullopt);
        // The total is the number of reels requested, even though none was started.
        EXPECT_EQ(model->learnSummary(), (Summary{0, 2, c.reason}));
        // A refusal is complete when the call returns: no preparing state is left and there is
        // nothing to wait for.
        EXPECT_FALSE(model->learnStarting());
        EXPECT_FALSE(model->batchLearn());
        EXPECT_EQ(learnLines(), std::vector<std::string>{c.logLine});
    }
    // Gives anything still scheduled the chance to run before checking that no bounce was made.
    clock.advance(kNsPerSecond);
    EXPECT_EQ(runs, 0);
}

TEST_F(LearnRequest, ShortOfSpaceForTheLongestSpanButAnOverrideFits) {
    announce({"A"});
    // Far more than any disk holds: 864,000 bytes a second.
    const std::vector<Reel> huge{makeReel(0, 60), makeReel(100, 1.0e9)};
    // The second reel needs 1.0e9 x 864,000 bytes, about 864 TB, while the first would need some
    // 52 MB.
    model->learnReels(huge, std::nullopt);
    ASSERT_TRUE(model->learnSummary());
    EXPECT_EQ(model->learnSummary()->done, 0);
    EXPECT_EQ(model->learnSummary()->total, 2);
    // The text is not fixed here; it is only required to exist and to match the one in the log.
    EXPECT_NE(model->learnSummary()->reason, "");
    EXPECT_EQ(learnLines(),
              std::vector<std::string>{"LEARN refusé : " + model->learnSummary()->reason});
    EXPECT_FALSE(model->learnStarting());

    // A selection learn of ten seconds of the same reel has room.
    ScrubDiagLog::clear();
    // The span replaces the reel's length in the space check: 10 s needs about 8.6 MB, although
    // the reel is the one refused above.
    model->learnReels({huge[1]}, WaveformViewModel::TimeSpan{200, 210});
    EXPECT_TRUE(model->learnStarting());
    EXPECT_FALSE(model->learnSummary()) << "an accepted request clears the last outcome at once";
    EXPECT_EQ(learnLines(), std::vector<std::string>{"LEARN chrono : début (transport à l'arrêt)"});
}

TEST_F(LearnRequest, GuardsDropFurtherRequestsWithoutAWord) {
    // An empty list changes nothing, even without a plug-in.
    model->learnReels({}, std::nullopt);
    EXPECT_FALSE(model->learnSummary());
    EXPECT_TRUE(learnLines().empty());

    announce({"A"});
    // Playback does not block a learn; it only changes the words of the log line.
    WaveformViewModelTestAccess::setIsPlaying(*model, true);
    model->learnReels(reels, std::nullopt);
    EXPECT_TRUE(model->learnStarting());
    EXPECT_EQ(learnLines(), std::vector<std::string>{"LEARN chrono : début (transport EN LECTURE)"});

    // Preparing, then running: both drop a second request (even one that would be refused).
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase == 0 ? "preparing" : "running");
        if (phase == 1) {
            // Moves the learn from preparing to running; until the clock is run, the accepted
            // request stays in its first phase.
            clock.runDue();
            ASSERT_TRUE(model->batchLearn());
        }
        ScrubDiagLog::clear();
        // Signals are counted as well as values, so a state that was changed and put back within
        // the call would be noticed.
        int notifications = 0;
        auto a = QObject::connect(model.get(), &WaveformViewModel::learnSummaryChanged,
                                  [&](const auto&) { ++notifications; });
        auto b = QObject::connect(model.get(), &WaveformViewModel::learnStartingChanged,
                                  [&](bool) { ++notifications; });
        // Without a track this request would be refused with a summary, so the silence shows that
        // the guard comes before the refusals. The track is announced again straight after,
        // because the accepted learn still needs it.
        announce({});
        model->learnReels(reels, std::nullopt);
        announce({"A"});
        // The handlers refer to a counter that ends with this turn of the loop.
        QObject::disconnect(a);
        QObject::disconnect(b);
        EXPECT_EQ(notifications, 0);
        EXPECT_TRUE(learnLines().empty());
        EXPECT_FALSE(model->learnSummary());
    }
    // The single run is the first reel of the accepted request.
    EXPECT_EQ(runs, 1);
}

TEST_F(LearnRequest, AcceptedRequestResetsTheLearnStateAndDismissClearsTheSummary) {
    announce({"A"});
    model->learnReels(reels, std::nullopt);
    clock.runDue();
    ASSERT_TRUE(model->batchLearn());
    EXPECT_EQ(model->batchLearnActiveReelId(), reels[0].id);
    // Counted from 1, for display beside the total.
    EXPECT_EQ(model->batchLearnIndex(), 1);
    EXPECT_EQ(model->batchLearnTotal(), 2);
    EXPECT_FALSE(model->learnStarting());
    // Zero rather than empty: a learn is in progress but its first run has not advanced.
    EXPECT_EQ(model->learnReelFraction(), 0.0);

    model->dismissLearnSummary();
    EXPECT_FALSE(model->learnSummary());
    EXPECT_FALSE(model->axAccessJustGranted());
    EXPECT_FALSE(model->axGrantedNeedsRelaunch());
}

TEST_F(LearnRequest, ATaskThatFindsTheModelGoneDoesNothing) {
    announce({"A"});
    model->learnReels(reels, std::nullopt);
    // Destroyed after the request was accepted and before its task had a chance to run.
    model.reset();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(runs, 0);
}

TEST_F(LearnRequest, SpanTriggeredLearnTakesTheReelsItTouches) {
    announce({"A"});
    std::vector<WaveformViewModel::TimeSpan> spans;
    // Replaces the hour-long run with one that ends at once, so runDue() carries a learn to its
    // end. `spans` is a local held by reference, which is fine because both learns finish inside
    // the test.
    WaveformViewModelTestAccess::setBounceRunStandIn(
        *model, [&](auto, auto, int, int, WaveformViewModel::TimeSpan span) -> QCoro::Task<Outcome> {
            spans.push_back(span);
            co_return Outcome{};
        });
    model->setReels(reels);
    // The span lies inside the second reel, 100 to 130, so that reel alone is taken and only the
    // 10 s asked for are run.
    model->triggerOfflineLearn(110.0, 120.0);
    clock.runDue();
    EXPECT_EQ(spans, (std::vector<WaveformViewModel::TimeSpan>{{110, 120}}));
    ASSERT_TRUE(model->learnSummary());
    EXPECT_EQ(model->learnSummary()->total, 1);

    spans.clear();
    // With one end missing the span is ignored as a whole: both reels are run in full, the second
    // up to 130 and not 120.
    model->triggerOfflineLearn(std::nullopt, 120.0);
    clock.runDue();
    EXPECT_EQ(spans, (std::vector<WaveformViewModel::TimeSpan>{{0, 60}, {100, 130}}));
}

}  // namespace
}  // namespace qv::test
