/*
 * Binds four slider rows to the model's timecode properties and forwards the card's two toggles to
 * the model. The card's expansion and switch are not stored here: a click writes the model, the
 * model's change signal is relayed as one of the controller's own, and the bindings then read the
 * model again through the getters. The rows are made once, in the constructor, so their properties
 * never need a change signal.
 */
#include "app/ui/console/TimecodeCardController.h"

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/LookReadouts.h"
#include "app/ui/console/SliderRowPresenter.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;
using Row = SliderRowPresenter;

}  // namespace

TimecodeCardController::TimecodeCardController(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    Model& m = model_;
    verticalPosition_ = Row::bound(
        {QStringLiteral("Vertical position"), {0, 1, 0, {}}, &LookReadouts::truncatedPercent}, m,
        &Model::tcCenterY, &Model::setTcCenterY, &Model::tcCenterYChanged, this);
    horizontalPosition_ = Row::bound(
        {QStringLiteral("Horizontal position"), {0, 1, 0, {0.5}}, &LookReadouts::truncatedPercent},
        m, &Model::tcCenterX, &Model::setTcCenterX, &Model::tcCenterXChanged, this);
    size_ = Row::bound(
        {QStringLiteral("Size"), {0.02, 0.42, 0, {}}, &LookReadouts::timecodeSizePercent}, m,
        &Model::tcHeight, &Model::setTcHeight, &Model::tcHeightChanged, this);
    background_ = Row::bound(
        {QStringLiteral("Background"), {0, 1, 0.01, {}}, &LookReadouts::spacedRoundedPercent}, m,
        &Model::tcBackground, &Model::setTcBackground, &Model::tcBackgroundChanged, this);
    // The waveform panels and card have rows of the same labels.
    for (Row* row : {verticalPosition_, horizontalPosition_, size_, background_})
        row->setOwner(QStringLiteral("Timecode"));

    // expanded, chevron and headerHint all notify through expandedChanged, so this one relay
    // renews the three together.
    connect(&m, &Model::tcCardExpandedChanged, this, &TimecodeCardController::expandedChanged);
    // The switch and the symbol's colour share this relay in the same way, so they cannot drift
    // apart.
    connect(&m, &Model::tcEnabledChanged, this, &TimecodeCardController::timecodeOnChanged);
}

bool TimecodeCardController::expanded() const { return model().tcCardExpanded(); }

QString TimecodeCardController::chevron() const {
    return expanded() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QString TimecodeCardController::headerHint() const {
    return expanded() ? QStringLiteral("Hide timecode settings")
                      : QStringLiteral("Show timecode settings");
}

bool TimecodeCardController::timecodeOn() const { return model().tcEnabled(); }

QColor TimecodeCardController::symbolTint() const {
    return timecodeOn() ? ProTheme::textPrimary() : ProTheme::textSecondary();
}

// Writes only the model. The chevron and its hint turn when the model's signal comes back, so a
// change made elsewhere updates them too.
void TimecodeCardController::toggleExpanded() {
    model().setTcCardExpanded(!model().tcCardExpanded());
}

void TimecodeCardController::toggleTimecode() { model().setTcEnabled(!model().tcEnabled()); }

}  // namespace qv::ui
