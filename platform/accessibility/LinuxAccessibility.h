#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/DescriptorWatcher.h"

namespace qv::ax {

// The accessibility layer on Linux, where Pro Tools does not exist: the application named
// "com.avid.ProTools" is the process that hosts the plug-in of the last plug-in connection, while
// it is alive. No other application is listed. Nothing lets this process read another
// application's user interface, so it reports itself untrusted and every read fails with
// apiDisabled.
//
// The host is pinned by a pidfd from the first time it is seen running; the pidfd, watched on
// the main loop, reports the host's termination, and a pid reused by another process after the
// host ended is never taken for it.
// Thread: main.
class LinuxAccessibility final : public Accessibility {
public:
    // `hostProcess` answers the pid of the last plug-in connection's peer (0: none yet).
    LinuxAccessibility(DescriptorWatcher& watcher, std::function<pid_t()> hostProcess);
    ~LinuxAccessibility() override;
    LinuxAccessibility(const LinuxAccessibility&) = delete;
    LinuxAccessibility& operator=(const LinuxAccessibility&) = delete;

    bool isProcessTrusted() override { return false; }
    std::vector<RunningApplication> runningApplications() override;
    Element applicationElement(pid_t pid) override { return Element{pid, 0}; }
    Result<Value> attributeValue(const Element& element, std::string_view attribute) override;
    std::shared_ptr<void> observeTerminations(TerminationHandler terminated) override;

private:
    struct Host;
    // Follows the current host process; answers it while it runs.
    std::optional<RunningApplication> trackHost();
    void hostEnded();

    DescriptorWatcher& watcher_;
    const std::function<pid_t()> hostProcess_;
    std::unique_ptr<Host> host_;
    TerminationObservers observers_;
};

}  // namespace qv::ax
