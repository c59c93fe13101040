#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>

#include <memory>
#include <optional>

#include "app/model/WaveformViewModel.h"

class QColorDialog;

namespace qv {

// The one colour panel of the application: a non-modal colour dialog beside the console that
// edits the colour the console asked for (the model's activeColorTarget). Each picked colour is
// stored opaque in the model, for the target it was picked for; closing the panel clears the
// target, and the model's subscription then calls close().
// Thread: main. The model must outlive it; the console window may go first.
class ColorPanel final : public QObject {
    Q_OBJECT

public:
    // Between the console's right edge and the panel.
    static constexpr int kPanelGap = 8;
    // Stands for the panel's height while it has none yet.
    static constexpr int kFallbackHeight = 395;

    explicit ColorPanel(WaveformViewModel& model, QObject* parent = nullptr);
    ~ColorPanel() override;

    // The window the panel stands beside, and follows while it is visible.
    void setConsoleWindow(QWindow* console);

    // Shows the panel with the target's colour, beside the console, and (re)starts watching
    // its colour and its closing.
    void show(WaveformViewModel::ColorTarget target);
    // Stops watching the panel and hides it.
    void close();
    // Puts the panel beside the console when the console is visible.
    void positionColorPanel();
    bool isVisible() const;

    // The panel's top-left corner (Qt's space, y down) for a console frame, the panel's frame
    // size and the screen's available area: right of the console by the gap, pulled back from
    // the area's right edge when it would pass it (its left edge wins when the panel is wider
    // than the area), bottoms aligned, kept inside the area vertically (its bottom edge wins
    // when the panel is taller than the area).
    static QPoint panelOrigin(const QRect& console, QSize panel, const QRect& available);

    QColorDialog* dialog() const { return dialog_.get(); }

protected:
    // The dialog's closing by the user; its first exposure after a show (placed again with the
    // window manager's frame).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void colorPicked(WaveformViewModel::ColorTarget target, const QColor& color);
    void endObservations();

    WaveformViewModel& model_;
    std::unique_ptr<QColorDialog> dialog_;
    QPointer<QWindow> console_;
    QMetaObject::Connection colorObservation_;
    bool watchingVisibility_ = false;
    // Whether the panel was placed again since its last show, once framed by the window manager.
    bool framed_ = false;
};

}  // namespace qv
