/*
 * Paints the animation's frame for the present moment and keeps a repeating timer running only
 * while the item is on screen. The item's visibility, its window and that window's visibility all
 * lead to followScreen(), which alone starts and stops the timer. A tick only requests a repaint;
 * paint() then computes the frame from the wall clock, so a late tick skips ahead instead of
 * slowing the motion.
 */
#include "app/ui/overlay/ScanningWaveform.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <chrono>

#include "app/ui/kit/SmoothRect.h"
#include "app/ui/overlay/OverlayTheme.h"

namespace qv::ui {

namespace {
QRectF toRect(const ScanningWaveformFrame::Rect& r) { return {r.x, r.y, r.width, r.height}; }
}  // namespace

ScanningWaveform::ScanningWaveform(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
    // A coarse timer may drift by about 5 percent, here 1.7 ms, and so fire early enough to pass
    // 30 frames a second.
    redraw_.setTimerType(Qt::PreciseTimer);
    redraw_.setInterval(kRedrawIntervalMs);
    connect(&redraw_, &QTimer::timeout, this, [this] { update(); });
    connect(this, &QQuickItem::visibleChanged, this, &ScanningWaveform::followScreen);
    connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
        // Without this, a window the item has left would still call followScreen().
        disconnect(windowShown_);
        if (window) {
            windowShown_ =
                connect(window, &QWindow::visibleChanged, this, &ScanningWaveform::followScreen);
        }
        followScreen();
    });
}

void ScanningWaveform::followScreen() {
    const bool onScreen = isVisible() && window() != nullptr && window()->isVisible();
    // Several signals can report the same state; starting a running timer again would reset its
    // countdown.
    if (onScreen == redraw_.isActive()) return;
    if (onScreen) {
        redraw_.start();
        // Draws at once instead of after the first interval.
        update();
    } else {
        redraw_.stop();
    }
}

void ScanningWaveform::paint(QPainter* painter) {
    const double t =
        ScanningWaveformFrame::secondsSinceReferenceDate(std::chrono::system_clock::now());
    draw(*painter, ScanningWaveformFrame::at(t, width(), height()));
}

void ScanningWaveform::draw(QPainter& painter, const ScanningWaveformFrame& frame) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QColor white(Qt::white);
    const QColor accent = OverlayTheme::accent();
    for (const ScanningWaveformFrame::Bar& bar : frame.bars) {
        painter.setBrush(bar.tint == ScanningWaveformFrame::Tint::white ? white : accent);
        painter.drawPath(
            SmoothRect::continuousPath(toRect(bar.rect), ScanningWaveformFrame::kBarRadius));
    }
    // This brush fills the marker below as well.
    painter.setBrush(OverlayTheme::playheadRed());
    painter.drawPath(
        SmoothRect::continuousPath(toRect(frame.playhead), ScanningWaveformFrame::kPlayheadRadius));
    QPainterPath marker;
    marker.setFillRule(Qt::WindingFill);
    marker.moveTo(frame.marker[0].x, frame.marker[0].y);
    marker.lineTo(frame.marker[1].x, frame.marker[1].y);
    marker.lineTo(frame.marker[2].x, frame.marker[2].y);
    marker.closeSubpath();
    painter.drawPath(marker);
    painter.restore();
}

}  // namespace qv::ui
