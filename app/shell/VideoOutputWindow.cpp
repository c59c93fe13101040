#include "app/shell/VideoOutputWindow.h"

#include <QEvent>
#include <QMargins>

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

geometry::Rect VideoOutputWindow::frame() const { return toRect(frameGeometry()); }

geometry::Rect VideoOutputWindow::contentRect() const { return toRect(geometry()); }

void VideoOutputWindow::setFrame(const geometry::Rect& f) {
    const QMargins margins = frameMargins();
    const QSize contentSize(wholePixels(f.width) - margins.left() - margins.right(),
                            wholePixels(f.height) - margins.top() - margins.bottom());
    if (!isVisible()) {
        // Not yet decorated: the window manager places the frame's corner where it is asked.
        setFramePosition(QPoint(wholePixels(f.x), wholePixels(f.y)));
        resize(contentSize);
        return;
    }
    const QRect content(QPoint(wholePixels(f.x) + margins.left(), wholePixels(f.y) + margins.top()),
                        contentSize);
    if (content != geometry()) setGeometry(content);
}

void VideoOutputWindow::setChromeHidden(bool hidden) {
    if (chromeHidden() != hidden) setFlag(Qt::FramelessWindowHint, hidden);
}

void VideoOutputWindow::setStaysOnTop(bool onTop) {
    if (staysOnTop() != onTop) setFlag(Qt::WindowStaysOnTopHint, onTop);
}

bool VideoOutputWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close && isVisible()) emit willClose();
    return QQuickWindow::event(event);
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
