#pragma once

// What the learning overlay's controller needs of the platform, small enough that its rules run
// against fakes without a window server: the floating panel, the screens with the pointer, and
// the application in front. OverlayPanelWindow and the Qt classes beside it are the real ones.
// Thread: main.

#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::ui {

// The overlay's panel: made on the first show and kept until the controller goes.
class OverlayWindow {
public:
    // What the panel reports to its controller.
    struct Events {
        // The panel's size changed (not a move).
        std::function<void()> resized;
        // Esc was pressed while the panel had the keyboard.
        std::function<void()> escapePressed;
        // The summary's OK (or Return) was chosen.
        std::function<void()> dismissed;
    };

    virtual ~OverlayWindow() = default;
    // Brings the panel up (or to the front) without taking the keyboard from the application
    // in front.
    virtual void showWithoutActivating() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // In global screen coordinates, y downwards.
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame) = 0;
    // Floating above other applications' windows (the elevated level) or at the normal level.
    virtual void setStaysOnTop(bool onTop) = 0;
    virtual bool staysOnTop() const = 0;
    // Makes the panel the active window of an application brought to the front.
    virtual void activateAndFocus() = 0;
};

// The screens as the pointer sees them, in global coordinates with y downwards.
struct ScreenLayout {
    struct Screen {
        QRect geometry;
        // Without the panels and docks of the desktop.
        QRect available;
    };
    std::vector<Screen> screens;
    // Index into `screens`; none when the system names no primary screen.
    std::optional<size_t> primary;
    QPoint cursor;
};

class OverlayScreens {
public:
    virtual ~OverlayScreens() = default;
    virtual ScreenLayout layout() const = 0;
};

// The application in front of the others.
class FrontmostApplication {
public:
    virtual ~FrontmostApplication() = default;
    // Its identifier; none when no application is known to be in front, or it has none.
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    // This application's own identifier, if it has one.
    virtual std::optional<std::string> ownBundleIdentifier() const = 0;
    // Calls `changed` on the main thread whenever another application may have come to the
    // front; an empty function stops the calls.
    virtual void watchActivations(std::function<void()> changed) = 0;
};

}  // namespace qv::ui
