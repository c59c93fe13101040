#pragma once

#include <QPointer>
#include <QWindow>

namespace qv::ui {

// Brings the application to the front, even while another application is the active one, so
// that one of its windows (and the sheet it is about to present) comes up over that
// application. A controller that must come forward is given an activation bound to its own
// window: the Getting Started window after a Pro Tools set-up, the console for its warnings.
// Tests give a recording one (tests/fakes/RecordingAppActivation.h).
// Thread: main.
class AppActivation {
public:
    virtual ~AppActivation() = default;
    virtual void activate() = 0;
};

// Over one QWindow: raises it above the application's other windows and asks the window
// manager to make it the active window. A hidden window stays hidden (showing it is its owner's
// business); without a window, or once it is gone, nothing happens. Whether the focus really
// moves is the window manager's choice (focus-stealing prevention may only mark the window
// urgent).
class WindowAppActivation final : public AppActivation {
public:
    explicit WindowAppActivation(QWindow* window = nullptr) : window_(window) {}
    void setWindow(QWindow* window) { window_ = window; }
    void activate() override {
        if (!window_) return;
        window_->raise();
        window_->requestActivate();
    }

private:
    QPointer<QWindow> window_;
};

}  // namespace qv::ui
