#pragma once

// The learning overlay's screens and application in front on Qt. On X11 the application in
// front is the process of the window manager's active window (_NET_ACTIVE_WINDOW on the root
// window and that window's _NET_WM_PID): this application, the DAW (the process that hosts the
// plug-in), or another one. Where the window manager does not say (no _NET_ACTIVE_WINDOW, or not
// X11 at all, as on Wayland) the application in front is this one while one of its windows is
// active, and unknown otherwise (which keeps the panel floating, as when nothing is known to be in
// front).
// Thread: main, with a QGuiApplication.

#include <sys/types.h>

#include <QMetaObject>

#include <functional>
#include <memory>

#include "app/ui/overlay/LearningOverlayPorts.h"

namespace qv::ui {

class QtOverlayScreens final : public OverlayScreens {
public:
    ScreenLayout layout() const override;
};

class QtFrontmostApplication final : public FrontmostApplication {
public:
    static constexpr const char* kOwnBundleIdentifier = "com.quorvelleapp.QuorvellePro";
    // Any other process in front is named by its process id under this prefix.
    static constexpr const char* kProcessPrefix = "process:";

    // `hostProcess` answers the process id of the DAW that hosts the plug-in, 0 when none is
    // known; an empty function knows none.
    explicit QtFrontmostApplication(std::function<pid_t()> hostProcess = {});
    ~QtFrontmostApplication() override;
    std::optional<std::string> bundleIdentifier() const override;
    std::optional<std::string> ownBundleIdentifier() const override;
    void watchActivations(std::function<void()> changed) override;

private:
    class ActiveWindowWatch;

    std::function<pid_t()> hostProcess_;
    QMetaObject::Connection connection_;
    std::unique_ptr<ActiveWindowWatch> activeWindowWatch_;
};

}  // namespace qv::ui
