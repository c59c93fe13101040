/*
 * Serves the plug-in's Unix socket. One queue runs the accept loop, another the writer, and every
 * admitted connection gets a detached reader thread that frames lines and passes them to
 * dispatch(). Results reach the model and the shell as tasks on the main thread, with successive
 * positions merged into batches. The Core is shared by all these threads, so it outlives the last
 * of them. fdLock guards the connection table, positionsLock the open batch and readersMutex the
 * count of readers that stop() waits for.
 */
#include "app/link/IPCServer.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "app/link/IPCServerCore.h"
#include "app/link/LineFramer.h"
#include "app/link/ListeningSocket.h"
#include "app/link/PeerCheck.h"
#include "app/link/PluginLines.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/SocketFolder.h"

namespace qv {

namespace {

constexpr int64_t kFirstRetryNs = 100 * kNsPerMs;
constexpr int64_t kLongestBindRetryNs = 5 * kNsPerSecond;
constexpr int64_t kLongestAcceptRetryNs = 2 * kNsPerSecond;

// The text is copied at once, because a later strerror call may reuse its buffer.
std::string errnoText(int error) { return std::string(std::strerror(error)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Core

IPCServer::Core::Core(MainExecutor& mainExecutor, const HostClock& hostClock,
                      const EngineSettings& engineSettings, IPCServerOptions serverOptions)
    : main(mainExecutor),
      clock(hostClock),
      settings(engineSettings),
      options(serverOptions),
      stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      writer(OutboundWriter::Limits{serverOptions.writeStallLimitNs,
                                    serverOptions.writeBufferLimitBytes}) {}

// The descriptor is closed here and not in stop(), since the threads that poll it hold the core
// and must not find its number reused.
IPCServer::Core::~Core() {
    if (stopFd >= 0) close(stopFd);
}

// Answers true when the server is stopping and false when the delay has passed. The wait is at
// least 1 ms: a timeout of 0 would return at once and make the retry loops spin.
bool IPCServer::Core::waitForStop(int64_t delayNs) const {
    pollfd stop{stopFd, POLLIN, 0};
    const int timeoutMs = static_cast<int>(std::max<int64_t>(delayNs / kNsPerMs, 1));
    return poll(&stop, 1, timeoutMs) > 0 || !running.load();
}

// Runs as one long task on the server queue until stop() or until no socket path can be formed.
// Failing to open the socket does not end it; it is tried again with growing pauses.
void IPCServer::Core::acceptLoop() {
    const auto folder = socketfolder::folder();
    if (!folder) {
        SyncDiagnosticLog::log("IPC : aucun dossier pour le socket (HOME absent), serveur arrêté");
        reportServing("aucun dossier pour le socket (HOME absent)");
        return;
    }
    const auto path = socketfolder::socketPath(folder, kSocketName);
    if (!path) {
        // A cut path would name another file; the plug-in refuses it alike.
        const std::string full = *folder + "/" + std::string(kSocketName);
        SyncDiagnosticLog::log("IPC : chemin du socket trop long pour une adresse Unix (" + full +
                               "), serveur arrêté");
        reportServing("chemin du socket trop long pour une adresse Unix (" + full + ")");
        return;
    }

    int listenFd = -1;
    // The pause doubles up to its cap: 100, 200, 400, 800, 1600, 3200, then 5000 ms each time.
    for (int64_t delayNs = kFirstRetryNs; running.load();
         delayNs = std::min(delayNs * 2, kLongestBindRetryNs)) {
        auto opened = openListeningSocket(*folder, *path);
        if (opened) {
            listenFd = opened.value();
            break;
        }
        SyncDiagnosticLog::log("IPC : socket non servi, " + opened.error().message +
                               " ; nouvel essai dans " + std::to_string(delayNs / kNsPerMs) +
                               " ms");
        reportServing(opened.error().message);
        if (waitForStop(delayNs)) break;
    }
    // Still -1 means that the loop ended because of a stop, with no socket to close.
    if (listenFd < 0) return;
    reportServing("");

    int64_t acceptDelayNs = kFirstRetryNs;
    while (running.load()) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The wait has no timeout, so stopFd is in the set to wake it. A failed poll, such as one
        // interrupted by a signal, goes back to the test of `running`.
        if (poll(fds, 2, -1) < 0) continue;
        // The stop is looked at first, so a connection that arrives along with it is not admitted.
        if (fds[1].revents != 0 || !running.load()) break;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // errno is saved before the log and string calls below can change it.
            const int error = errno;
            // These concern a single connection attempt or a wake-up with nothing to accept, not
            // the listening socket, so the loop goes on without a pause.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO || error == EAGAIN ||
                error == EWOULDBLOCK) {
                continue;
            }
            // Out of descriptors or memory, or anything unforeseen: wait and try again; only
            // stop() ends this loop.
            SyncDiagnosticLog::log("IPC : accept en échec (" + errnoText(error) +
                                   "), nouvel essai dans " +
                                   std::to_string(acceptDelayNs / kNsPerMs) + " ms");
            reportServing("accept en échec (" + errnoText(error) + ")");
            if (waitForStop(acceptDelayNs)) break;
            acceptDelayNs = std::min(acceptDelayNs * 2, kLongestAcceptRetryNs);
            continue;
        }
        // One successful accept puts the pause back to its start, so the next failure begins at
        // 100 ms again.
        acceptDelayNs = kFirstRetryNs;
        reportServing("");
        admit(fd);
    }
    close(listenFd);
}

void IPCServer::Core::reportServing(const std::string& failure) {
    // Repeats are dropped, so the calls after each retry and each accept reach the model only when
    // the text changes.
    if (failure == servingFailure) return;
    servingFailure = failure;
    postToModel([failure](LinkModelPort& model) { model.pluginServingChanged(failure); });
}

void IPCServer::Core::logRefusal(int64_t peer, int64_t nowNs, const std::string& line) {
    if (auto text = refusals.refusal(peer, nowNs, line)) SyncDiagnosticLog::log(*text);
}

// Takes a new descriptor through peer check, connection cap, registration and reader start. Until
// it is registered, each way out must close it here; afterwards closeRecorded() does so. It runs
// on the accept loop, the one place that adds entries, so the count read below can only fall
// before the add.
void IPCServer::Core::admit(int fd) {
    // The policy is read anew for each connection, so a changed setting applies from the next one
    // on.
    PeerPolicy policy;
    policy.allowUnverifiedPeers = settings.boolValue(PeerPolicy::kAllowUnverifiedKey, false);
    policy.allowedExecutables =
        PeerPolicy::parseAllowList(settings.stringValue(PeerPolicy::kAllowedExecutablesKey, ""));
    const auto peer = peerCredentials(fd);
    const int64_t nowNs = clock.nowNs();
    // Peers without credentials share the key -1 in the refusal log.
    const int64_t peerKey = peer ? int64_t{peer->pid} : -1;
    const PeerJudgement judgement =
        judgePeerQuietly(peer, geteuid(), policy, ProcessInspector::system());
    if (!isAccepted(judgement.verdict)) {
        logRefusal(peerKey, nowNs, judgement.logLine);
        close(fd);
        return;
    }
    if (!judgement.logLine.empty()) SyncDiagnosticLog::log(judgement.logLine);

    size_t count = 0;
    std::optional<int> givesWay;
    {
        std::lock_guard lock(fdLock);
        count = table.countingSize();
        if (count >= options.maxConnections) {
            // Connections that never speak must not keep the real plug-in out: the longest
            // silent one ends (its reader cleans up as for any closed connection) and this one
            // takes its place. Shut down under the lock: while its entry is recorded, its
            // descriptor is still open.
            givesWay = table.takeLongestSilent(nowNs, options.silentGiveWayNs);
            if (givesWay) shutdown(*givesWay, SHUT_RDWR);
        }
    }
    // `count` still holds the full value from before the silent connection was marked, so this
    // case must be tested first. With a cap of 8 and 8 counted, the newcomer is refused only if no
    // connection has been silent long enough.
    if (givesWay) {
        SyncDiagnosticLog::log("IPC : connexion muette fd=" + std::to_string(*givesWay) +
                               " fermée pour faire place au pid " + std::to_string(peer->pid));
    } else if (count >= options.maxConnections) {
        logRefusal(peerKey, nowNs,
                   "IPC refus : trop de connexions (" + std::to_string(count) + "), pid " +
                       std::to_string(peer->pid));
        close(fd);
        return;
    }

    // The writer learns of the descriptor before the table does, so whoever finds an entry can
    // close it through the writer.
    writer.addConnection(fd);
    {
        std::lock_guard lock(fdLock);
        table.add(fd, nowNs, peer->pid);
    }
    writer.post(pluginlines::welcome() + "\n");
    // Queued before the reader starts, so that the model hears of the connection before any of
    // its messages.
    postToModel([](LinkModelPort& model) {
        model.pluginConnectionEstablished();
        model.reconcileReelsOnPluginConnect();
        model.pushLearnedStateToPlugins();
    });

    {
        // Counted here and not in the thread itself: otherwise stop() could see zero while a
        // started reader had yet to count itself.
        std::lock_guard lock(readersMutex);
        ++liveReaders;
    }
    try {
        // The thread is detached and never joined. Its shared pointer keeps the core alive, and
        // liveReaders tells stop() when it is done.
        std::thread([self = shared_from_this(), fd] { self->readConnection(fd); }).detach();
    } catch (const std::system_error&) {
        SyncDiagnosticLog::log("IPC : fil de lecture impossible pour fd=" + std::to_string(fd) +
                               ", connexion fermée");
        // No reader will run, so its two closing steps are done here; the model, already told of
        // the connection, hears that it closed.
        closeRecorded(fd);
        readerFinished();
    }

}

void IPCServer::Core::readConnection(int fd) {
    // The kernel's thread names hold 15 characters: the queue-style label would not fit.
    const std::string name = "ipc-client-" + std::to_string(fd);
    // Longer names are refused by the call, not shortened, hence the cut: "ipc-client-12345" has
    // 16 characters and becomes "ipc-client-1234".
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());

    LineFramer framer;
    // The line is noted before it is dispatched, so a connection counts as having spoken even when
    // its message is then ignored.
    const LineFramer::LineHandler onLine = [this, fd](std::string_view line) {
        {
            std::lock_guard lock(fdLock);
            table.noteLine(fd, clock.nowNs());
        }
        dispatch(line, fd);
    };
    // Malformed lines do not count as the connection speaking.
    const LineFramer::LineHandler onMalformedLine = [this, fd](std::string_view line) {
        dispatchMalformed(line, fd);
    };
    char buffer[LineFramer::kReadChunkBytes];
    while (running.load()) {
        // This blocks without a timeout. A shutdown of the socket, by stop() or by admit() making
        // room, makes it return 0 and ends the loop.
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        if (framer.append(std::string_view(buffer, static_cast<size_t>(count)), onLine,
                          onMalformedLine) == LineFramer::Status::overflow) {
            SyncDiagnosticLog::log("IPC: message > " +
                                   std::to_string(LineFramer::kMaxPendingBytes) +
                                   " octets sans fin de ligne, connexion coupée");
            break;
        }
    }
    // The order matters: readerFinished() lets stop() go on to close descriptors, so this thread
    // must be done with its own by then.
    closeRecorded(fd);
    readerFinished();
}

// Whoever removes the entry owns the closing, so the descriptor is closed once even when a reader
// and stop() meet here. The entry goes before the descriptor is closed; otherwise the system could
// give the same number to a new connection while the old entry still stood.
void IPCServer::Core::closeRecorded(int fd) {
    ConnectionTable::Removal removal;
    {
        std::lock_guard lock(fdLock);
        removal = table.remove(fd);
    }
    // Without an entry, stop() has taken the connection and closes it itself.
    if (!removal.removed) return;
    // Stored before the tasks below are queued, so their handlers can already read it.
    lastClosedPeerPid.store(removal.peerPid);
    writer.closeConnection(fd);
    // A reader that saw the server stopping before stop() took its entry ends here: the model
    // hears of no connection that stop() ends.
    if (!running.load()) return;
    postToModel([fd](LinkModelPort& model) { model.pluginConnectionClosed(fd); });
    // The count was taken under the same lock as the removal, so of several connections closing
    // together only the last one sees zero.
    if (removal.remaining == 0) {
        postToModel([](LinkModelPort& model) { model.handlePluginSocketDisconnected(); });
    }
}

void IPCServer::Core::readerFinished() {
    std::lock_guard lock(readersMutex);
    --liveReaders;
    readersDone.notify_all();
}

// Only the pointer is dropped. The batch's task holds its own reference and still delivers what
// was collected, while the next position opens a new batch.
void IPCServer::Core::closePositionBatch() {
    std::lock_guard lock(positionsLock);
    openPositions.reset();
}

void IPCServer::Core::postToModel(std::function<void(LinkModelPort&)> call) {
    // This keeps the order of arrival: without it, a position received after this call could join
    // a batch queued before it and overtake it.
    closePositionBatch();
    main.post([weak = weak_from_this(), call = std::move(call)] {
        const auto core = weak.lock();
        // The model is looked up when the task runs, so calls are dropped while none is set.
        if (core && core->model) call(*core->model);
    });
}

// Merges positions that arrive faster than the main thread takes them, without losing a change
// between playing and stopped. If playing 1.0, playing 1.1, stopped 1.1 and stopped 1.1 arrive
// before the task runs, the model gets playing 1.1 and then one stopped 1.1.
void IPCServer::Core::postPosition(const PosReport& report, int64_t receivedAtNs) {
    std::shared_ptr<std::vector<PendingPosition>> opened;
    {
        std::lock_guard lock(positionsLock);
        // back() is valid because an open batch always holds a report: it is created with one, and
        // the task that empties it closes it under the same lock.
        if (openPositions && openPositions->back().report.playing == report.playing) {
            PendingPosition& replaced = openPositions->back();
            // A refused origin keeps the one of the report it replaces.
            const std::optional<double> origin =
                report.editOrigin ? report.editOrigin : replaced.report.editOrigin;
            replaced = {report, receivedAtNs};
            replaced.report.editOrigin = origin;
            return;
        }
        // The play state changed, so the report is added behind the last one. The batch's task is
        // already queued and needs no second post.
        if (openPositions) {
            openPositions->push_back({report, receivedAtNs});
            return;
        }
        openPositions = std::make_shared<std::vector<PendingPosition>>();
        openPositions->push_back({report, receivedAtNs});
        opened = openPositions;
    }
    main.post([weak = weak_from_this(), batch = std::move(opened)] {
        const auto core = weak.lock();
        if (!core) return;
        std::vector<PendingPosition> taken;
        {
            // Closed from here on: later reports open the next batch.
            std::lock_guard lock(core->positionsLock);
            // The open batch may be a newer one by now, if postToModel closed this one; that one
            // must stay open for its own task.
            if (core->openPositions == batch) core->openPositions.reset();
            // Swapping the reports out lets the model be called without the lock, so readers are
            // not held up meanwhile.
            taken.swap(*batch);
        }
        for (const PendingPosition& p : taken) {
            // Tested for each report, since an update may lead to setModel(nullptr) before the
            // next one.
            if (!core->model) return;
            const PosReport& m = p.report;
            core->model->updateFromPlugin(*m.time, m.playing, m.editOrigin, m.rate, m.wind,
                                          m.looping, p.receivedAtNs);
        }
    });
}

void IPCServer::Core::postToShell(std::function<void(LinkShellPort&)> call) {
    main.post([weak = weak_from_this(), call = std::move(call)] {
        const auto core = weak.lock();
        if (core && core->shell) call(*core->shell);
    });
}

// ---------------------------------------------------------------------------------------------
// IPCServer

IPCServer::IPCServer(MainExecutor& main, Scheduler& scheduler, const HostClock& clock,
                     const EngineSettings& settings, IPCServerOptions options)
    : core_(std::make_shared<Core>(main, clock, settings, options)),
      serverQueue_(scheduler.makeQueue("com.quorvelleapp.ipc-server")),
      writeQueue_(scheduler.makeQueue("com.quorvelleapp.ipc-write")) {}

IPCServer::~IPCServer() { stop(); }

// Tasks on the main thread read this pointer without a lock, so it must be set on that thread.
// Null makes queued calls do nothing.
void IPCServer::setModel(LinkModelPort* model) { core_->model = model; }

void IPCServer::setShell(LinkShellPort* shell) {
    core_->shell = shell != nullptr ? shell : &core_->nullShell;
}

// A server starts once: started_ stays set after stop(), so a later call does nothing.
void IPCServer::start() {
    if (started_) return;
    started_ = true;
    // Set before the tasks are queued, because acceptLoop() gives up at once when it finds it
    // false.
    core_->running.store(true);
    writeQueue_->async([core = core_] { core->writer.run(); });
    serverQueue_->async([core = core_] { core->acceptLoop(); });
}

// Ends the threads in the order of their dependence: first the accept loop, so no connection is
// added; then the readers; then the writer, which closes the descriptors. It blocks until all have
// ended, and further calls return at once.
void IPCServer::stop() {
    if (!started_ || stopped_) return;
    stopped_ = true;
    Core& core = *core_;
    // Cleared before the wake-up below, so that a thread woken by it sees the stop.
    core.running.store(false);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(core.stopFd, &one, sizeof one);
    // The accept loop is the queue's only task: this returns once it has ended.
    serverQueue_->sync([] {});

    std::vector<int> fds;
    {
        std::lock_guard lock(core.fdLock);
        fds = core.table.takeAll();
    }
    // shutdown() wakes the readers but keeps the descriptors open, so their numbers cannot be
    // reused while a read may still be using them.
    for (int fd : fds) shutdown(fd, SHUT_RDWR);
    {
        // Their reads end at once; their clean-ups find no entry and leave the descriptors to us.
        std::unique_lock lock(core.readersMutex);
        core.readersDone.wait(lock, [&core] { return core.liveReaders == 0; });
    }
    for (int fd : fds) core.writer.closeConnection(fd);
    core.writer.requestStop();
    // Returns once run() has ended, as that is the write queue's earlier task.
    writeQueue_->sync([] {});

    if (const auto path = socketPath()) {
        struct stat st {};
        // lstat() looks at the entry itself, so a symbolic link or an ordinary file under that
        // name is left in place.
        if (lstat(path->c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path->c_str());
    }
}

void IPCServer::sendToPlugin(std::string line) {
    // The plug-in's protocol is line by line, so a missing line end is added; one already there is
    // not doubled.
    if (line.empty() || line.back() != '\n') line += '\n';
    core_->writer.post(std::move(line));
}

// Includes connections that are giving way until their readers have removed them, so it may exceed
// the configured cap for a moment.
size_t IPCServer::connectionCount() const {
    std::lock_guard lock(core_->fdLock);
    return core_->table.size();
}

std::optional<std::string> IPCServer::trackOf(int fd) const {
    std::lock_guard lock(core_->fdLock);
    return core_->table.trackOf(fd);
}

std::optional<pid_t> IPCServer::peerPidOf(int fd) const {
    std::lock_guard lock(core_->fdLock);
    return core_->table.peerPidOf(fd);
}

// Connections that stop() took from the table do not change this value, since closeRecorded()
// returns before storing it.
pid_t IPCServer::lastClosedPeerPid() const { return core_->lastClosedPeerPid.load(); }

std::optional<std::string> IPCServer::socketPath() {
    return socketfolder::socketPath(kSocketName);
}

}  // namespace qv
