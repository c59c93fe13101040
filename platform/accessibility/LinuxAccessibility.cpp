#include "platform/accessibility/LinuxAccessibility.h"

#include "engine/base/ProcessDescriptor.h"

#include <poll.h>
#include <unistd.h>

#include <string>

namespace qv::ax {

struct LinuxAccessibility::Host {
    pid_t pid = 0;
    // Open while the host runs.
    int pidfd = -1;
    std::unique_ptr<DescriptorWatcher::Watch> watch;
    bool ended = false;

    ~Host() { stop(); }
    void stop() {
        watch.reset();
        if (pidfd >= 0) ::close(pidfd);
        pidfd = -1;
    }
};

namespace {

// A pidfd turns readable once its process has terminated.
bool hasEnded(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

LinuxAccessibility::LinuxAccessibility(DescriptorWatcher& watcher,
                                       std::function<pid_t()> hostProcess)
    : watcher_(watcher), hostProcess_(std::move(hostProcess)) {}

LinuxAccessibility::~LinuxAccessibility() = default;

std::optional<RunningApplication> LinuxAccessibility::trackHost() {
    const pid_t pid = hostProcess_ ? hostProcess_() : 0;
    if (pid <= 0) return std::nullopt;
    const RunningApplication application{std::string(kProToolsBundleIdentifier), pid};
    // A host seen ending stays ended, even when its pid comes back for another process.
    if (host_ && host_->pid == pid) return host_->ended ? std::nullopt : std::optional(application);

    auto host = std::make_unique<Host>();
    host->pid = pid;
    host->pidfd = openProcessDescriptor(pid);
    if (host->pidfd < 0 || hasEnded(host->pidfd)) {
        host->stop();
        host->ended = true;
        host_ = std::move(host);
        return std::nullopt;
    }
    host->watch = watcher_.watchReadable(host->pidfd, [this] { hostEnded(); });
    host_ = std::move(host);
    return application;
}

void LinuxAccessibility::hostEnded() {
    if (!host_ || host_->ended) return;
    host_->ended = true;
    host_->stop();
    observers_.notify(RunningApplication{std::string(kProToolsBundleIdentifier), host_->pid});
}

std::vector<RunningApplication> LinuxAccessibility::runningApplications() {
    std::vector<RunningApplication> running;
    if (auto host = trackHost()) running.push_back(std::move(*host));
    return running;
}

Result<Value> LinuxAccessibility::attributeValue(const Element& element,
                                                 std::string_view attribute) {
    return Error{static_cast<int>(ReadError::apiDisabled),
                 std::string(attribute) + " of process " + std::to_string(element.pid) +
                     ": no accessibility reading on Linux"};
}

std::shared_ptr<void> LinuxAccessibility::observeTerminations(TerminationHandler terminated) {
    // A host running now is watched from here on.
    trackHost();
    return observers_.add(std::move(terminated));
}

}  // namespace qv::ax
