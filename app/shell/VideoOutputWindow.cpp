#include "app/shell/VideoOutputWindow.h"

#include <QEvent>

#include <cmath>

#include "app/shell/QtRect.h"

namespace qv {
namespace {

int wholePixels(double value) { return int(std::lround(value)); }

}  // namespace

VideoOutputWindow::VideoOutputWindow() {
    setFlags(kWindowedFlags);
    setTitle(kTitle);
    setColor(Qt::black);
    resize(kInitialContentSize);
}

VideoOutputWindow::~VideoOutputWindow() = default;

geometry::Rect VideoOutputWindow::frame() const { return toRect(geometry()); }

geometry::Rect VideoOutputWindow::contentRect() const { return toRect(geometry()); }

void VideoOutputWindow::setFrame(const geometry::Rect& f) {
    // The content's own rectangle, which the window manager keeps where it is asked (Qt asks
    // with static gravity), shown or not, decorated or not: no decoration size takes part, so
    // nothing depends on when the window manager reports it.
    const QRect content(wholePixels(f.x), wholePixels(f.y), wholePixels(f.width),
                        wholePixels(f.height));
    if (!isVisible() || content != geometry()) setGeometry(content);
}

QMargins VideoOutputWindow::decorations() const {
    return isVisible() && !chromeHidden() ? frameMargins() : QMargins();
}

void VideoOutputWindow::setChromeHidden(bool hidden) {
    if (chromeHidden() != hidden) setFlag(Qt::FramelessWindowHint, hidden);
}

void VideoOutputWindow::setStaysOnTop(bool onTop) {
    if (staysOnTop() != onTop) setFlag(Qt::WindowStaysOnTopHint, onTop);
}

bool VideoOutputWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close && isVisible()) emit willClose();
    const bool handled = QQuickWindow::event(event);
    if (event->type() == QEvent::Expose && isExposed()) emit didExpose();
    return handled;
}

void VideoOutputWindow::moveEvent(QMoveEvent* event) {
    QQuickWindow::moveEvent(event);
    emit didMove();
}

void VideoOutputWindow::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    // The platform has no aspect lock: the size the window manager gave is corrected once,
    // keeping the top edge (the correction's own resize is then within the slack).
    if (aspect_ && !couvreLaDalleEntiere_) {
        if (const auto trimmed = geometry::aspectTrimmedFrame(frame(), contentRect(), *aspect_))
            setFrame(*trimmed);
    }
    emit didResize();
}

}  // namespace qv
