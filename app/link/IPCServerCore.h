#pragma once

// Private to the link: the state that the server's threads share. The reader threads and queued
// tasks hold it by shared (or, on the main thread, weak) pointer, so it outlives them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/link/ConnectionTable.h"
#include "app/link/IPCServer.h"
#include "app/link/LinkModelPort.h"
#include "app/link/LinkShellPort.h"
#include "app/link/OutboundWriter.h"
#include "app/link/PluginMessage.h"
#include "app/link/RefusalLog.h"

namespace qv {

struct IPCServer::Core : std::enable_shared_from_this<IPCServer::Core> {
    Core(MainExecutor& main, const HostClock& clock, const EngineSettings& settings,
         IPCServerOptions options);
    ~Core();

    // immutable after construction
    MainExecutor& main;
    const HostClock& clock;
    const EngineSettings& settings;
    const IPCServerOptions options;
    // eventfd, readable once stop() began: ends the accept loop and its waits.
    const int stopFd;

    std::atomic<bool> running{false};
    // The last position accepted from the master said playing.
    std::atomic<bool> wasPlayingMirror{false};
    std::atomic<bool> sessionRateBaseLogged{false};
    std::atomic<pid_t> lastClosedPeerPid{0};

    // fdLock. Lock order: the writer's lock, then fdLock; nothing takes the writer's lock while
    // holding fdLock.
    mutable std::mutex fdLock;
    ConnectionTable table;  // guarded by fdLock

    OutboundWriter writer;
    // Refusals written to the log, a line a minute per peer (locks inside): of connections, and
    // of lines that a user would miss.
    RefusalLog refusals;
    RefusalLog lineRefusals;

    std::mutex readersMutex;
    std::condition_variable readersDone;
    size_t liveReaders = 0;  // guarded by readersMutex

    // Positions of the master waiting for the main thread: the batch whose task is queued and has
    // not run yet. A report with the play state of the batch's last one replaces it (the latest
    // position wins), one with another play state is appended, so a flood costs the main thread
    // a call per play-state change instead of one per line. Any other message to the model
    // closes the batch, so that positions keep their order with it.
    struct PendingPosition {
        PosReport report;
        int64_t receivedAtNs = 0;
    };
    std::mutex positionsLock;
    std::shared_ptr<std::vector<PendingPosition>> openPositions;  // guarded by positionsLock

    // main thread only
    LinkModelPort* model = nullptr;
    NullLinkShellPort nullShell;
    LinkShellPort* shell = &nullShell;

    // Accept loop (server queue).
    void acceptLoop();
    // Tells the model why nothing is served (empty: served), when that changed.
    void reportServing(const std::string& failure);
    std::string servingFailure;  // server queue only
    bool waitForStop(int64_t delayNs) const;
    void admit(int fd);
    // Writes a refusal's line, or only counts it while its peer had one within the minute.
    void logRefusal(int64_t peer, int64_t nowNs, const std::string& line);
    // Reader of one connection (its own thread).
    void readConnection(int fd);
    void closeRecorded(int fd);
    void readerFinished();

    // Dispatch of one line (reader thread); IPCServer+Dispatch.cpp.
    void dispatch(std::string_view line, int fd);
    // A line that is not well-formed UTF-8 (reader thread).
    void dispatchMalformed(std::string_view line, int fd);
    void logLineRefusal(int fd, const std::string& reason);
    void dispatchCache(std::string_view line, int fd);
    bool noteAndKeepIfMaster(int fd, std::optional<double> time, bool playing);
    bool isMaster(int fd) const;

    // One main-thread task that calls the model when one is set.
    void postToModel(std::function<void(LinkModelPort&)> call);
    // Hands a master's position to the main thread, coalesced with those still waiting.
    void postPosition(const PosReport& report, int64_t receivedAtNs);
    // Later positions go into a new batch, queued after whatever is posted next.
    void closePositionBatch();
    void postToShell(std::function<void(LinkShellPort&)> call);
};

}  // namespace qv
