#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/HostClock.h"

namespace qv {

class EngineSettings;
class LinkModelPort;
class LinkShellPort;
class MainExecutor;
class Scheduler;
class SerialQueue;

struct IPCServerOptions {
    // Connections beyond this many are refused at accept, unless one of them has sent no line
    // for `silentGiveWayNs`: the longest silent one is then ended to make room.
    size_t maxConnections = 32;
    int64_t silentGiveWayNs = 5 * kNsPerSecond;
    // A peer whose outbound bytes make no progress this long, or exceed the size limit, is cut.
    int64_t writeStallLimitNs = 10 * kNsPerSecond;
    size_t writeBufferLimitBytes = size_t{256} * 1024 * 1024;
};

// The application's end of the plug-in link: serves "pro_ipc.sock" in the socket folder, checks
// each connecting process, reads every connection on a thread of its own, dispatches each line
// (position reports and a few other types only from the master connection) and writes the
// application's lines to every connection, in order, through one write queue. The model and the
// shell are called only from tasks on the MainExecutor, and only while set.
// Thread: construction, start(), stop(), setModel() and setShell() on the main thread;
// sendToPlugin() and the queries from any thread.
class IPCServer {
public:
    static constexpr std::string_view kSocketName = "pro_ipc.sock";

    IPCServer(MainExecutor& main, Scheduler& scheduler, const HostClock& clock,
              const EngineSettings& settings, IPCServerOptions options = {});
    // Stops the server when it runs.
    ~IPCServer();
    IPCServer(const IPCServer&) = delete;
    IPCServer& operator=(const IPCServer&) = delete;

    // The model must stay alive while set; clear it (nullptr) before it goes.
    void setModel(LinkModelPort* model);
    // nullptr restores the do-nothing shell.
    void setShell(LinkShellPort* shell);

    // Binds and accepts on the server queue; does nothing when already started. The server never
    // restarts after stop().
    void start();
    // Stops accepting, shuts down and closes every connection (the model hears of none of them),
    // waits for the reader threads, ends the write queue and removes the socket file.
    void stop();

    // Queues a line for every connection; a line feed is appended when missing.
    void sendToPlugin(std::string line);

    size_t connectionCount() const;
    // Track announced by a connection's last "hello".
    std::optional<std::string> trackOf(int fd) const;
    // Process at the other end of a recorded connection.
    std::optional<pid_t> peerPidOf(int fd) const;
    // Process of the last recorded connection that closed; 0 before any closed.
    pid_t lastClosedPeerPid() const;

    // The socket's path, or nothing when there is no folder or the path does not fit.
    static std::optional<std::string> socketPath();

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::unique_ptr<SerialQueue> serverQueue_;
    std::unique_ptr<SerialQueue> writeQueue_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace qv
