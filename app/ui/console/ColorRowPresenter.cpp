/*
 * Ties one colour of the waveform model to a row of swatches and a panel button. The target fixed
 * at construction decides, through three switches, which model signal is relayed, which colour is
 * read and which setter a preset calls. Neither the colour nor the active state is cached: a click
 * writes to the model, and its change signal makes the bound views read again. The owner has no
 * signal of its own, so a name read before it is set stays as it was.
 */
#include "app/ui/console/ColorRowPresenter.h"

#include <utility>

#include "app/ui/console/OwnedName.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

const std::vector<SrgbColor>& ColorRowPresenter::waveformPresets() {
    static const std::vector<SrgbColor> presets{
        {0.255, 0.412, 0.882, 1}, {0.196, 0.843, 0.294, 1}, {1.0, 0.584, 0.0, 1}, {1, 1, 1, 1}};
    return presets;
}

const std::vector<SrgbColor>& ColorRowPresenter::playheadPresets() {
    static const std::vector<SrgbColor> presets{
        {1.0, 0.18, 0.18, 1}, {0.255, 0.412, 0.882, 1}, {0.196, 0.843, 0.294, 1}, {1, 1, 1, 1}};
    return presets;
}

QColor ColorRowPresenter::toQColor(const SrgbColor& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue),
                            float(color.alpha));
}

ColorRowPresenter::ColorRowPresenter(WaveformViewModel& model, Target target, QString label,
                                     const std::vector<SrgbColor>& presets, QObject* parent)
    : QObject(parent), model_(model), target_(target), label_(std::move(label)), presets_(presets) {
    // Each row hears every change of the active target, so the row that loses the panel is redrawn
    // as well as the one that gains it.
    connect(&model_, &WaveformViewModel::activeColorTargetChanged, this,
            &ColorRowPresenter::activeChanged);
    switch (target_) {
        case Target::waveform:
            connect(&model_, &WaveformViewModel::waveformColorChanged, this,
                    &ColorRowPresenter::colorChanged);
            break;
        case Target::waveform2:
            connect(&model_, &WaveformViewModel::waveform2ColorChanged, this,
                    &ColorRowPresenter::colorChanged);
            break;
        case Target::playhead:
            connect(&model_, &WaveformViewModel::playheadColorChanged, this,
                    &ColorRowPresenter::colorChanged);
            break;
    }
}

QList<QColor> ColorRowPresenter::presets() const {
    QList<QColor> colors;
    for (const SrgbColor& preset : presets_) colors.append(toQColor(preset));
    return colors;
}

QStringList ColorRowPresenter::presetNames() const {
    QStringList names;
    // Names count from 1 but pickPreset() from 0: index 0 is read out as "preset 1".
    for (size_t i = 0; i < presets_.size(); ++i)
        names.append(QStringLiteral("%1 preset %2").arg(ownedName(owner_, label_)).arg(i + 1));
    return names;
}

const SrgbColor& ColorRowPresenter::targetColor() const {
    switch (target_) {
        case Target::waveform:
            return model_.waveformColor();
        case Target::waveform2:
            return model_.waveform2Color();
        // The playhead leaves the switch for the return at the end, so that the function returns a
        // colour on every path.
        case Target::playhead:
            break;
    }
    return model_.playheadColor();
}

QColor ColorRowPresenter::outlineColor() const {
    return active() ? ProTheme::accent() : QColor::fromRgbF(1, 1, 1, 0.2f);
}

QString ColorRowPresenter::symbol() const {
    return active() ? QStringLiteral("eyedropper.halffull") : QStringLiteral("eyedropper");
}

QColor ColorRowPresenter::symbolColor() const {
    return active() ? ProTheme::accent() : ProTheme::textSecondary();
}

QString ColorRowPresenter::hint() const {
    return active() ? QStringLiteral("Close color picker") : QStringLiteral("Open color picker");
}

QString ColorRowPresenter::panelButtonName() const {
    return QStringLiteral("%1 for %2").arg(hint(), ownedName(owner_, label_).toLower());
}

void ColorRowPresenter::pickPreset(int index) {
    // The range test must precede the cast below, where a negative index would turn into a huge
    // one.
    if (index < 0 || index >= int(presets_.size())) return;
    SrgbColor color = presets_[size_t(index)];
    color.alpha = 1;
    switch (target_) {
        case Target::waveform:
            model_.setWaveformColor(color);
            break;
        case Target::waveform2:
            model_.setWaveform2Color(color);
            break;
        case Target::playhead:
            model_.setPlayheadColor(color);
            break;
    }
}

void ColorRowPresenter::togglePanel() {
    // Another row's target or none gives this row's target; its own gives nullopt. The explicit
    // optional lets both branches share one type.
    model_.setActiveColorTarget(active() ? std::nullopt : std::optional<Target>(target_));
}

}  // namespace qv::ui
