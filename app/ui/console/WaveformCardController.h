#pragma once

// Behind the console's waveform card: the session-look checkbox, the two band panels with the
// swap button between them, the six look rows (lookahead, playhead position and width,
// outline, background, playhead colour) and Clear Waveform.
//
// - Focus hand-off: every change of the shared editingNameSlot (none included) goes to the
//   model's setWaveformNameEditing, which gives a band left with an empty name its default name.
// - The look rows are disabled as one group while both bands are hidden; the checkbox, the
//   panels, the swap button and Clear Waveform are not.
// - Clear Waveform is enabled only while band 1 holds the plug-in's data; a click empties the
//   model's learned-segment mirror and sends clear_waveform, and nothing else changes here.
// - The swap button sits over the band stack, centred 5 below panel 1's bottom edge
//   (the shared swapLineY, reported after each layout; a report of 0 leaves it).
// Thread: main. The model, the console's shared state and the display options outlive the card's
// controller.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/ui/console/BandPanelPresenter.h"
#include "app/ui/console/ColorRowPresenter.h"
#include "app/ui/console/SliderRowPresenter.h"

namespace qv::ui {

class AccessibilityPreferences;
class ConsoleSharedState;

class WaveformCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's controller")
    Q_PROPERTY(bool importSessionLook READ importSessionLook NOTIFY importSessionLookChanged)
    Q_PROPERTY(bool lookControlsEnabled READ lookControlsEnabled NOTIFY lookControlsEnabledChanged)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY clearEnabledChanged)
    // The swap button's top, in the band stack's coordinates.
    Q_PROPERTY(qreal swapButtonY READ swapButtonY NOTIFY swapButtonYChanged)
    Q_PROPERTY(qv::ui::BandPanelPresenter* band1 READ band1 CONSTANT)
    Q_PROPERTY(qv::ui::BandPanelPresenter* band2 READ band2 CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* lookaheadRow READ lookaheadRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* playheadPositionRow READ playheadPositionRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* playheadWidthRow READ playheadWidthRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* outlineRow READ outlineRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* backgroundRow READ backgroundRow CONSTANT)
    Q_PROPERTY(qv::ui::ColorRowPresenter* playheadColorRow READ playheadColorRow CONSTANT)

public:
    // The swap button's size and its centre's distance below panel 1's bottom edge.
    static constexpr double kSwapButtonSize = 32;
    static constexpr double kSwapButtonGapCentre = 5;

    WaveformCardController(WaveformViewModel& model, ConsoleSharedState& state,
                           const AccessibilityPreferences& a11y, QObject* parent);

    bool importSessionLook() const;
    bool lookControlsEnabled() const;
    bool clearEnabled() const;
    qreal swapButtonY() const;

    BandPanelPresenter* band1() const { return band1_; }
    BandPanelPresenter* band2() const { return band2_; }
    SliderRowPresenter* lookaheadRow() const { return lookahead_; }
    SliderRowPresenter* playheadPositionRow() const { return playheadPosition_; }
    SliderRowPresenter* playheadWidthRow() const { return playheadWidth_; }
    SliderRowPresenter* outlineRow() const { return outline_; }
    SliderRowPresenter* backgroundRow() const { return background_; }
    ColorRowPresenter* playheadColorRow() const { return playheadColor_; }

    Q_INVOKABLE void toggleImportSessionLook();
    Q_INVOKABLE void swapBands();
    Q_INVOKABLE void clearWaveform();
    // Panel 1's bottom edge in the band stack's coordinates, after a layout.
    Q_INVOKABLE void reportSwapLine(qreal y);

signals:
    void importSessionLookChanged();
    void lookControlsEnabledChanged();
    void clearEnabledChanged();
    void swapButtonYChanged();

private:
    WaveformViewModel& model() const { return model_; }

    WaveformViewModel& model_;
    ConsoleSharedState& state_;
    BandPanelPresenter* band1_;
    BandPanelPresenter* band2_;
    SliderRowPresenter* lookahead_;
    SliderRowPresenter* playheadPosition_;
    SliderRowPresenter* playheadWidth_;
    SliderRowPresenter* outline_;
    SliderRowPresenter* background_;
    ColorRowPresenter* playheadColor_;
};

}  // namespace qv::ui
