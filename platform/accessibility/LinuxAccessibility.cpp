/*
 * Presents the plug-in's host process as the one running application and reports its end; reads
 * and writes of elements fail at once. Each listing goes through trackHost, which asks for the
 * current pid and, on the main thread, records it with a pidfd and a watch. When the watch fires,
 * hostEnded marks the record and passes the news to the observers. The record host_ is replaced
 * only on the main thread, while other threads read it under mutex_.
 */
#include "platform/accessibility/LinuxAccessibility.h"

#include "engine/base/ProcessDescriptor.h"

#include <poll.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace qv::ax {

struct LinuxAccessibility::Host {
    pid_t pid = 0;
    // Open while the host runs.
    int pidfd = -1;
    std::unique_ptr<DescriptorWatcher::Watch> watch;
    bool ended = false;

    ~Host() { stop(); }
    // The watch goes first because the descriptor must stay open as long as the Watch lives.
    // Setting pidfd to -1 makes a second call harmless, such as the destructor's after an explicit
    // stop.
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
    // Timeout 0 makes poll answer at once instead of waiting. A failed poll returns -1 and counts
    // as not ended.
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

LinuxAccessibility::LinuxAccessibility(DescriptorWatcher& watcher,
                                       std::function<pid_t()> hostProcess)
    : watcher_(watcher), hostProcess_(std::move(hostProcess)) {}

LinuxAccessibility::~LinuxAccessibility() = default;

std::optional<RunningApplication> LinuxAccessibility::trackHost() {
    // An empty function and a pid of 0 or less both mean that there is no host yet.
    const pid_t pid = hostProcess_ ? hostProcess_() : 0;
    if (pid <= 0) return std::nullopt;
    const RunningApplication application{std::string(kProToolsBundleIdentifier), pid,
                                         std::string(kProToolsName)};
    {
        std::lock_guard lock(mutex_);
        // A host seen ending stays ended, even when its pid comes back for another process.
        if (host_ && host_->pid == pid)
            return host_->ended ? std::nullopt : std::optional(application);
    }
    if (std::this_thread::get_id() != mainThread_) {
        // The watch and the host's record belong to the main loop: another thread only looks
        // whether the process runs, and the main thread's next call pins it.
        const int pidfd = openProcessDescriptor(pid);
        const bool running = pidfd >= 0 && !hasEnded(pidfd);
        if (pidfd >= 0) ::close(pidfd);
        return running ? std::optional(application) : std::nullopt;
    }

    auto host = std::make_unique<Host>();
    host->pid = pid;
    host->pidfd = openProcessDescriptor(pid);
    const bool running = host->pidfd >= 0 && !hasEnded(host->pidfd);
    if (running) {
        // A process that ends between the check above and this call is still reported: its pidfd
        // stays readable, so the main loop finds it on its next look.
        host->watch = watcher_.watchReadable(host->pidfd, [this] { hostEnded(); });
    } else {
        // The ended record is stored all the same: it makes later calls with this pid answer
        // nothing without opening a descriptor again.
        host->stop();
        host->ended = true;
    }
    // Declared outside the locked block, so the replaced host's watch and descriptor are released
    // after mutex_ is free.
    std::unique_ptr<Host> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(host_, std::move(host));
    }
    return running ? std::optional(application) : std::nullopt;
}

void LinuxAccessibility::hostEnded() {
    pid_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        if (!host_ || host_->ended) return;
        host_->ended = true;
        // This destroys the Watch inside its own callback, which DescriptorWatcher permits. The
        // record itself stays, so the pid remains known as ended.
        host_->stop();
        pid = host_->pid;
    }
    // The lock is released by now because a handler may ask for the running applications, and
    // trackHost takes mutex_ again.
    observers_.notify(
        RunningApplication{std::string(kProToolsBundleIdentifier), pid, std::string(kProToolsName)});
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

Result<void> LinuxAccessibility::setAttributeValue(const Element& element,
                                                   std::string_view attribute, const Value&) {
    return Error{static_cast<int>(ReadError::apiDisabled),
                 std::string(attribute) + " of process " + std::to_string(element.pid) +
                     ": no accessibility writing on Linux"};
}

Result<Element> LinuxAccessibility::elementAtPosition(float, float) {
    return Error{static_cast<int>(ReadError::apiDisabled),
                 "element at a position: no accessibility reading on Linux"};
}

Result<Element> LinuxAccessibility::focusedElement() {
    return Error{static_cast<int>(ReadError::apiDisabled),
                 "focused element: no accessibility reading on Linux"};
}

std::shared_ptr<void> LinuxAccessibility::observeTerminations(TerminationHandler terminated) {
    // A host running now is watched from here on.
    trackHost();
    return observers_.add(std::move(terminated));
}

}  // namespace qv::ax
