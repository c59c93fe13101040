#pragma once

// The learning overlay's real panel: a frameless tool window with a transparent background
// whose content (QML `OverlayPanel`) is the overlay view clipped to rounded corners. It comes up
// without taking the keyboard from the application in front (the window property
// "_q_showWithoutActivating", which the xcb platform honours) and takes keys once activated,
// Esc included. It owns the overlay's presenters.
//
// Thread: main. The model, executor, engine and state outlive it.

#include <QRect>

#include <functional>
#include <memory>
#include <string>

#include "app/ui/kit/SoftwareRenderGate.h"
#include "app/ui/overlay/LearningOverlayPorts.h"
#include "engine/base/MainExecutor.h"

class QQuickItem;
class QQuickWindow;

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class FilmFactRotator;
class LearningOverlayPresenter;
class OverlaySummaryPresenter;
class OverlaySummaryState;
class UiEngine;

class OverlayPanel final : public OverlayWindow {
public:
    struct Parts {
        WaveformViewModel* model = nullptr;
        MainExecutor* main = nullptr;
        UiEngine* engine = nullptr;
        // The shared rotation when null.
        FilmFactRotator* rotator = nullptr;
        // "Restart Quorvelle Pro".
        std::function<void(const std::string& label)> relaunch;
    };

    OverlayPanel(const Parts& parts, Events events, OverlaySummaryState& state);
    ~OverlayPanel() override;

    void showWithoutActivating() override;
    void hide() override;
    bool isVisible() const override;
    QRect frame() const override;
    void setFrame(const QRect& frame) override;
    void setStaysOnTop(bool onTop) override;
    bool staysOnTop() const override;
    void activateAndFocus() override;

    QQuickWindow* window() const;
    // The QML content; null when it did not load (the error was logged).
    QQuickItem* root() const { return root_; }
    OverlaySummaryPresenter& summaryPresenter() const { return *summary_; }

private:
    class Window;

    Events events_;
    std::unique_ptr<LearningOverlayPresenter> presenter_;
    std::unique_ptr<OverlaySummaryPresenter> summary_;
    RetiredWindowPtr<Window> window_;
    QQuickItem* root_ = nullptr;  // owned by the window's content item
};

}  // namespace qv::ui
