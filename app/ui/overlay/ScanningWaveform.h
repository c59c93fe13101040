#pragma once

// The scanning waveform above the learning overlay's title (QML `ScanningWaveform`): draws
// ScanningWaveformFrame for the current time and its size, transparent where nothing is drawn,
// and asks for a redraw every 34 ms while it is on screen (shown, in a shown window), so it never
// draws more than 30 times a second and never pauses there. Off screen it asks for nothing: its
// window would draw each of those frames for nothing to see.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QTimer>

#include "app/ui/overlay/ScanningWaveformFrame.h"

class QPainter;

namespace qv::ui {

class ScanningWaveform : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    // Whole milliseconds at or above 1/30 s.
    static constexpr int kRedrawIntervalMs = 34;

    explicit ScanningWaveform(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    // Fills `frame` with the overlay's colours (bars, then playhead, then marker), antialiased.
    static void draw(QPainter& painter, const ScanningWaveformFrame& frame);

private:
    // Starts or stops the redraws as the item comes on screen or leaves it.
    void followScreen();

    QTimer redraw_;
    QMetaObject::Connection windowShown_;
};

}  // namespace qv::ui
