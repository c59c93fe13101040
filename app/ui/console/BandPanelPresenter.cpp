/*
 * Fills one band's panel by picking, from the slot number, which of the model's paired properties
 * to read, write and listen to. The constructor binds the rows and the notices once; after that
 * the getters keep no copies and read the model, the shared state and the display options afresh.
 * Control runs in a loop: the view calls a toggle or setter, which writes the model or the shared
 * state and emits nothing itself, and the notice that comes back is passed on as changed(), on
 * which the view reads the getters again. A getter that reads a new source therefore needs a
 * matching connection in the constructor.
 */
#include "app/ui/console/BandPanelPresenter.h"

#include "app/model/ShownName.h"
#include "app/ui/console/ColorRowPresenter.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/console/LookReadouts.h"
#include "app/ui/console/SliderRowPresenter.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;

// One form serves both bands, so their amplitude rows cannot drift apart in label, numbers or
// readout.
SliderRowPresenter::Form amplitudeForm() {
    return {QStringLiteral("Amplitude"), {0.25, 10, 0.05, {}}, &LookReadouts::multiplier};
}

}  // namespace

// Slot 1 selects the first band's properties; any other number falls into the second band's
// branch, here and in the getters below. The slider pointers have no default value, so both
// branches must set all three before the owner loop uses them.
BandPanelPresenter::BandPanelPresenter(int slot, WaveformViewModel& model,
                                       ConsoleSharedState& state,
                                       const AccessibilityPreferences& a11y, QObject* parent)
    : QObject(parent), slot_(slot), model_(model), state_(state), a11y_(a11y) {
    Model& m = model_;
    const bool one = slot_ == 1;
    const QString position = QStringLiteral("Vertical position");
    const QString height = QStringLiteral("Height");
    if (one) {
        verticalPosition_ = SliderRowPresenter::bound(
            SliderRowPresenter::rangePercent(position, 0, 1), m, &Model::waveformVerticalPosition,
            &Model::setWaveformVerticalPosition, &Model::waveformVerticalPositionChanged, this);
        height_ = SliderRowPresenter::bound(SliderRowPresenter::rangePercent(height, 0.05, 0.5), m,
                                            &Model::waveformHeight, &Model::setWaveformHeight,
                                            &Model::waveformHeightChanged, this);
        // The first band's amplitude is the model's manualGain, while the second band's is
        // waveform2Gain: the names are not parallel as they are for position and height.
        amplitude_ =
            SliderRowPresenter::bound(amplitudeForm(), m, &Model::manualGain, &Model::setManualGain,
                                      &Model::manualGainChanged, this);
    } else {
        verticalPosition_ = SliderRowPresenter::bound(
            SliderRowPresenter::rangePercent(position, 0, 1), m, &Model::waveform2VerticalPosition,
            &Model::setWaveform2VerticalPosition, &Model::waveform2VerticalPositionChanged, this);
        height_ = SliderRowPresenter::bound(SliderRowPresenter::rangePercent(height, 0.05, 0.5), m,
                                            &Model::waveform2Height, &Model::setWaveform2Height,
                                            &Model::waveform2HeightChanged, this);
        amplitude_ =
            SliderRowPresenter::bound(amplitudeForm(), m, &Model::waveform2Gain,
                                      &Model::setWaveform2Gain, &Model::waveform2GainChanged, this);
    }
    color_ =
        new ColorRowPresenter(m, one ? Model::ColorTarget::waveform : Model::ColorTarget::waveform2,
                              QStringLiteral("Color"), ColorRowPresenter::waveformPresets(), this);
    // The two panels' rows carry the same labels: their band tells them apart.
    const QString owner = QStringLiteral("Waveform %1").arg(slot_);
    for (SliderRowPresenter* row : {verticalPosition_, height_, amplitude_}) row->setOwner(owner);
    color_->setOwner(owner);

    // Both bands' notices: a few spare re-renders of a small panel.
    for (auto signal : {&Model::waveformVisibleChanged, &Model::waveform2VisibleChanged,
                        &Model::waveform1InLearnChanged, &Model::waveform2InLearnChanged,
                        &Model::pluginConnectedChanged, &Model::waveform2HasDataChanged})
        connect(&m, signal, this, &BandPanelPresenter::changed);
    // A braced list in a range-for needs one pointer type for all its entries, so a signal with a
    // different signature cannot join these lists and needs a connect of its own.
    for (auto signal : {&Model::waveform1NameChanged, &Model::waveform2NameChanged,
                        &Model::band1SourceChanged, &Model::band2SourceChanged})
        connect(&m, signal, this, &BandPanelPresenter::changed);
    connect(&m, &Model::waveformColorChanged, this, &BandPanelPresenter::changed);
    connect(&m, &Model::waveform2ColorChanged, this, &BandPanelPresenter::changed);
    connect(&m, &Model::dataSourceChanged, this, &BandPanelPresenter::changed);
    connect(&m, &Model::expandedWaveformsChanged, this, &BandPanelPresenter::changed);
    // Every notice of the display options, also one that changes nothing the panel reads.
    connect(&a11y_, &AccessibilityPreferences::differentiateWithoutColorChanged, this,
            &BandPanelPresenter::changed);
    connect(&a11y_, &AccessibilityPreferences::reduceMotionChanged, this,
            &BandPanelPresenter::changed);
    // One notice feeds two signals. nameFocused has its own notify signal, but nameText depends on
    // the focus as well and is announced by changed(), so dropping either connection leaves one of
    // them stale. Both panels hear every change, also one that concerns the other slot.
    connect(&state_, &ConsoleSharedState::editingNameSlotChanged, this,
            &BandPanelPresenter::nameFocusedChanged);
    connect(&state_, &ConsoleSharedState::editingNameSlotChanged, this,
            &BandPanelPresenter::changed);
}

bool BandPanelPresenter::expanded() const { return model().expandedWaveforms().count(slot_) > 0; }

bool BandPanelPresenter::bandVisible() const {
    return slot_ == 1 ? model().waveformVisible() : model().waveform2Visible();
}

// The bands answer from different sources: the first has data exactly when the model's data source
// is the plug-in, the second has a flag of its own.
bool BandPanelPresenter::hasData() const {
    return slot_ == 1 ? model().dataSource() == Model::DataSource::plugin
                      : model().waveform2HasData();
}

// The connection is tested first, so a stored name is hidden while no plug-in is connected. For
// slot 2 with "Drums" stored, this gives "Waveform 2" when disconnected and "Drums" when
// connected; with nothing stored, a connected panel gives the model's default name.
QString BandPanelPresenter::displayName() const {
    if (!model().pluginConnected()) return namePlaceholder();
    const std::string& stored = slot_ == 1 ? model().waveform1Name() : model().waveform2Name();
    return shownName(stored.empty() ? model().defaultBandName(slot_) : stored, NamePlace::alone);
}

// Unlike displayName(), an empty stored name stays empty here and does not turn into the default
// name, which would otherwise become text the user has to delete.
QString BandPanelPresenter::nameText() const {
    // Without a plug-in the field reads empty, except while it is being edited: a field that
    // read empty after each keystroke would keep only the last letter typed.
    if (!model().pluginConnected() && !nameFocused()) return QString();
    const std::string& stored = slot_ == 1 ? model().waveform1Name() : model().waveform2Name();
    // The name as stored while it is edited; a name taken from a track shows safely otherwise.
    if (nameFocused() || stored.empty()) return QString::fromStdString(stored);
    return shownName(stored, NamePlace::alone);
}

QString BandPanelPresenter::namePlaceholder() const {
    return QStringLiteral("Waveform %1").arg(slot_);
}

QString BandPanelPresenter::nameFieldName() const {
    return QStringLiteral("Waveform %1 name").arg(slot_);
}

// While no name is being edited the shared slot is an empty optional, which equals no number, so
// both panels read false.
bool BandPanelPresenter::nameFocused() const { return state_.editingNameSlot() == slot_; }

// With the option on, the icon carries the slot number ("1.circle", "2.circle"), so the bands can
// be told apart without their tint.
QString BandPanelPresenter::icon() const {
    if (!a11y_.differentiateWithoutColor()) return QStringLiteral("waveform.fill");
    return QStringLiteral("%1.circle").arg(slot_);
}

QColor BandPanelPresenter::iconTint() const {
    if (!bandVisible()) return ProTheme::textSecondary();
    return ColorRowPresenter::toQColor(slot_ == 1 ? model().waveformColor()
                                                  : model().waveform2Color());
}

QString BandPanelPresenter::chevron() const {
    return expanded() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QString BandPanelPresenter::headerHint() const {
    return expanded() ? QStringLiteral("Hide waveform settings")
                      : QStringLiteral("Show waveform settings");
}

bool BandPanelPresenter::inLearn() const {
    return slot_ == 1 ? model().waveform1InLearn() : model().waveform2InLearn();
}

QString BandPanelPresenter::learnSwitchLabel() const {
    return QStringLiteral("Include waveform %1 in Learn").arg(slot_);
}

QString BandPanelPresenter::visibilitySwitchLabel() const {
    return QStringLiteral("Show waveform %1").arg(slot_);
}

void BandPanelPresenter::toggleExpanded() { model().toggleWaveformExpanded(slot_); }

// Switching the band off also turns settingsEnabled() false and greys the icon, since both follow
// bandVisible().
void BandPanelPresenter::toggleVisible() {
    if (slot_ == 1)
        model().setWaveformVisible(!model().waveformVisible());
    else
        model().setWaveform2Visible(!model().waveform2Visible());
}

void BandPanelPresenter::toggleInLearn() {
    if (slot_ == 1)
        model().setWaveform1InLearn(!model().waveform1InLearn());
    else
        model().setWaveform2InLearn(!model().waveform2InLearn());
}

// The text is stored as UTF-8, which nameText() decodes again while the field is edited, so
// accented letters survive the round trip.
void BandPanelPresenter::setNameText(const QString& text) {
    model().setWaveformName(text.toStdString(), slot_);
}

// A loss clears the shared slot only if it still names this band. When focus moves from field 1 to
// field 2 and the gain is reported first, the slot is already 2; the late loss from field 1 then
// finds nameFocused() false and leaves it alone. Without that test it would end the edit just
// begun in field 2.
void BandPanelPresenter::nameFocusChanged(bool hasFocus) {
    if (hasFocus)
        state_.setEditingNameSlot(slot_);
    else if (nameFocused())
        state_.setEditingNameSlot(std::nullopt);
}

// Clears the slot without asking whose it is. If the field loses focus afterwards,
// nameFocusChanged(false) finds nothing left to clear.
void BandPanelPresenter::submitName() { state_.setEditingNameSlot(std::nullopt); }

}  // namespace qv::ui
