#pragma once

// The learning overlay's platform for controller tests: a panel that records what is done to it
// (a size change reports a resize, as a window does), screens with a pointer the test moves, and
// the application in front that the test switches.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/overlay/LearningOverlayController.h"
#include "app/ui/overlay/LearningOverlayPorts.h"

namespace qv::test {

class FakeOverlayWindow final : public ui::OverlayWindow {
public:
    explicit FakeOverlayWindow(Events events) : events(std::move(events)) {}

    void showWithoutActivating() override {
        visible = true;
        ++shows;
    }
    void hide() override {
        visible = false;
        active = false;
    }
    bool isVisible() const override { return visible; }
    QRect frame() const override { return frameNow; }
    void setFrame(const QRect& frame) override {
        ++frameSets;
        const bool resized = frame.size() != frameNow.size();
        frameNow = frame;
        if (resized && events.resized) events.resized();
    }
    void setStaysOnTop(bool onTop) override { onTopNow = onTop; }
    bool staysOnTop() const override { return onTopNow; }
    void activateAndFocus() override {
        active = true;
        ++activations;
    }

    // The user drags the panel: no resize.
    void moveTo(QPoint origin) { frameNow.moveTopLeft(origin); }

    Events events;
    bool visible = false;
    bool active = false;
    bool onTopNow = false;
    QRect frameNow;
    int shows = 0;
    int frameSets = 0;
    int activations = 0;
};

class FakeOverlayScreens final : public ui::OverlayScreens {
public:
    ui::ScreenLayout layout() const override { return screens; }
    ui::ScreenLayout screens;
};

class FakeFrontmostApplication final : public ui::FrontmostApplication {
public:
    static constexpr const char* kOwn = "com.quorvelleapp.QuorvellePro";

    std::optional<std::string> bundleIdentifier() const override { return front; }
    std::optional<std::string> ownBundleIdentifier() const override { return own; }
    void watchActivations(std::function<void()> changed) override {
        watcher = std::move(changed);
    }
    // Another application comes to the front.
    void activate(std::optional<std::string> id) {
        front = std::move(id);
        if (watcher) watcher();
    }

    std::optional<std::string> front;
    std::optional<std::string> own = std::string(kOwn);
    std::function<void()> watcher;
};

// The three, and the platform that hands them to a controller; `window` is the panel once made.
struct FakeOverlayPlatform {
    FakeOverlayScreens screens;
    FakeFrontmostApplication frontmost;
    FakeOverlayWindow* window = nullptr;
    int windowsMade = 0;

    ui::LearningOverlayController::Platform platform() {
        ui::LearningOverlayController::Platform p;
        p.makeWindow = [this](ui::OverlayWindow::Events events, ui::OverlaySummaryState&) {
            ++windowsMade;
            auto made = std::make_unique<FakeOverlayWindow>(std::move(events));
            window = made.get();
            return std::unique_ptr<ui::OverlayWindow>(std::move(made));
        };
        p.screens = &screens;
        p.frontmost = &frontmost;
        return p;
    }
};

}  // namespace qv::test
