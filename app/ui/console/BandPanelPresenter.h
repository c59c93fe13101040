#pragma once

// One waveform band's panel of the console's waveform card (slot 1 or 2): the header line (band
// icon tinted by the band colour while the band is shown, display name, "no data" badge,
// chevron, visibility switch), and while expanded the settings column (name field, vertical
// position, height, amplitude, colour) and the Include-in-Learn switch. Everything lives in the
// model, except the name field's keyboard focus, which is the console's shared editingNameSlot.
//
// Display name: "Waveform N" while no plug-in is connected, else the stored name, else the
// model's default band name (a track's), as a name from outside is shown (shownName). The name
// field reads empty while no plug-in is connected, except while it is being edited (it then
// reads the stored name as it is, so that typing keeps every letter), shows the stored name as
// the display name does otherwise, and writes the stored name on every keystroke whatever the
// connection. Return in the field
// clears editingNameSlot (the waveform card hands every change of it to the model).
// Thread: main. The model, the console's shared state and the display options outlive the
// presenter.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/ColorRowPresenter.h"
#include "app/ui/console/SliderRowPresenter.h"

namespace qv::ui {

class AccessibilityPreferences;
class ConsoleSharedState;

class BandPanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the waveform card's controller")
    Q_PROPERTY(int slot READ slot CONSTANT)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool bandVisible READ bandVisible NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString nameText READ nameText NOTIFY changed)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
    // The name field's accessible name: "Waveform N name".
    Q_PROPERTY(QString nameFieldName READ nameFieldName CONSTANT)
    Q_PROPERTY(bool nameFocused READ nameFocused NOTIFY nameFocusedChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QColor iconTint READ iconTint NOTIFY changed)
    Q_PROPERTY(QString chevron READ chevron NOTIFY changed)
    Q_PROPERTY(QString headerHint READ headerHint NOTIFY changed)
    Q_PROPERTY(bool settingsEnabled READ settingsEnabled NOTIFY changed)
    Q_PROPERTY(bool inLearn READ inLearn NOTIFY changed)
    Q_PROPERTY(QString learnSwitchLabel READ learnSwitchLabel CONSTANT)
    Q_PROPERTY(QString visibilitySwitchLabel READ visibilitySwitchLabel CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* verticalPositionRow READ verticalPositionRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* heightRow READ heightRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* amplitudeRow READ amplitudeRow CONSTANT)
    Q_PROPERTY(qv::ui::ColorRowPresenter* colorRow READ colorRow CONSTANT)

public:
    BandPanelPresenter(int slot, WaveformViewModel& model, ConsoleSharedState& state,
                       const AccessibilityPreferences& a11y, QObject* parent);

    int slot() const { return slot_; }
    bool expanded() const;
    bool bandVisible() const;
    bool hasData() const;
    QString displayName() const;
    QString nameText() const;
    QString namePlaceholder() const;
    QString nameFieldName() const;
    bool nameFocused() const;
    QString icon() const;
    QColor iconTint() const;
    QString chevron() const;
    QString headerHint() const;
    // The settings column; the Learn row and the visibility switch are never disabled.
    bool settingsEnabled() const { return bandVisible(); }
    bool inLearn() const;
    QString learnSwitchLabel() const;
    QString visibilitySwitchLabel() const;

    SliderRowPresenter* verticalPositionRow() const { return verticalPosition_; }
    SliderRowPresenter* heightRow() const { return height_; }
    SliderRowPresenter* amplitudeRow() const { return amplitude_; }
    ColorRowPresenter* colorRow() const { return color_; }

    // The header line was clicked.
    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void toggleVisible();
    Q_INVOKABLE void toggleInLearn();
    // Every keystroke of the name field.
    Q_INVOKABLE void setNameText(const QString& text);
    // The name field gained or lost the keyboard focus.
    Q_INVOKABLE void nameFocusChanged(bool hasFocus);
    // Return in the name field.
    Q_INVOKABLE void submitName();

signals:
    void changed();
    void nameFocusedChanged();

private:
    WaveformViewModel& model() const { return model_; }

    const int slot_;
    WaveformViewModel& model_;
    ConsoleSharedState& state_;
    const AccessibilityPreferences& a11y_;
    SliderRowPresenter* verticalPosition_;
    SliderRowPresenter* height_;
    SliderRowPresenter* amplitude_;
    ColorRowPresenter* color_;
};

}  // namespace qv::ui
