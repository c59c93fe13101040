// The presenters of the console's rows over the model on virtual time: the follow pill's
// table; the footer's labels and its card health poll against the recording card.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/ui/ProTheme.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "app/ui/console/FooterPresenter.h"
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
        {true, true, {"link", "Waiting for Pro Tools…", ProTheme::textSecondary()}},
        {true, false, {"link", "Following Pro Tools", ProTheme::green()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowPillPresenter::pillFor(c.follow, c.lostBanner), c.pill)
            << c.follow << c.lostBanner;

    // The console's pill reads the model and re-renders when following changes.
    FollowPillPresenter* pill = controller->followPill();
    QSignalSpy changed(pill, &FollowPillPresenter::changed);
    EXPECT_EQ(pill->text(), QStringLiteral("Following Pro Tools"));
    model->setFollowProTools(false);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(pill->text(), QStringLiteral("Manual"));
    EXPECT_EQ(pill->symbol(), QStringLiteral("link.badge.plus"));
    QColor background = ProTheme::orange();
    background.setAlphaF(0.18f);
    EXPECT_EQ(pill->background(), background);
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
    const Label paused{"pause.fill", "Paused", ProTheme::textSecondary()};
    const Label running{"play.fill", "Output running", ProTheme::green()};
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

}  // namespace
}  // namespace qv::ui
