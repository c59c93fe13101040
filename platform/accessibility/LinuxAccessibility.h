#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/DescriptorWatcher.h"

namespace qv::ax {

// The accessibility layer on Linux, where Pro Tools does not exist: the application named
// "com.avid.ProTools" (shown as "Pro Tools") is the process that hosts the plug-in of the last
// plug-in connection, while it is alive. No other application is listed, none is known to be in
// front and none can be activated. Nothing lets this process read or drive another
// application's user interface, so it reports itself untrusted (no prompt nor setting can change
// that) and every read, write and action fails with apiDisabled.
//
// The host is pinned by a pidfd from the first time it is seen running; the pidfd, watched on
// the main loop, reports the host's termination, and a pid reused by another process after the
// host ended is never taken for it.
// Thread: any (locks inside). Constructed on the main thread; a host first seen from another
// thread is pinned and watched from the next main-thread call on.
class LinuxAccessibility final : public Accessibility {
public:
    // `hostProcess` answers the pid of the last plug-in connection's peer (0: none yet); it may
    // be called from any thread.
    LinuxAccessibility(DescriptorWatcher& watcher, std::function<pid_t()> hostProcess);
    ~LinuxAccessibility() override;
    LinuxAccessibility(const LinuxAccessibility&) = delete;
    LinuxAccessibility& operator=(const LinuxAccessibility&) = delete;

    bool isProcessTrusted(TrustPrompt) override { return false; }
    bool canEverBeTrusted() override { return false; }
    // Linux has no such settings.
    void openAccessibilitySettings() override {}
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    bool activate(pid_t) override { return false; }
    Element applicationElement(pid_t pid) override { return Element{pid, 0}; }
    Result<Value> attributeValue(const Element& element, std::string_view attribute) override;
    Result<void> setAttributeValue(const Element& element, std::string_view attribute,
                                   const Value& value) override;
    ActionResult performAction(const Element&, std::string_view) override {
        return ActionResult::apiDisabled;
    }
    Result<Element> elementAtPosition(float x, float y) override;
    Result<Element> focusedElement() override;
    std::shared_ptr<void> observeTerminations(TerminationHandler terminated) override;

private:
    struct Host;
    // Follows the current host process; answers it while it runs.
    std::optional<RunningApplication> trackHost();
    void hostEnded();

    DescriptorWatcher& watcher_;
    const std::function<pid_t()> hostProcess_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::unique_ptr<Host> host_;  // guarded by mutex_
    // main thread only
    TerminationObservers observers_;
};

}  // namespace qv::ax
