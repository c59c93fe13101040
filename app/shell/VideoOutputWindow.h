#pragma once

#include <QMargins>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <optional>

#include "app/shell/WindowGeometry.h"

namespace qv {

// The pop-out video window: a top-level window with a black background whose frame the
// application delegate's video-window rules place (VideoWindowManager). Its frame is the
// rectangle of its content in Qt's space (the window manager's decorations left out; in full
// screen, without decorations, the whole window): the one rectangle that does not depend on
// whether, and when, a window manager has reported the decorations' size, so that a frame read
// back and set again puts the window exactly where it was.
//
// What the platform has no equivalent of is kept here: the content aspect lock (corrected once
// whenever the window manager reports a resize, keeping the top edge) and the full-screen cover
// flag. One didMove or didResize is emitted per move or resize the platform reports, willClose
// when the user closes the window (the window is then hidden; its owner drops it).
// Thread: main.
class VideoOutputWindow final : public QQuickWindow {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Quorvelle Pro: Video Output");
    // The content size a new window is built with, before its frame is placed.
    static constexpr QSize kInitialContentSize{960, 540};
    // Titled, closable, minimisable and resizable: the window manager's own title bar.
    static constexpr Qt::WindowFlags kWindowedFlags = Qt::Window;

    VideoOutputWindow();
    ~VideoOutputWindow() override;

    // True while in windowed full screen: the window may cover its whole screen, panels
    // included, and the aspect lock stands aside.
    bool couvreLaDalleEntiere() const { return couvreLaDalleEntiere_; }
    void setCouvreLaDalleEntiere(bool value) { couvreLaDalleEntiere_ = value; }

    geometry::Rect frame() const;
    geometry::Rect contentRect() const;
    // Puts the content at the frame, shown or not.
    void setFrame(const geometry::Rect& frame);
    // The decorations around the content while the window manager shows them; none before the
    // window is first shown, without a window manager and without chrome.
    QMargins decorations() const;

    // The content's width over height; nothing for free resizing.
    std::optional<geometry::Size> contentAspectRatio() const { return aspect_; }
    void setContentAspectRatio(std::optional<geometry::Size> aspect) { aspect_ = aspect; }

    // Without chrome (full screen): no decorations, no buttons of the window manager.
    bool chromeHidden() const { return flags().testFlag(Qt::FramelessWindowHint); }
    void setChromeHidden(bool hidden);
    // Above the other windows (always on top).
    bool staysOnTop() const { return flags().testFlag(Qt::WindowStaysOnTopHint); }
    void setStaysOnTop(bool onTop);

signals:
    void didMove();
    void didResize();
    void willClose();
    // The window has been shown on the screen (the window manager has framed it by then).
    void didExpose();

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool couvreLaDalleEntiere_ = false;
    std::optional<geometry::Size> aspect_;
};

}  // namespace qv
