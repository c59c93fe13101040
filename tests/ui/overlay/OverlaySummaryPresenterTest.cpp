// The learn summary's body rules: the icon, the Accessibility area by priority, the size decision
// frozen while a summary is shown, the offer's sentence, and what the controls call.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <vector>

#include "app/ui/overlay/OverlaySummaryPresenter.h"
#include "app/ui/overlay/OverlaySummaryState.h"
#include "app/ui/overlay/OverlayTheme.h"
#include "tests/model/FollowFixture.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using Summary = WaveformViewModel::LearnSummary;
using Area = OverlaySummaryPresenter::Area;

// Drives a real model and a real summary state through the presenter and reads back what the
// summary would show. The model supplies the facts, the state keeps one decision about the
// promotion, taken when a summary arrives, and the presenter turns both into icon, area, size and
// text. The tests therefore set the slow flag and the suppression before the summary, since later
// changes leave the decision alone until dismissLearnSummary clears it. The two actions only
// record their calls, in dismissals and relaunches.
class OverlaySummaryPresenterTest : public test::ModelFixture {
protected:
    std::unique_ptr<OverlaySummaryState> state;
    // Declared after the state, so it is destroyed before it: the presenter keeps reading the
    // state it was built on, and the model in the base class outlives both.
    std::unique_ptr<OverlaySummaryPresenter> presenter;
    int dismissals = 0;
    std::vector<std::string> relaunches;

    void SetUp() override {
        build();
        state = std::make_unique<OverlaySummaryState>(*model);
        OverlaySummaryPresenter::Actions actions;
        actions.dismiss = [this] { ++dismissals; };
        actions.relaunch = [this](const std::string& label) { relaunches.push_back(label); };
        presenter = std::make_unique<OverlaySummaryPresenter>(*model, *state, std::move(actions));
    }
};

TEST_F(OverlaySummaryPresenterTest, IconAreaAndSize) {
    struct Case {
        const char* name;
        Summary summary;
        bool slow, suppressed, granted, relaunch;
        // The triangle goes with a first count below the second, even when the text is empty, as
        // in the last case with 1 of 2.
        const char* icon;
        Area area;
        QSize size;
        int subtitleWidth;
    };
    const QSize small = OverlaySummaryState::kSummarySize;
    const QSize large = OverlaySummaryState::kPromoSummarySize;
    const Case cases[] = {
        {"complete, nothing to offer", {3, 3, ""}, false, false, false, false,
         "checkmark.circle", Area::None, small, 340},
        {"cut short", {1, 3, "Pro Tools quit"}, false, false, false, false,
         "exclamationmark.triangle", Area::None, small, 340},
        {"slow two-waveform learn", {1, 1, ""}, true, false, false, false, "checkmark.circle",
         Area::Promotion, large, 400},
        {"slow, offer turned off", {1, 1, ""}, true, true, false, false, "checkmark.circle",
         Area::None, small, 340},
        {"granted", {1, 1, ""}, true, false, true, false, "checkmark.circle", Area::Granted,
         large, 400},
        {"granted over relaunch", {1, 1, ""}, true, false, true, true, "checkmark.circle",
         Area::Granted, large, 400},
        {"relaunch needed", {1, 2, ""}, true, false, false, true, "exclamationmark.triangle",
         Area::Relaunch, large, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the decision held from the case before. Without this the slow learn in the third
        // case would still show the small size, because a new summary value alone does not decide
        // again.
        model->dismissLearnSummary();
        Access::setLearnSlowDualNoAX(*model, c.slow);
        model->setAxPromoSuppressed(c.suppressed);
        // The slow flag and the suppression have to be in place by now, because this call fixes
        // the decision. The granted and relaunch flags come after it and still change the area, so
        // they are read each time.
        Access::setLearnSummary(*model, c.summary);
        Access::setAxAccessJustGranted(*model, c.granted);
        Access::setAxGrantedNeedsRelaunch(*model, c.relaunch);
        EXPECT_EQ(presenter->iconName().toStdString(), c.icon);
        EXPECT_EQ(presenter->area(), c.area);
        EXPECT_EQ(QSize(presenter->summaryWidth(), presenter->summaryHeight()), c.size);
        EXPECT_EQ(presenter->subtitleWidth(), c.subtitleWidth);
    }
}

TEST_F(OverlaySummaryPresenterTest, DontShowAgainKeepsTheOfferUntilTheSummaryCloses) {
    Access::setLearnSlowDualNoAX(*model, true);
    Access::setLearnSummary(*model, Summary{1, 1, ""});
    ASSERT_EQ(presenter->area(), Area::Promotion);
    EXPECT_EQ(presenter->checkboxSymbol(), "square");
    EXPECT_NEAR(presenter->checkboxColor().alphaF(), 0.75, 0.01);

    QSignalSpy changed(presenter.get(), &OverlaySummaryPresenter::changed);
    presenter->toggleDontShowAgain();
    EXPECT_TRUE(model->axPromoSuppressed());
    EXPECT_FALSE(changed.isEmpty()) << "the tick shows at once";
    EXPECT_EQ(presenter->checkboxSymbol(), "checkmark.square.fill");
    EXPECT_EQ(presenter->checkboxColor(), OverlayTheme::accent());
    // The offer and the larger size stay, also through a new summary value.
    EXPECT_EQ(presenter->area(), Area::Promotion);
    Access::setLearnSummary(*model, Summary{1, 1, "again"});
    EXPECT_EQ(presenter->area(), Area::Promotion);
    EXPECT_EQ(presenter->summaryHeight(), 310);

    // Ticked again: the setting clears.
    presenter->toggleDontShowAgain();
    EXPECT_FALSE(model->axPromoSuppressed());
    // The third toggle leaves the suppression on, so there is a setting for the next summary to
    // take.
    presenter->toggleDontShowAgain();

    // The summary closes; the next one takes the setting.
    model->dismissLearnSummary();
    EXPECT_FALSE(state->promoDecision().has_value());
    Access::setLearnSummary(*model, Summary{1, 1, ""});
    // An empty optional means that no summary is shown; false means that one is shown and was
    // decided against the offer.
    EXPECT_EQ(state->promoDecision(), std::optional<bool>(false));
    EXPECT_EQ(presenter->area(), Area::None);
    EXPECT_EQ(presenter->summaryHeight(), 214);
}

TEST_F(OverlaySummaryPresenterTest, ASummaryAlreadyHeldIsDecidedAtOnce) {
    Access::setLearnSlowDualNoAX(*model, true);
    Access::setLearnSummary(*model, Summary{1, 1, ""});
    // Built after the summary was set, so it has to read the held value itself instead of waiting
    // for a change.
    OverlaySummaryState late(*model);
    EXPECT_EQ(late.promoDecision(), std::optional<bool>(true));
    model->setAxPromoSuppressed(true);
    EXPECT_TRUE(late.usesPromoSize());
}

TEST_F(OverlaySummaryPresenterTest, OfferSentence) {
    struct Case {
        std::optional<double> seconds;
        const char* tail;  // empty: no sentence
    };
    // Seconds are rounded before they are split into minutes: 59.5 becomes 60 and reads 1 min 00
    // s, not 0 min 60 s. Behind a minute count the seconds take two digits, so 125 gives 2 min 05
    // s.
    const Case cases[] = {
        {std::nullopt, ""},
        {42.4, "about 42 s."},
        {59.5, "about 1 min 00 s."},
        {125.0, "about 2 min 05 s."},
    };
    for (const Case& c : cases) {
        Access::setLearnProjectedFastSeconds(*model, c.seconds);
        const std::string sentence = presenter->promotionSentence().toStdString();
        if (!*c.tail) {
            EXPECT_EQ(sentence, "");
            continue;
        }
        EXPECT_EQ(sentence,
                  "Learning 2 stem buses? With Accessibility access, this learn would have taken " +
                      std::string(c.tail));
    }
}

TEST_F(OverlaySummaryPresenterTest, Controls) {
    Access::setLearnSummary(*model, Summary{1, 1, ""});
    presenter->ok();
    EXPECT_EQ(dismissals, 1);

    presenter->restart();
    EXPECT_EQ(relaunches, std::vector<std::string>{"accessibilité accordée"});

    // "Grant Access": the overlay is asked to drop first, then the prompt is shown once.
    QSignalSpy lowered(model.get(), &WaveformViewModel::lowerLearnMaskRequested);
    presenter->grantAccess();
    EXPECT_EQ(lowered.count(), 1);
    // The stored flag stands for the prompt here, as the test has no window to look for.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("axPromptShown")));
}

}  // namespace
}  // namespace qv::ui
