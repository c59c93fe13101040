#pragma once

#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "app/shell/VideoOutputWindow.h"
#include "app/shell/WindowGeometry.h"
#include "app/ui/kit/SoftwareRenderGate.h"

class QScreen;

namespace qv {

class MainExecutor;
class UserDefaults;

class WaveformViewModel;
namespace ui {
class UiEngine;
}

// The application delegate's pop-out video window: built on demand around PopoutVideoView, kept
// on the connected screens, locked to the video's aspect, its frame and always-on-top state
// remembered in the user defaults and reported to the Pro Tools session (set_view_state), the
// session's frame applied (view_state), windowed full screen and pinning.
//
// Frames are in Qt's space (top-left origin, y pointing down) and are the window's frame
// geometry. The screens are Qt's, in its order; the primary screen stands for the main screen.
// Every placement rule is a pure function of WindowGeometry; this class applies them.
//
// Closing the window by the user drops it (its observers with it) and clears the pop-out and
// full-screen flags; hiding it on Pop In is the owner's work (the model's isVideoPoppedOut),
// and the next showVideoOutputWindow() shows the same window again. Qt closes every window when
// the application quits: that close is not the user's, and changes nothing of the window's
// state, so a popped-out window comes back at the next launch.
// Thread: main. Owns the window; the engine, the model, the defaults and the executor must
// outlive it.
class VideoWindowManager final : public QObject {
    Q_OBJECT

public:
    static inline const QString kFrameKey = QStringLiteral("videoOutputWindowFrame");
    static inline const QString kPinnedKey = QStringLiteral("videoOutputWindowPinned");
    static inline const QString kWasPoppedOutKey = QStringLiteral("videoOutputWasPoppedOut");
    // When the full-screen frame is looked at again, for the log.
    static constexpr int64_t kFullscreenCheckDelayNs = 600'000'000;

    // Without an engine the window has no content (placement tests on platforms without
    // OpenGL).
    VideoWindowManager(ui::UiEngine* engine, WaveformViewModel& model, UserDefaults& defaults,
                       MainExecutor& main, QObject* parent = nullptr);
    ~VideoWindowManager() override;

    // The window; null until first shown and again once the user has closed it.
    VideoOutputWindow* videoOutputWindow() const { return window_; }
    std::optional<geometry::Rect> preFullscreenFrame() const { return preFullscreenFrame_; }
    bool aspectSuspendu() const { return aspectSuspendu_; }

    // Builds the window when there is none, then shows it, raises it and asks for it to become
    // the active window.
    void showVideoOutputWindow();
    // Sets or clears the aspect lock from the session format (else the loaded video) and trims
    // the frame to it; stands aside during full screen.
    void applyVideoWindowAspect(VideoOutputWindow& window);
    // Stores the frame and tells the session, outside full screen.
    void persistVideoWindowFrame();
    // One set_view_state line with the frame and the model's pin state, when there is a window
    // with a finite frame and a send function.
    void pushVideoWindowStateToSession();
    // Pops the video out again when it was popped out at the last run.
    void restoreVideoWindowIfNeeded();
    // Puts the window on its stored frame, clamped onto a screen; false when there is none.
    bool restoreVideoWindowFrameIfAvailable(VideoOutputWindow& window);
    // WindowGeometry's rules over the connected screens.
    static std::optional<geometry::Rect> frameClampedToAScreen(const geometry::Rect& frame);
    static std::optional<geometry::Rect> defaultVideoWindowFrame();
    // frameClampedToAScreen for the window's content with its decorations around it (those of
    // the last window the window manager framed; none before), so that the title bar is
    // brought onto the screen with the rest.
    std::optional<geometry::Rect> frameWithDecorationsOnAScreen(const geometry::Rect& frame) const;
    // A new window on the secondary screen's default frame, or centred on its own screen.
    void positionOnSecondaryScreenIfAvailable(VideoOutputWindow& window);
    // Screens added or removed and a screen's available area changing keep the window on the
    // screens. Called once at launch.
    void setupScreenChangeObserver();
    void keepVideoWindowOnScreen();
    // Leaves full screen first, then puts the window on its default frame.
    void recenterVideoOutputWindow();
    // The frame and pin state that the Pro Tools session holds (the pin state only sets the
    // model's flag; the window level and the stored default stay as they are).
    void applySessionVideoWindowState(double x, double y, double w, double h, bool pinned);
    void toggleWindowedFullscreen();
    void toggleVideoWindowPinned();

    // The connected screens in Qt's order.
    static std::vector<geometry::Screen> connectedScreens();

protected:
    // Sees the application's quit before its windows are closed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void hostContent(VideoOutputWindow& window);
    void windowWillClose();
    void hideVideoWindowChrome(VideoOutputWindow& window);
    void restoreVideoWindowChrome(VideoOutputWindow& window);
    void enterWindowedFullscreen(VideoOutputWindow& window);
    void leaveWindowedFullscreen(VideoOutputWindow& window);
    void watchScreen(QScreen* screen);
    // Learns the decorations once the window manager has framed the window, and brings the
    // whole window onto its screen with them.
    void noteDecorations();

    ui::UiEngine* engine_;
    WaveformViewModel& model_;
    UserDefaults& defaults_;
    MainExecutor& main_;
    QPointer<VideoOutputWindow> window_;
    // A window the user closed, retired once its close has been handled.
    ui::RetiredWindowPtr<VideoOutputWindow> closedWindow_;
    std::vector<QMetaObject::Connection> windowObservers_;
    bool screenObserverSet_ = false;
    std::optional<geometry::Rect> preFullscreenFrame_;
    bool aspectSuspendu_ = false;
    bool quitting_ = false;
    // The decorations the window manager last put around the window (kept for the next one).
    QMargins decorations_;
};

}  // namespace qv
