#pragma once

#include <QPointer>
#include <QWindow>

namespace qv::ui {

// Whether the console window is out of sight, for the read-outs that stop polling then.
// Thread: main.
class ConsoleVisibility {
public:
    virtual ~ConsoleVisibility() = default;
    virtual bool consoleHidden() const = 0;
};

// Over the console's QWindow: hidden when the window exists and is not visible, is minimised, or
// is not exposed (X11 reports no occlusion; an unexposed window stands for a covered one). No
// window counts as shown.
class WindowConsoleVisibility final : public ConsoleVisibility {
public:
    explicit WindowConsoleVisibility(QWindow* window = nullptr) : window_(window) {}
    void setWindow(QWindow* window) { window_ = window; }
    bool consoleHidden() const override {
        if (!window_) return false;
        return !window_->isVisible() || (window_->windowStates() & Qt::WindowMinimized) ||
               !window_->isExposed();
    }

private:
    QPointer<QWindow> window_;
};

}  // namespace qv::ui
