// Removing a reel and moving one to another start, on virtual time against the recording router:
// the loaded reel's fields with one, two or three reels before, the remembered removal, the
// focus and the folds; a reel lost while it played going offline; the start question, its
// overlap alert, its cancel, and an answer that comes after the timeline was rebuilt.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/NumberText.h"
#include "tests/ui/ReelFlowsFixture.h"

namespace qv::ui {
namespace {

// The tests call ReelFlows directly, then read the outcome from the model, the shared console
// state, the recording router and the lines sent out. place() builds the starting timeline through
// a real restore and returns the router it made, so a test can compare the router's list with the
// model's. Moving a reel takes three steps in order: the flow call, clock.runDue() so that the
// start question appears, then answer(). The late-answer tests put a restore or a removal between
// the last two.
class ReelEditTest : public ReelFlowsFixture {
protected:
    void SetUp() override {
        ReelFlowsFixture::SetUp();
        captureLines();
    }
    // Reels of 10 s at 25 fps placed by a restore at these starts, the card started.
    std::shared_ptr<test::RecordingReelRouter> place(const std::vector<double>& starts) {
        std::vector<SavedReelEntry> entries;
        int n = 0;
        for (double start : starts) {
            // Names count from 1 while idAt() counts from 0: r1.mov is the reel at index 0.
            const QString path =
                file("r" + std::to_string(++n) + ".mov", playable(movieInfo(25, 1920, 1080, 10)));
            entries.push_back(SavedReelEntry{path.toStdString(), start, 10});
        }
        flows->restoreReelsFromSession(entries);
        clock.runDue();
        finishCardStart("1920×1080 · 25p");
        EXPECT_EQ(model->reels().size(), starts.size());
        // The restore sends lines and starts the card. Both records are emptied here, so what a
        // test counts later comes from its own actions.
        sentLines.clear();
        card->calls.clear();
        return madeRouters.at(0);
    }
    // The index is the place in the model's present list and shifts after a removal, so a test
    // takes the ids it needs beforehand.
    Uuid idAt(size_t index) const { return model->reels().at(index).id; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Reel& reel : model->reels()) out.push_back(reel.name);
        return out;
    }
    size_t reelListsSent() const {
        return size_t(std::count_if(sentLines.begin(), sentLines.end(), [](const auto& line) {
            return line.find("\"reels_changed\"") != std::string::npos;
        }));
    }
    // A learned waveform over the first second, so that a removal can matter to a later import.
    void learnSomething() { model->loadPluginCache(std::vector<float>(100, 0.5f), 100.0, 0, 1); }
};

TEST_F(ReelEditTest, RemovingTheOnlyReelReleasesTheVideoChain) {
    const auto router = place({0});
    const Uuid only = idAt(0);
    console->setExpandedReelIds({only});
    learnSomething();

    flows->removeReelFlow(only);

    EXPECT_TRUE(router->reelList.empty());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_FALSE(model->reelRouter()) << "router dropped";
    EXPECT_EQ(card->calls, std::vector<std::string>{"stop"}) << "card stopped";
    EXPECT_FALSE(model->deckLinkModeDescription());
    EXPECT_FALSE(model->sessionFormat());
    EXPECT_FALSE(model->loadedVideoName());
    EXPECT_FALSE(model->loadedVideoInfo());
    EXPECT_FALSE(model->mediaStartTC());
    EXPECT_FALSE(console->focusedReelId());
    EXPECT_TRUE(console->expandedReelIds().empty());
    // A new version of the reel at about the same start, of another length, is recognised.
    EXPECT_EQ(model->reelReplacesLearnedVersion(0.5, 12, 25), "r1.mov");
    EXPECT_FALSE(model->reelReplacesLearnedVersion(0.5, 12, 25)) << "consumed";
}

TEST_F(ReelEditTest, RemovingOneOfTwoDescribesTheReelLeftInTheCurrentConvention) {
    // With the origin at 3600 s, a reel at 0 s reads as one hour.
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    const auto router = place({0, 20});
    const Uuid first = idAt(0);
    const Uuid second = idAt(1);
    ASSERT_EQ(console->focusedReelId(), second) << "the restore focuses the last placed";
    console->setExpandedReelIds({first, second});
    // The console now reads timecode at 30 drop frame: the start is written in it.
    console->setTcQuanta(30);
    console->setTcDropFrame(true);

    flows->removeReelFlow(second);

    EXPECT_EQ(names(), std::vector<std::string>{"r1.mov"});
    EXPECT_EQ(model->reelRouter(), router) << "the chain stays";
    // One reel is left to play, so the card is not stopped as it is when the last reel goes.
    EXPECT_TRUE(card->calls.empty());
    EXPECT_EQ(model->loadedVideoName(), "r1.mov");
    EXPECT_EQ(model->loadedVideoInfo()->width, 1920);
    // 0 s plus the 3600 s origin gives one hour, and the semicolon marks drop frame: the text is
    // written anew from the console's settings, not kept from the load.
    EXPECT_EQ(model->mediaStartTC(), "01:00:00;00");
    EXPECT_EQ(console->focusedReelId(), first) << "the focus goes to the first reel left";
    EXPECT_EQ(console->expandedReelIds(), std::set<Uuid>{first});
    EXPECT_EQ(reelListsSent(), 1u) << "through the model's observer of its reels";
}

TEST_F(ReelEditTest, RemovingOneOfThreeLeavesTheLoadedFields) {
    place({0, 20, 40});
    const Uuid focused = idAt(2);
    // None of the three reels has this name, so a removal that described a reel afresh would be
    // seen to overwrite it.
    model->setLoadedVideoName(std::string("shown.mov"));
    model->setMediaStartTC(std::string("00:00:40:00"));
    learnSomething();

    flows->removeReelFlow(idAt(0));

    EXPECT_EQ(names(), (std::vector<std::string>{"r2.mov", "r3.mov"}));
    // Two reels are left, so the loaded fields stay as they were; they are rewritten when a single
    // one is left.
    EXPECT_EQ(model->loadedVideoName(), "shown.mov");
    EXPECT_EQ(model->mediaStartTC(), "00:00:40:00");
    EXPECT_EQ(console->focusedReelId(), focused) << "another reel's removal keeps the focus";
    // r1.mov was at 0 s and lasted 10 s; a movie at the same start but 7 s long counts as its new
    // version.
    EXPECT_EQ(model->reelReplacesLearnedVersion(0, 7, 25), "r1.mov");

    // An id the router does not hold changes nothing but the model's copy of the list.
    flows->removeReelFlow(Uuid::random());
    EXPECT_EQ(names(), (std::vector<std::string>{"r2.mov", "r3.mov"}));
}

TEST_F(ReelEditTest, AReelLostWhilePlayingGoesOfflineAsOneThatFailsToReopen) {
    const auto router = place({0, 20});
    // A copy, because the reel leaves the model's list when it is lost and is reported a second
    // time below.
    const Reel first = model->reels().at(0);
    const Uuid second = idAt(1);
    console->setExpandedReelIds({first.id, second});
    // The restore left the focus on the last reel. It is put on the one about to be lost, so that
    // its move to the second can be seen.
    console->setFocusedReelId(first.id);
    learnSomething();
    ASSERT_TRUE(router->mediaLossListener) << "the flows hear the router they made";
    router->playing = true;

    // The clock is not run afterwards: the whole change has to be done when the listener returns.
    // The loss's own text does not reach the offline row, whose detail is worded by the flow.
    router->mediaLossListener(first, MediaLoss{MediaLoss::Kind::fileChanged, "fichier modifié"});

    EXPECT_EQ(names(), std::vector<std::string>{"r2.mov"});
    const Model::UnresolvedReel offline{first.path, 0, 10,
                                        Model::UnresolvedReel::Reason::unreadable,
                                        "The file changed while it played."};
    EXPECT_EQ(model->offlineReels(), std::vector<Model::UnresolvedReel>{offline});
    EXPECT_EQ(console->focusedReelId(), second);
    EXPECT_EQ(console->expandedReelIds(), std::set<Uuid>{second});
    EXPECT_EQ(model->loadedVideoName(), "r2.mov");
    // A waveform was learned above, so a real removal would have been remembered and r1.mov
    // returned here.
    EXPECT_FALSE(model->reelReplacesLearnedVersion(0, 7, 25)) << "not a removal";
    // Stops the test if nothing was sent, since back() on an empty list is undefined.
    ASSERT_EQ(reelListsSent(), 1u);
    EXPECT_NE(sentLines.back().find("r1.mov"), std::string::npos)
        << "the session keeps its place: " << sentLines.back();

    // A later report for a reel no longer placed changes nothing.
    router->mediaLossListener(first, MediaLoss{MediaLoss::Kind::fileGone, "fichier disparu"});
    // The second report, of a file gone, would have given the reason missing; the first reason
    // stands.
    EXPECT_EQ(model->offlineReels().at(0).reason, Model::UnresolvedReel::Reason::unreadable);
    EXPECT_EQ(names(), std::vector<std::string>{"r2.mov"});
    EXPECT_EQ(reelListsSent(), 1u);
}

TEST_F(ReelEditTest, ALostReelSaysWhetherItWasLostWhilePlayingOrStopped) {
    using Kind = MediaLoss::Kind;
    using Reason = Model::UnresolvedReel::Reason;
    struct Case {
        Kind kind;
        bool playing;
        Reason reason;
        const char* detail;
    };
    const Case cases[] = {
        {Kind::fileChanged, true, Reason::unreadable, "The file changed while it played."},
        {Kind::fileChanged, false, Reason::unreadable, "The file changed after it was loaded."},
        {Kind::undecodable, true, Reason::unreadable,
         "Its pictures stopped decoding while it played."},
        {Kind::undecodable, false, Reason::unreadable, "Its pictures stopped decoding."},
        {Kind::fileGone, true, Reason::missing, ""},
        {Kind::fileGone, false, Reason::missing, ""},
    };
    // One reel for each case, lost in turn.
    const auto router = place({0, 20, 40, 60, 80, 100});
    // Copied before the loop: each loss shortens the model's list, and its indexes would no longer
    // match the cases.
    const std::vector<Reel> reels = model->reels();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.playing ? "playing, " : "stopped, ") + c.detail);
        // Set before the report, because the flow's wording depends on whether the router plays
        // when the loss arrives.
        router->playing = c.playing;
        router->mediaLossListener(reels.at(i), MediaLoss{c.kind, "perdu"});
        const std::vector<Model::UnresolvedReel> offline = model->offlineReels();
        // Looked up by path, as the offline list grows with each case and its order is not what is
        // tested.
        const auto listed = std::find_if(offline.begin(), offline.end(), [&](const auto& reel) {
            return reel.path == reels.at(i).path;
        });
        ASSERT_NE(listed, offline.end());
        EXPECT_EQ(listed->reason, c.reason);
        EXPECT_EQ(listed->detail, c.detail);
    }
}

TEST_F(ReelEditTest, WithoutARouterRemovingDoesNothing) {
    flows->removeReelFlow(Uuid::random());
    EXPECT_TRUE(card->calls.empty());
    EXPECT_TRUE(sentLines.empty());
}

TEST_F(ReelEditTest, MovingTheFocusedReelTakesTheAnsweredTextAndItsDropFrame) {
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    const auto router = place({0, 20});
    const Uuid focused = idAt(1);
    ASSERT_EQ(console->focusedReelId(), focused);
    console->setTcQuanta(30);

    flows->repositionReelFlow(focused);
    clock.runDue();
    // 20 s plus the 3600 s origin; drop frame is still off, hence the colon before the frames.
    ASSERT_EQ(question(), QStringLiteral("01:00:20:00")) << "the current start with the origin";
    EXPECT_EQ(console->timecodeEntryRequest()->quanta, 30);
    answer(QStringLiteral("01:01:00;00"));

    // The expected start comes from the same parser as the typed text, less the origin, because
    // reel starts are counted from the origin.
    const double moved = *Timecode::parse("01:01:00;00", 30, false) - 3600;
    EXPECT_EQ(model->reels().at(1).startSeconds, moved);
    EXPECT_EQ(router->reelList.at(1).startSeconds, moved);
    // The text stays as it was typed, and its semicolon alone turns the console's drop frame on.
    EXPECT_EQ(model->mediaStartTC(), "01:01:00;00");
    EXPECT_TRUE(console->tcDropFrame());
    EXPECT_EQ(reelListsSent(), 2u) << "the model's observer and the flow itself";

    // Another reel than the focused one: the loaded fields and the convention stay.
    flows->repositionReelFlow(idAt(0));
    clock.runDue();
    answer(QStringLiteral("01:00:02:00"));
    // 01:00:02:00 is 3602 s, less the 3600 s origin. Its colon would mean no drop frame, but this
    // reel is not the focused one, so the console keeps its setting.
    EXPECT_EQ(model->reels().at(0).startSeconds, 2.0);
    EXPECT_EQ(model->mediaStartTC(), "01:01:00;00");
    EXPECT_TRUE(console->tcDropFrame());
}

TEST_F(ReelEditTest, AnOverlapShowsTheAlertAndChangesNothing) {
    const auto router = place({0, 20});
    const Reel second = model->reels().at(1);
    flows->repositionReelFlow(second.id);
    clock.runDue();
    // The second reel would cover 5 to 15 s while the first covers 0 to 10 s.
    answer(QStringLiteral("00:00:05:00"));

    ASSERT_TRUE(alert());
    EXPECT_EQ(*alert(), ReelAlertTexts::overlapFailure(QString::fromStdString(second.path)));
    EXPECT_EQ(model->reels().at(1).startSeconds, 20.0);
    EXPECT_EQ(router->reelList.at(1).startSeconds, 20.0);
    // Dismissed before the last checks, so that they also show that closing the alert neither
    // sends a list nor reopens the question.
    dismissAlert();
    EXPECT_EQ(reelListsSent(), 0u);
    EXPECT_FALSE(question()) << "not asked again";
}

TEST_F(ReelEditTest, CancellingChangesNothing) {
    const auto router = place({0, 20});
    const std::optional<std::string> start = model->mediaStartTC();
    flows->repositionReelFlow(idAt(1));
    clock.runDue();
    // Drops the calls recorded by the restore and the question, leaving only what the cancel might
    // cause.
    router->clearCalls();
    answer(std::nullopt);
    EXPECT_TRUE(router->calls().empty());
    EXPECT_EQ(model->mediaStartTC(), start);
    EXPECT_EQ(reelListsSent(), 0u);
    EXPECT_FALSE(alert());
}

TEST_F(ReelEditTest, AnAnswerAfterARestoreIsDropped) {
    const auto router = place({0, 20});
    flows->repositionReelFlow(idAt(1));
    clock.runDue();
    ASSERT_TRUE(question());
    // The restore replaces the timeline while the question is still open. The test's own pointer
    // keeps the former router alive, so a late call to it would be recorded.
    flows->restoreReelsFromSession({SavedReelEntry{file("other.mov").toStdString(), 100, 10}});
    clock.runDue();
    finishCardStart("1920×1080 · 25p");
    ASSERT_EQ(names(), std::vector<std::string>{"other.mov"});
    router->clearCalls();
    sentLines.clear();

    answer(QStringLiteral("00:01:00:00"));

    EXPECT_EQ(names(), std::vector<std::string>{"other.mov"}) << "nothing lost or resurrected";
    EXPECT_EQ(model->reels().at(0).startSeconds, 100.0);
    EXPECT_TRUE(router->calls().empty()) << "the dead router is not moved";
    EXPECT_EQ(reelListsSent(), 0u);
    EXPECT_FALSE(alert());
}

TEST_F(ReelEditTest, AnAnswerAfterTheReelWasRemovedIsDropped) {
    const auto router = place({0, 20});
    flows->repositionReelFlow(idAt(1));
    clock.runDue();
    ASSERT_TRUE(question());
    // Here the router stays, with one reel left, so the answer has to be dropped because its reel
    // is gone and not because the router changed.
    flows->removeReelFlow(idAt(1));
    router->clearCalls();
    sentLines.clear();

    answer(QStringLiteral("00:01:00:00"));

    EXPECT_EQ(names(), std::vector<std::string>{"r1.mov"});
    // The reel left must not take the 60 s meant for the removed one.
    EXPECT_EQ(model->reels().at(0).startSeconds, 0.0);
    EXPECT_TRUE(router->calls().empty());
    EXPECT_EQ(reelListsSent(), 0u);
}

}  // namespace
}  // namespace qv::ui
