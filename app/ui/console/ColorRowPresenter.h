#pragma once

// One colour row of the console: its preset swatches, the swatch of the target's current
// colour and the colour-panel button. A preset writes the target's colour at once (sRGB,
// opacity 1) and leaves the panel's target alone; the button makes the row's target the
// model's activeColorTarget, or clears it while the row is the active one. The application
// shell follows activeColorTarget with the shared colour panel; the row only sets the flag.
// Thread: main. The model outlives the row.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "app/model/SrgbColor.h"
#include "app/model/WaveformViewModel.h"

namespace qv::ui {

class ColorRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's card controllers")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QList<QColor> presets READ presets CONSTANT)
    // The presets' accessible names, in the same order ("Color preset 1", ...).
    Q_PROPERTY(QStringList presetNames READ presetNames CONSTANT)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor NOTIFY activeChanged)
    Q_PROPERTY(qreal outlineWidth READ outlineWidth NOTIFY activeChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY activeChanged)
    Q_PROPERTY(QColor symbolColor READ symbolColor NOTIFY activeChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY activeChanged)
    // The panel button's name for assistive technology: the hint and what the row colours.
    Q_PROPERTY(QString panelButtonName READ panelButtonName NOTIFY activeChanged)

public:
    using Target = WaveformViewModel::ColorTarget;

    // The presets of the band rows and of the playhead row, in their order.
    static const std::vector<SrgbColor>& waveformPresets();
    static const std::vector<SrgbColor>& playheadPresets();

    static QColor toQColor(const SrgbColor& color);

    ColorRowPresenter(WaveformViewModel& model, Target target, QString label,
                      const std::vector<SrgbColor>& presets, QObject* parent);

    Target target() const { return target_; }
    QString label() const { return label_; }
    QList<QColor> presets() const;
    QStringList presetNames() const;
    QColor color() const { return toQColor(targetColor()); }
    bool active() const { return model_.activeColorTarget() == target_; }
    QColor outlineColor() const;
    qreal outlineWidth() const { return active() ? 2 : 1; }
    QString symbol() const;
    QColor symbolColor() const;
    QString hint() const;
    QString panelButtonName() const;
    // What the row belongs to ("Waveform 1"), which names its presets and button apart from
    // those of the other rows. Set by the maker, before a view reads the row.
    void setOwner(QString owner) { owner_ = std::move(owner); }

    // The swatch of preset `index` was clicked; an index out of the list does nothing.
    Q_INVOKABLE void pickPreset(int index);
    // The colour-panel button was clicked.
    Q_INVOKABLE void togglePanel();

signals:
    void colorChanged();
    void activeChanged();

private:
    const SrgbColor& targetColor() const;

    WaveformViewModel& model_;
    const Target target_;
    const QString label_;
    const std::vector<SrgbColor> presets_;
    QString owner_;
};

}  // namespace qv::ui
