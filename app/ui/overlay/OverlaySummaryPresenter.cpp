/*
 * Turns the model's learn summary and the shared size state into plain values for QML, and passes
 * presses on the summary's controls to the model or to the supplied actions. No value is cached:
 * the getters read model_ or state_ afresh, and the single changed signal makes the bindings read
 * again. Changes of the model's Accessibility flags arrive by way of state_, which signals for
 * them, so only the summary and the projected time are connected to the model directly.
 */
#include "app/ui/overlay/OverlaySummaryPresenter.h"

#include "app/model/WaveformViewModel.h"
#include "app/ui/overlay/OverlaySummaryState.h"
#include "app/ui/overlay/OverlayTheme.h"

namespace qv::ui {

OverlaySummaryPresenter::OverlaySummaryPresenter(WaveformViewModel& model,
                                                 OverlaySummaryState& state, Actions actions,
                                                 QObject* parent)
    : QObject(parent), model_(model), state_(state), actions_(std::move(actions)) {
    using Model = WaveformViewModel;
    connect(&state_, &OverlaySummaryState::changed, this, &OverlaySummaryPresenter::changed);
    connect(&model_, &Model::learnSummaryChanged, this, &OverlaySummaryPresenter::changed);
    connect(&model_, &Model::learnProjectedFastSecondsChanged, this,
            &OverlaySummaryPresenter::changed);
}

QString OverlaySummaryPresenter::iconName() const {
    // The absence of a summary counts as complete, so the triangle needs a summary whose counts
    // differ: 7 done of 8 gives the triangle, 8 of 8 the check mark.
    const auto& summary = model_.learnSummary();
    const bool complete = !summary || summary->done == summary->total;
    return complete ? QStringLiteral("checkmark.circle")
                    : QStringLiteral("exclamationmark.triangle");
}

int OverlaySummaryPresenter::summaryWidth() const { return state_.summarySize().width(); }
int OverlaySummaryPresenter::summaryHeight() const { return state_.summarySize().height(); }
int OverlaySummaryPresenter::subtitleWidth() const { return state_.subtitleWidth(); }
int OverlaySummaryPresenter::subtitleHeight() const { return state_.subtitleHeight(); }

OverlaySummaryPresenter::Area OverlaySummaryPresenter::area() const {
    // The grant flags are tested before the offer because showsAXPromo() may hold a decision
    // frozen when the summary arrived. It can still be true after access is granted, and tested
    // first it would hide the confirmation.
    if (model_.axAccessJustGranted()) return Area::Granted;
    if (model_.axGrantedNeedsRelaunch()) return Area::Relaunch;
    if (state_.showsAXPromo()) return Area::Promotion;
    return Area::None;
}

QString OverlaySummaryPresenter::promotionSentence() const {
    const auto& seconds = model_.learnProjectedFastSeconds();
    if (!seconds) return {};
    return QStringLiteral(
               "Learning 2 stem buses? With Accessibility access, this learn would have taken "
               "about ") +
           QString::fromStdString(WaveformViewModel::formatLearnDuration(*seconds)) +
           QLatin1Char('.');
}

// Reads the live setting, not the frozen decision, so the box can show as ticked while area()
// still answers Promotion.
bool OverlaySummaryPresenter::promoSuppressed() const { return model_.axPromoSuppressed(); }

QString OverlaySummaryPresenter::checkboxSymbol() const {
    return promoSuppressed() ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
}

QColor OverlaySummaryPresenter::checkboxColor() const {
    if (promoSuppressed()) return OverlayTheme::accent();
    QColor color = OverlayTheme::textSecondary();
    color.setAlphaF(0.75f);
    return color;
}

void OverlaySummaryPresenter::ok() {
    // Calling an empty std::function throws, so without this action the button does nothing.
    if (actions_.dismiss) actions_.dismiss();
}

void OverlaySummaryPresenter::grantAccess() { model_.requestAccessibilityAccess(); }

// Emits nothing itself: the box is redrawn when the model's signal for the setting comes back
// through state_.
void OverlaySummaryPresenter::toggleDontShowAgain() {
    model_.setAxPromoSuppressed(!model_.axPromoSuppressed());
}

void OverlaySummaryPresenter::restart() {
    if (actions_.relaunch) actions_.relaunch(kRelaunchLabel);
}

}  // namespace qv::ui
