// The presenters of the console's rows over the model on virtual time: the follow pill's
// table; the footer's labels and its card health poll against the recording card; the Learn
// row over its states (no plug-in, no reel, one reel before and after a learn, three reels,
// preparing, learning, an unknown reel, ignored tracks, instances without a pairing).

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/model/SystemWording.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "app/ui/console/FooterPresenter.h"
#include "app/ui/console/LearnRowPresenter.h"
#include "app/ui/kit/ProTheme.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;

class ConsoleRowsPresenterTest : public test::ConsoleFixture {
protected:
    void SetUp() override { buildConsole(); }
};

TEST_F(ConsoleRowsPresenterTest, FollowPillTable) {
    struct Case {
        bool follow;
        bool lostBanner;
        FollowPillPresenter::Pill pill;
    };
    const Case cases[] = {
        {false, false, {"link.badge.plus", "Manual", ProTheme::orange()}},
        {false, true, {"link.badge.plus", "Manual", ProTheme::orange()}},
        {true, true, {"link", "Waiting for your DAW…", ProTheme::textSecondary()}},
        {true, false, {"link", "Following your DAW", ProTheme::green()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowPillPresenter::pillFor(c.follow, c.lostBanner), c.pill)
            << c.follow << c.lostBanner;

    // The console's pill reads the model and re-renders when following changes.
    FollowPillPresenter* pill = controller->followPill();
    QSignalSpy changed(pill, &FollowPillPresenter::changed);
    EXPECT_EQ(pill->text(), QStringLiteral("Following your DAW"));
    model->setFollowProTools(false);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(pill->text(), QStringLiteral("Manual"));
    EXPECT_EQ(pill->symbol(), QStringLiteral("link.badge.plus"));
    QColor background = ProTheme::orange();
    background.setAlphaF(0.18f);
    EXPECT_EQ(pill->background(), background);
}

// A plug-in's hello names its host after the connection that showed the texts: the pill and the
// Learn row say the name at once, without waiting for another change. The name lasts as long as
// the connection that gave it: once it has gone, a peer that names no host is "your DAW" again.
TEST_F(ConsoleRowsPresenterTest, TheRowsNameTheHostOfAConnectionStillOpen) {
    const SystemWording::Scope scope(WordingSystem::Linux);
    FollowPillPresenter* pill = controller->followPill();
    LearnRowPresenter* row = controller->learnRow();
    QSignalSpy hostChanged(model.get(), &WaveformViewModel::pluginHostChanged);
    QSignalSpy pillChanged(pill, &FollowPillPresenter::changed);
    QSignalSpy rowChanged(row, &LearnRowPresenter::changed);
    EXPECT_EQ(pill->text(), QStringLiteral("Following your DAW"));

    model->pluginHostAnnounced(7, "Ardour");
    EXPECT_EQ(hostChanged.count(), 1);
    EXPECT_EQ(pillChanged.count(), 1);
    EXPECT_EQ(rowChanged.count(), 1);
    EXPECT_EQ(pill->text(), QStringLiteral("Following Ardour"));
    EXPECT_EQ(row->selectionHint(),
              QStringLiteral("Open a session in Ardour with the Quorvelle plug-in inserted first."));

    // The same name again: nothing new to say. Another connection's name is the latest.
    model->pluginHostAnnounced(7, "Ardour");
    EXPECT_EQ(hostChanged.count(), 1);
    model->pluginHostAnnounced(8, "REAPER");
    EXPECT_EQ(hostChanged.count(), 2);
    EXPECT_EQ(pill->text(), QStringLiteral("Following REAPER"));

    // Each name goes with its connection; a connection that named none changes nothing.
    model->pluginConnectionClosed(8);
    EXPECT_EQ(pill->text(), QStringLiteral("Following Ardour"));
    model->pluginConnectionClosed(9);
    EXPECT_EQ(hostChanged.count(), 3);
    model->pluginConnectionClosed(7);
    EXPECT_EQ(hostChanged.count(), 4);
    EXPECT_EQ(pill->text(), QStringLiteral("Following your DAW"));
    EXPECT_EQ(QString::fromStdString(SystemWording::current().daw()), QStringLiteral("your DAW"));
    // A later peer whose hello names no host reaches the model as a track only.
    model->registerPluginTrack("Dialog");
    model->pluginConnectionAnnounced(10, "Dialog", 5);
    EXPECT_EQ(pill->text(), QStringLiteral("Following your DAW"));
}

TEST_F(ConsoleRowsPresenterTest, FooterGenlockRowsAndTheHeadersColour) {
    struct Case {
        std::optional<CardHealth> health;
        const char* text;
        QColor color;
    };
    const Case cases[] = {
        {std::nullopt, "Output not started", ProTheme::textSecondary()},
        {CardHealth{false, 0}, "Output stopped", ProTheme::textSecondary()},
        {CardHealth{false, 7}, "Output stopped", ProTheme::textSecondary()},
        {CardHealth{true, 0}, "Genlock locked", ProTheme::green()},
        {CardHealth{true, 3}, "Genlock unstable (3 drops)", ProTheme::orange()},
        {CardHealth{true, 18446744073709551615ull},
         "Genlock unstable (18446744073709551615 drops)", ProTheme::orange()},
    };
    FooterPresenter* footer = controller->footer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model->setDeckLinkHealth(c.health);
        EXPECT_EQ(footer->genlockText(), QString::fromUtf8(c.text));
        EXPECT_EQ(footer->genlockColor(), c.color);
        // The header's card status: the same colour with a card, red without one.
        card->name = "Simulated Card 4K";
        EXPECT_EQ(controller->cardStatusColor(), c.color);
        card->name.reset();
        EXPECT_EQ(controller->cardStatusColor(), ProTheme::playheadRed());
    }
}

TEST_F(ConsoleRowsPresenterTest, FooterOutputLabelFollowsTheRouter) {
    using Label = FooterPresenter::Label;
    const Label paused{"pause.fill", "Stopped", ProTheme::textSecondary()};
    const Label running{"play.fill", "Playing", ProTheme::green()};
    FooterPresenter* footer = controller->footer();
    // The view hands the console's playing state to the footer; without a router it is false.
    const auto outputNow = [&] {
        footer->setPlaying(controller->footerPlaying());
        return Label{footer->outputSymbol(), footer->outputText(), footer->outputColor()};
    };
    EXPECT_EQ(outputNow(), paused) << "no router";
    auto router = std::make_shared<test::RecordingReelRouter>();
    model->setReelRouter(router);
    EXPECT_EQ(outputNow(), paused) << "a router that is not playing";
    router->playing = true;
    EXPECT_EQ(outputNow(), running);
    // A playing model without a router still reads paused.
    model->setReelRouter(nullptr);
    WaveformViewModelTestAccess::setIsPlaying(*model, true);
    EXPECT_EQ(outputNow(), paused);
}

TEST_F(ConsoleRowsPresenterTest, HealthPollWhileTheFooterIsShown) {
    constexpr int64_t kMs = 1'000'000;
    FooterPresenter* footer = controller->footer();
    int writes = 0;
    QObject::connect(model.get(), &WaveformViewModel::deckLinkHealthChanged, [&] { ++writes; });
    const auto polls = [&] {
        return std::count(card->calls.begin(), card->calls.end(), "pollHealth");
    };
    // No output: the health stays absent, and each pass writes it all the same.
    footer->startPolling();
    EXPECT_EQ(polls(), 1) << "the first pass runs at once";
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(model->deckLinkHealth(), std::nullopt);
    footer->startPolling();
    EXPECT_EQ(polls(), 1) << "a second start is no second poll";
    clock.advance(999 * kMs);
    EXPECT_EQ(polls(), 1);
    clock.advance(1 * kMs);
    EXPECT_EQ(polls(), 2);
    EXPECT_EQ(writes, 2);

    card->health = CardHealth{true, 0};
    clock.advance(1000 * kMs);
    EXPECT_EQ(model->deckLinkHealth(), (CardHealth{true, 0}));
    EXPECT_EQ(footer->genlockText(), QStringLiteral("Genlock locked"));
    clock.advance(1000 * kMs);
    EXPECT_EQ(writes, 4) << "an unchanged health is written too";

    // The footer goes: no pass after it, and the last health stays.
    footer->stopPolling();
    card->health = CardHealth{true, 5};
    clock.advance(5000 * kMs);
    EXPECT_EQ(polls(), 4);
    EXPECT_EQ(model->deckLinkHealth(), (CardHealth{true, 0}));
    // Back on screen: a pass at once again.
    footer->startPolling();
    EXPECT_EQ(polls(), 5);
    EXPECT_EQ(footer->genlockText(), QStringLiteral("Genlock unstable (5 drops)"));
    footer->stopPolling();
}

Reel reelNamed(const char* name, double start) {
    Reel reel;
    reel.id = Uuid::random();
    reel.path = std::string("/m/") + name + ".mov";
    reel.name = name;
    reel.startSeconds = start;
    reel.videoInfo.durationSeconds = 60;
    reel.videoInfo.frameRate = 25;
    return reel;
}

WaveformViewModel::PluginInstance instance(int32_t id, const char* track) {
    return {id, track, id};
}

TEST_F(ConsoleRowsPresenterTest, LearnRowButtonsOverTheirStates) {
    LearnRowPresenter* row = controller->learnRow();
    struct Look {
        bool unavailable;
        QString title;
        QString hint;
        QString selectionTitle;
        QString selectionHint;
    };
    const auto look = [&] {
        return Look{row->learnUnavailable(), row->learnTitle(), row->learnHint(),
                    row->selectionTitle(), row->selectionHint()};
    };
    const auto expectLook = [&](const Look& want) {
        const Look got = look();
        EXPECT_EQ(got.unavailable, want.unavailable);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.hint, want.hint);
        EXPECT_EQ(got.selectionTitle, want.selectionTitle);
        EXPECT_EQ(got.selectionHint, want.selectionHint);
        EXPECT_EQ(row->buttonOpacity(), want.unavailable ? 0.5 : 1.0);
        EXPECT_EQ(row->learnFill(), want.unavailable ? ProTheme::panel() : ProTheme::accent());
        EXPECT_EQ(row->selectionColor(),
                  want.unavailable ? ProTheme::textSecondary() : ProTheme::textPrimary());
    };
    {
        SCOPED_TRACE("no plug-in");
        model->setReels({reelNamed("R1", 0)});
        expectLook({true, "Learn",
                    "Open a session in your DAW with the Quorvelle plug-in inserted: Learn "
                    "bounces its tracks.",
                    "Learn Selection",
                    "Open a session in your DAW with the Quorvelle plug-in inserted first."});
    }
    {
        SCOPED_TRACE("plug-in, no reel");
        model->setReels({});
        Access::setPluginConnected(*model, true);
        Access::setPluginInstances(*model, {instance(7, "Dialog")});
        expectLook({true, "Learn",
                    "Load a video first: Learn reads the mix reel by reel, so it needs at least "
                    "one.",
                    "Learn Selection",
                    "Load a video first: the selection is learned into its reel."});
    }
    {
        // An LV2 host gives no track name: the plug-in is there, but nothing can be bounced
        // until an instance names its track.
        SCOPED_TRACE("plug-in without an announced track");
        model->setReels({reelNamed("R1", 0)});
        Access::setPluginInstances(*model, {instance(7, "")});
        const QString waiting = QStringLiteral(
            "The Quorvelle plug-in is connected but no instance has announced its track yet: "
            "Learn waits for it.");
        expectLook({true, "Learn", waiting, "Learn Selection", waiting});
    }
    {
        SCOPED_TRACE("one reel, nothing learned");
        Access::setPluginInstances(*model, {instance(7, "Quorvelle 1")});
        expectLook({false, "Learn", "Bounces the plug-in's tracks offline and builds the waveform.",
                    "Learn Selection",
                    "Learns only the current timeline selection in your DAW, inside its reel."});
    }
    {
        SCOPED_TRACE("one reel, learned");
        QSignalSpy changed(row, &LearnRowPresenter::changed);
        model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
        EXPECT_GE(changed.count(), 1);
        expectLook({false, "Re-learn",
                    "Bounces the plug-in's tracks again and replaces the stored waveform.",
                    "Learn & Insert Selection",
                    "Learns the current selection in your DAW and inserts it into the "
                    "existing waveform, leaving the rest untouched."});
    }
    model->setReels({reelNamed("R1", 0), reelNamed("R2", 100), reelNamed("R3", 200)});
    EXPECT_EQ(row->learnTitle(), QStringLiteral("Batch Re-learn (3 reels)"));
    EXPECT_EQ(LearnRowPresenter::learnTitleFor(3, false), QStringLiteral("Batch Learn (3 reels)"));
    EXPECT_EQ(LearnRowPresenter::learnTitleFor(0, false), QStringLiteral("Learn"));
    EXPECT_EQ(LearnRowPresenter::learnTitleFor(2, true), QStringLiteral("Batch Re-learn (2 reels)"));
}

TEST_F(ConsoleRowsPresenterTest, LearnRowProgress) {
    LearnRowPresenter* row = controller->learnRow();
    const Reel r1 = reelNamed("Reel One", 0);
    const Reel r2 = reelNamed("Reel Two", 100);
    const Reel r3 = reelNamed("Reel Three", 200);
    model->setReels({r1, r2, r3});
    Access::setPluginConnected(*model, true);
    EXPECT_FALSE(row->learning());

    Access::setLearnStarting(*model, true);
    EXPECT_TRUE(row->learning());
    EXPECT_EQ(row->progressText(), QStringLiteral("Preparing…"));
    EXPECT_FALSE(row->cancelEnabled());

    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{r2.id, 1, 3});
    Access::setLearnStarting(*model, false);
    EXPECT_TRUE(row->learning());
    EXPECT_EQ(row->progressText(), QStringLiteral("Learning 1/3: Reel Two"));
    EXPECT_TRUE(row->cancelEnabled());

    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{r1.id, 1, 1});
    EXPECT_EQ(row->progressText(), QStringLiteral("Learning: Reel One"));
    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{Uuid::random(), 2, 3});
    EXPECT_EQ(row->progressText(), QStringLiteral("Learning 2/3: …"));

    // Cancel only raises the model's flag: the learn goes on until the workflow stops it.
    row->cancel();
    EXPECT_TRUE(row->learning());
    Access::setBatchLearn(*model, std::nullopt);
    EXPECT_FALSE(row->learning());
}

TEST_F(ConsoleRowsPresenterTest, LearnRowCaptionAndWarnings) {
    LearnRowPresenter* row = controller->learnRow();
    EXPECT_FALSE(row->captionVisible());
    EXPECT_FALSE(row->insertWarningVisible());
    EXPECT_FALSE(row->exclusionWarningVisible());

    // Instances announced, none with a track: the caption row is there, empty.
    Access::setPluginInstances(*model, {instance(7, "")});
    EXPECT_TRUE(row->captionVisible());
    EXPECT_EQ(row->caption(), QString());

    Access::setPluginInstances(*model, {instance(7, "Dialog"), instance(8, "Music")});
    EXPECT_EQ(row->caption(), QStringLiteral("Waveform 1: Dialog  ·  Waveform 2: Music"));
    EXPECT_FALSE(row->insertWarningVisible());

    Access::setPluginInstances(*model,
                               {instance(7, "Dialog"), instance(8, "Music"), instance(9, "FX")});
    EXPECT_TRUE(row->insertWarningVisible());
    EXPECT_EQ(row->insertWarning(),
              QStringLiteral("Only two waveforms. The extra insert on FX can't have one."));
    Access::setPluginInstances(*model, {instance(7, "Dialog"), instance(8, "Music"),
                                        instance(9, "FX"), instance(10, "Crowd <b>")});
    EXPECT_EQ(row->insertWarning(),
              QStringLiteral(
                  "Only two waveforms. The extra inserts on FX, Crowd <b> can't have one."));

    model->setWaveform2InLearn(false);
    EXPECT_EQ(row->caption(), QStringLiteral("Waveform 1: Dialog"));
    EXPECT_TRUE(row->exclusionWarningVisible());
    EXPECT_EQ(row->exclusionWarning(),
              QStringLiteral("Learn skips Waveform 2 (Music): \"Include in Learn\" is off."));
    model->setWaveform1InLearn(false);
    EXPECT_EQ(row->caption(), QString());
    EXPECT_EQ(row->exclusionWarning(),
              QStringLiteral("Learn skips Waveform 1 (Dialog) and Waveform 2 (Music): "
                             "\"Include in Learn\" is off."));
}

TEST_F(ConsoleRowsPresenterTest, LearnRowActionsReachTheModel) {
    LearnRowPresenter* row = controller->learnRow();
    Access::setPluginConnected(*model, true);
    model->setReels({reelNamed("R1", 0), reelNamed("R2", 100)});
    // A learn of every loaded reel is under way once asked (whatever the workflow then says).
    ASSERT_FALSE(model->learnStarting() || model->batchLearn() || model->learnSummary());
    row->learn();
    EXPECT_TRUE(model->learnStarting() || model->batchLearn() || model->learnSummary());
}

}  // namespace
}  // namespace qv::ui
