/*
 * Builds the waveform card's two band panels and its look rows over one model, and turns the
 * model's and the shared state's signals into the card's own. The controller keeps no copy of a
 * setting: the getters compute from the model or the shared state, and the actions write there, so
 * a change reaches the view only through the signals connected in the constructor. The name focus
 * takes the other direction, from the shared state into the model.
 */
#include "app/ui/console/WaveformCardController.h"

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/BandPanelPresenter.h"
#include "app/ui/console/ColorRowPresenter.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/console/LookReadouts.h"
#include "app/ui/console/SliderRowPresenter.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;
using Row = SliderRowPresenter;

}  // namespace

WaveformCardController::WaveformCardController(WaveformViewModel& model, ConsoleSharedState& state,
                                               const AccessibilityPreferences& a11y,
                                               QObject* parent)
    : QObject(parent), model_(model), state_(state) {
    Model& m = model_;
    // Both panels get the same shared state as the card, so what one of them writes there is seen
    // by the other and by the connections below.
    band1_ = new BandPanelPresenter(1, model_, state_, a11y, this);
    band2_ = new BandPanelPresenter(2, model_, state_, a11y, this);
    lookahead_ =
        Row::bound(Row::seconds(QStringLiteral("Lookahead"), 5, 15), m, &Model::lookaheadSeconds,
                   &Model::setLookaheadSeconds, &Model::lookaheadSecondsChanged, this);
    playheadPosition_ = Row::bound(Row::rawPercent(QStringLiteral("Playhead pos."), 0.25, 0.5), m,
                                   &Model::playheadRatio, &Model::setPlayheadRatio,
                                   &Model::playheadRatioChanged, this);
    playheadWidth_ = Row::bound(
        {QStringLiteral("Playhead width"), {0.5, 3.0, 0.1, {}}, &LookReadouts::multiplier}, m,
        &Model::playheadThickness, &Model::setPlayheadThickness, &Model::playheadThicknessChanged,
        this);
    outline_ =
        Row::bound(Row::rawPercent(QStringLiteral("Outline"), 0, 1), m, &Model::waveformOutline,
                   &Model::setWaveformOutline, &Model::waveformOutlineChanged, this);
    background_ = Row::bound(
        Row::rawPercent(QStringLiteral("Background"), 0, 0.6), m, &Model::waveformBackgroundOpacity,
        &Model::setWaveformBackgroundOpacity, &Model::waveformBackgroundOpacityChanged, this);
    // The timecode card has a Background row too.
    outline_->setOwner(QStringLiteral("Waveform"));
    background_->setOwner(QStringLiteral("Waveform"));
    playheadColor_ =
        new ColorRowPresenter(m, Model::ColorTarget::playhead, QStringLiteral("Playhead"),
                              ColorRowPresenter::playheadPresets(), this);

    connect(&m, &Model::importSessionWaveformLookChanged, this,
            &WaveformCardController::importSessionLookChanged);
    // The look rows' flag depends on both bands, so either band's visibility has to announce it.
    // With only one of the two connections, hiding or showing the other band would leave the rows
    // in their old state.
    connect(&m, &Model::waveformVisibleChanged, this,
            &WaveformCardController::lookControlsEnabledChanged);
    connect(&m, &Model::waveform2VisibleChanged, this,
            &WaveformCardController::lookControlsEnabledChanged);
    connect(&m, &Model::dataSourceChanged, this, &WaveformCardController::clearEnabledChanged);
    // Closes the loop that starts in reportSwapLine: the report goes to the shared state, and the
    // button's position is read again when the combined value changes.
    connect(&state_, &ConsoleSharedState::swapLineYChanged, this,
            &WaveformCardController::swapButtonYChanged);
    // The focus hand-off.
    connect(&state_, &ConsoleSharedState::editingNameSlotChanged, this,
            [this] { model_.setWaveformNameEditing(state_.editingNameSlot()); });
}

bool WaveformCardController::importSessionLook() const {
    return model().importSessionWaveformLook();
}

bool WaveformCardController::lookControlsEnabled() const {
    return model().waveformVisible() || model().waveform2Visible();
}

bool WaveformCardController::clearEnabled() const {
    return model().dataSource() == Model::DataSource::plugin;
}

// Turns the wanted centre into the top edge by taking off half the button's size. With panel 1
// ending at 200, the centre lies at 205 and the top at 200 + 5 - 16 = 189.
qreal WaveformCardController::swapButtonY() const {
    return state_.swapLineY() + kSwapButtonGapCentre - kSwapButtonSize / 2;
}

void WaveformCardController::toggleImportSessionLook() {
    model().setImportSessionWaveformLook(!model().importSessionWaveformLook());
}

void WaveformCardController::swapBands() { model().swapBandAssignments(); }

void WaveformCardController::clearWaveform() { model().sendClearWaveformCommand(); }

// Passes the report on as it is. Combining it with earlier ones is the shared state's work, so a 0
// must not be filtered or replaced here.
void WaveformCardController::reportSwapLine(qreal y) { state_.reportSwapLine(y); }

}  // namespace qv::ui
