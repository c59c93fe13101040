/*
 * Keeps the plug-in linked to local sockets and exchanges JSON lines over them. Each Connection
 * has a worker thread that connects, writes the queue and retries, and a reader thread that splits
 * what arrives into lines; the first non-empty line makes the connection established, queues the
 * hello and calls onConnected. Senders append to the queues of established connections, while
 * positions travel through shared atomics and a pending flag, so that only the latest values are
 * written. connect() starts the workers, and disconnect() stops and joins all threads.
 */
#include "plugin/core/IPCClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "engine/base/SocketFolder.h"
#include "plugin/core/JsonText.h"

namespace quorvelle {

namespace {

// markPositionPending() wakes nobody, so this wait bounds how long an idle writer leaves a new
// position unnoticed.
constexpr auto kWriterWait = std::chrono::milliseconds(5);
constexpr auto kConnectWait = std::chrono::seconds(1);
constexpr int kConnectPollSliceMs = 20;
constexpr size_t kReadChunk = 4096;
constexpr uint32_t kStillConnectingMs = 2000;
// The leading slash makes pathEndsWith() match the whole file name, not just the end of a longer
// one.
constexpr std::string_view kLiteSuffix = "/lite_ipc.sock";
constexpr std::string_view kProSuffix = "/pro_ipc.sock";

bool pathEndsWith(const std::string& path, std::string_view suffix) {
    return path.size() >= suffix.size() &&
           std::string_view(path).substr(path.size() - suffix.size()) == suffix;
}

void closeSocket(int fd) {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// send() may take only part of the line, so the loop goes on from `done`. Without MSG_NOSIGNAL,
// writing to a peer that has gone would raise SIGPIPE, which by default ends the whole host
// process.
bool writeAll(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The cast to 32 bits wraps after about 49.7 days, so two times may only be compared by their
// unsigned difference, as isStillConnecting() does.
uint32_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1'000'000);
}

}  // namespace

// Shared by the clients of the whole process. It changes only where a connection's established_
// flips, so a connection counts at most once.
std::atomic<int32_t> IPCClient::s_establishedConnections{0};

// One target. The socket is swapped for -1 before it is closed, so exactly one thread closes it.
class IPCClient::Connection {
public:
    Connection(IPCClient& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    ~Connection() { stop(); }

    const std::string& path() const { return path_; }
    bool established() const { return established_.load(); }
    bool open() const { return open_.load(); }
    bool attempted() const { return attempted_.load(); }
    uint32_t connectTimeMs() const { return connectTimeMs_.load(); }

    // Needs a connection that is new or stopped: assigning to worker_ while it still holds a
    // running thread would terminate the process.
    void start() {
        running_ = true;
        worker_ = std::thread([this] { workerLoop(); });
    }

    // Takes no lock and notifies nobody, so the caller never waits for the worker. The flag holds
    // no count: several marks before the worker looks give one line.
    void markPositionPending() { positionPending_.store(true, std::memory_order_relaxed); }

    void enqueue(std::string line) {
        if (line.empty() || line.back() != '\n') line += '\n';
        std::lock_guard lock(queueMutex_);
        // Lines for a connection that is not established, or whose queue is full, are dropped
        // without notice to the caller.
        if (!established_ || queue_.size() >= kQueueLimit) return;
        queue_.push_back(std::move(line));
        queueCondition_.notify_one();
    }

    // The order matters: running_ falls first so that no loop starts anew, the shutdown ends a
    // blocked recv() or send(), and the wake ends a wait. Only after the join, when neither thread
    // can use the descriptor, is it closed. A second call finds nothing left to do. It must not be
    // called from a callback on the connection's own threads, since it would wait for itself.
    void stop() {
        running_ = false;
        shutdownSocket();
        wakeAll();
        if (worker_.joinable()) worker_.join();
        closeSocketLocked();
        open_ = false;
        endEstablished();
        wakeAll();
    }

private:
    // Ends the connection without closing the descriptor: the reader may still be blocked in
    // recv() on it, and a closed number can be reused by another socket of the host at once.
    // The worker closes it only after joining the reader.
    void shutdownSocket() {
        std::lock_guard lock(fdMutex_);
        const int fd = fd_.load();
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }

    void closeSocketLocked() {
        std::lock_guard lock(fdMutex_);
        closeSocket(fd_.exchange(-1));
    }

    void wakeAll() {
        // Taking the lock orders this wake after a waiter's check of its condition.
        { std::lock_guard lock(queueMutex_); }
        queueCondition_.notify_all();
    }

    // Reached from the reader, the worker and stop(); the exchange lets only one of them lower the
    // count and call onDisconnected.
    void endEstablished() {
        if (established_.exchange(false)) {
            --s_establishedConnections;
            if (owner_.onDisconnected) owner_.onDisconnected();
        }
    }

    // Never blocks for long: the socket connects without blocking, so a listener whose queue is
    // full (an application that is stopped in a debugger or busy) is a failed attempt retried a
    // second later, and stop() ends any wait within one poll slice.
    void tryConnect() {
        // SOCK_CLOEXEC keeps the socket out of programs that the host starts.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path was checked to fit when the targets were made.
            std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
            const bool connected =
                connectWithoutBlocking(fd, reinterpret_cast<const sockaddr*>(&address),
                                       sizeof address) &&
                makeBlocking(fd);
            if (!connected) {
                ::close(fd);
            } else if (running_) {
                fd_ = fd;
                welcomed_ = false;
                // Checked again now that fd_ is visible: a stop() that came too early to find the
                // descriptor has already cleared running_, and one that comes later finds it and
                // shuts it down. Without this, the reader could block on a socket nobody ends.
                if (running_) {
                    // Stamped first: whoever sees the attempt finished sees its time.
                    connectTimeMs_ = owner_.nowMs();
                    open_ = true;
                    attempted_ = true;
                    return;
                }
                closeSocketLocked();
            } else {
                ::close(fd);
            }
        }
        attempted_ = true;
    }

    // A connect still in progress is waited for in short slices, at most kConnectWait, and
    // given up as soon as the connection stops.
    bool connectWithoutBlocking(int fd, const sockaddr* address, socklen_t length) {
        if (::connect(fd, address, length) == 0) return true;
        // A connect interrupted by a signal goes on in the background, so it is waited for like
        // one in progress.
        if (errno != EINPROGRESS && errno != EINTR) return false;  // EAGAIN: queue full
        const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
        while (running_ && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, kConnectPollSliceMs);
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            // poll() also reports a failed connect as ready; SO_ERROR tells the two apart.
            int error = 0;
            socklen_t size = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        return false;
    }

    // Reads and writes block once connected: stop() shuts the socket down to end them.
    static bool makeBlocking(int fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }

    // Waits between two attempts; stop() ends the wait at once.
    void waitBeforeRetry() {
        // Shares its condition with the queue; the predicate sends the worker back to waiting when
        // the wake was not for stop().
        std::unique_lock lock(queueMutex_);
        queueCondition_.wait_for(lock, std::chrono::milliseconds(retryWaitMs_),
                                 [this] { return !running_; });
    }

    void workerLoop() {
        while (running_) {
            if (!open_) {
                // A descriptor still held while open_ is false belongs to a connection that has
                // ended; -1 means there was none, or that the last attempt failed.
                const bool connectionEnded = fd_.load() >= 0;
                // The reader must be gone before the descriptor is closed and before reader_ is
                // assigned again.
                if (reader_.joinable()) reader_.join();
                closeSocketLocked();
                {
                    // What was queued for the previous socket is not for the next one: the
                    // replay on establishment resends what matters.
                    std::lock_guard lock(queueMutex_);
                    queue_.clear();
                }
                if (connectionEnded) {
                    if (welcomed_) {
                        // The application went away: it is looked for again at once.
                        retryWaitMs_ = kRetryWaitMs;
                    } else {
                        // Accepted and closed before a welcome (an allow-list or a full table
                        // refused us): each refusal in a row doubles the wait, up to its ceiling.
                        waitBeforeRetry();
                        retryWaitMs_ = nextRetryWaitMs(retryWaitMs_);
                        // Back to the loop's head, since stop() may have ended the wait. fd_ is
                        // now -1, so the next pass goes straight to tryConnect().
                        continue;
                    }
                }
                tryConnect();
                if (!open_) {
                    waitBeforeRetry();
                    continue;
                }
                // The reader gets its own copy of the descriptor, which stays valid for it because
                // the worker joins it before closing.
                reader_ = std::thread([this, fd = fd_.load()] { readerLoop(fd); });
            }

            std::unique_lock lock(queueMutex_);
            queueCondition_.wait_for(lock, kWriterWait, [this] {
                return !queue_.empty() || !running_ || !open_ ||
                       (established_ && positionPending_.load(std::memory_order_relaxed));
            });
            // The flag is tested last, so a position marked before the connection is established
            // stays pending and goes out once it is.
            if (open_ && established_ && positionPending_.exchange(false)) {
                // Goes into the queue directly, past enqueue() and its limit, so a full queue does
                // not hold back the position.
                queue_.push_back(owner_.latestPositionLine());
            }
            while (!queue_.empty()) {
                const std::string line = std::move(queue_.front());
                queue_.pop_front();
                // Writing may block, so the queue is unlocked meanwhile and senders can go on
                // appending.
                lock.unlock();
                const bool written = writeAll(fd_.load(), line);
                if (!written) {
                    // The shutdown makes the reader's recv() return, so the join on the next pass
                    // cannot hang. Lines still queued are cleared there.
                    shutdownSocket();
                    open_ = false;
                    endEstablished();
                    wakeAll();
                    break;
                }
                lock.lock();
            }
        }
        // stop() can end the loop while the reader is still finishing, and destroying a joinable
        // thread would terminate the process.
        if (reader_.joinable()) reader_.join();
    }

    void readerLoop(int fd) {
        try {
            std::string buffer;
            char chunk[kReadChunk];
            while (running_) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                // Checked before the lines are cut out, so the limit applies to the unfinished
                // line plus the whole new chunk. Going over it ends the connection.
                if (buffer.size() + static_cast<size_t>(n) > kLineLimitBytes) {
                    buffer.clear();
                    break;
                }
                // What was left over holds no line feed, so only the new bytes are searched. With
                // "ab" left and "c\nd" arriving, the search starts at 2, finds the feed at 3,
                // hands on "abc" and keeps "d".
                size_t searchFrom = buffer.size();
                buffer.append(chunk, static_cast<size_t>(n));
                size_t lineStart = 0;
                size_t lineFeed = 0;
                while ((lineFeed = buffer.find('\n', searchFrom)) != std::string::npos) {
                    const std::string line = buffer.substr(lineStart, lineFeed - lineStart);
                    lineStart = searchFrom = lineFeed + 1;
                    if (!line.empty()) handleLine(line);
                }
                buffer.erase(0, lineStart);
            }
        } catch (...) {
            // Ends the connection like a closed socket.
        }
        open_ = false;
        endEstablished();
        wakeAll();
    }

    void handleLine(const std::string& line) {
        // Any non-empty line counts as the welcome; its content is not looked at here.
        welcomed_ = true;
        // The hello is queued before onConnected runs, so it precedes whatever that callback sends
        // here. onMessage gets this first line too, after both.
        if (!established_.exchange(true)) {
            ++s_establishedConnections;
            const std::string hello = owner_.helloMessage();
            if (!hello.empty()) enqueue(hello);
            if (owner_.onConnected) owner_.onConnected();
        }
        if (owner_.onMessage) owner_.onMessage(line);
    }

    IPCClient& owner_;
    const std::string path_;

    // Guards shutting the socket down against closing it, so a shutdown never hits a number
    // that was closed and reused.
    std::mutex fdMutex_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> running_{false};
    std::atomic<bool> open_{false};
    std::atomic<bool> established_{false};
    std::atomic<bool> attempted_{false};
    // Whether the current socket has received a line (set by the reader, read by the worker).
    std::atomic<bool> welcomed_{false};
    uint32_t retryWaitMs_ = kRetryWaitMs;  // worker thread only
    std::atomic<uint32_t> connectTimeMs_{0};
    std::atomic<bool> positionPending_{false};

    std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    std::deque<std::string> queue_;  // guarded by queueMutex_

    std::thread worker_;  // started by start(), joined by stop()
    std::thread reader_;  // worker thread only
};

// Starting from kRetryWaitMs, refusals in a row wait once, twice, then four times that value,
// until kMaxRetryWaitMs caps it. A smaller argument, even 0, is first raised to kRetryWaitMs.
uint32_t IPCClient::nextRetryWaitMs(uint32_t waitMs) {
    return std::min(std::max(waitMs, kRetryWaitMs) * 2, kMaxRetryWaitMs);
}

IPCClient::IPCClient() : IPCClient(socketPaths()) {}

IPCClient::IPCClient(std::vector<std::string> paths, MillisecondCounter counter)
    : counter_(std::move(counter)) {
    for (std::string& path : paths) {
        connections_.push_back(std::make_unique<Connection>(*this, std::move(path)));
    }
}

IPCClient::~IPCClient() {
    // All connections are stopped before any is destroyed, because a callback still running on one
    // of them may walk the whole list, for example through sendRaw().
    for (auto& connection : connections_) connection->stop();
    connections_.clear();
}

std::vector<std::string> IPCClient::socketPaths() {
    const auto folder = qv::socketfolder::folder();
    std::vector<std::string> paths;
    // The order counts: sendCommand() takes the first established connection, so the first name is
    // preferred when both are linked. A name for which socketPath() gives nothing is left out.
    for (const std::string_view name : {"lite_ipc.sock", "pro_ipc.sock"}) {
        if (auto path = qv::socketfolder::socketPath(folder, name)) paths.push_back(*path);
    }
    return paths;
}

// A second call needs a disconnect() in between, as start() does.
void IPCClient::connect() {
    for (auto& connection : connections_) connection->start();
}

void IPCClient::disconnect() {
    for (auto& connection : connections_) connection->stop();
}

void IPCClient::updatePosition(double timeSeconds, bool playing, double editOrigin, double rate,
                               int wind, bool looping) {
    constexpr auto relaxed = std::memory_order_relaxed;
    latestTime_.store(timeSeconds, relaxed);
    latestPlaying_.store(playing, relaxed);
    latestEditOrigin_.store(editOrigin, relaxed);
    latestRate_.store(rate, relaxed);
    latestWind_.store(wind, relaxed);
    latestLooping_.store(looping, relaxed);
    // Marked after the values are stored, so the mark never announces an update whose stores have
    // yet to begin.
    for (auto& connection : connections_) connection->markPositionPending();
}

// Does not mark a position pending: the new selection goes out with the next position line.
void IPCClient::updateTimelineSelection(double start, double end) {
    selectionStart_.store(start, std::memory_order_relaxed);
    selectionEnd_.store(end, std::memory_order_relaxed);
}

void IPCClient::setTrackName(const std::string& name) {
    {
        std::lock_guard lock(identityMutex_);
        if (name == trackName_) return;
        trackName_ = name;
    }
    // Outside the block, because helloMessage() takes identityMutex_ itself. Connections not yet
    // established drop the line and get the hello from handleLine() instead.
    const std::string hello = helloMessage();
    if (!hello.empty()) sendRaw(hello);
}

void IPCClient::setHostName(const std::string& name) {
    {
        std::lock_guard lock(identityMutex_);
        if (name == hostName_) return;
        hostName_ = name;
    }
    // A name learned after the hello went (a VST3 host gives its own after the construction).
    const std::string hello = helloMessage();
    if (!hello.empty()) sendRaw(hello);
}

// Empty until a track name is known, and callers then send nothing. Track "Vox" in host "Ardour"
// gives {"type":"hello","track":"Vox","label":"","band":0,"host":"Ardour"}; an unknown host leaves
// the last field out.
std::string IPCClient::helloMessage() const {
    std::lock_guard lock(identityMutex_);
    if (trackName_.empty()) return {};
    std::string line = "{\"type\":\"hello\",\"track\":\"" + jsonEscape(trackName_) +
                       "\",\"label\":\"\",\"band\":0";
    if (!hostName_.empty()) line += ",\"host\":\"" + jsonEscape(hostName_) + "\"";
    return line + "}";
}

void IPCClient::sendRaw(const std::string& line) {
    for (auto& connection : connections_) connection->enqueue(line);
}

// Sends to one connection only, unlike sendRaw(). True means an established connection was found,
// not that the line arrived: enqueue() may still drop it.
bool IPCClient::sendCommand(const std::string& line) {
    for (auto& connection : connections_) {
        if (connection->established()) {
            connection->enqueue(line);
            return true;
        }
    }
    return false;
}

bool IPCClient::sendCommandPreferPro(const std::string& line) {
    for (auto& connection : connections_) {
        if (connection->established() && pathEndsWith(connection->path(), kProSuffix)) {
            connection->enqueue(line);
            return true;
        }
    }
    // Without an established connection of that name, whichever other is established gets the
    // command.
    return sendCommand(line);
}

void IPCClient::sendState(std::string_view word) {
    std::string line = "{\"type\":\"state\",\"state\":\"";
    line += word;
    line += "\"}";
    sendRaw(line);
}

void IPCClient::sendWaveformCache(const std::vector<float>& samples, double rate, double start,
                                  int band) {
    if (samples.empty()) return;
    sendRaw(cacheMessage(samples, rate, start, band));
}

std::string IPCClient::cacheMessage(std::span<const float> samples, double rate, double start,
                                    int band) {
    std::string line;
    // Eight characters a sample hold a value such as -0.1234 with its comma, so a long cache
    // rarely makes the string grow.
    line.reserve(64 + samples.size() * 8);
    line += "{\"type\":\"cache\",\"rate\":";
    appendFixed(line, rate, 4);
    line += ",\"start\":";
    appendFixed(line, start, 4);
    line += ",\"band\":";
    line += std::to_string(band);
    line += ",\"samples\":[";
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) line += ',';
        appendFixed(line, samples[i], 4);
    }
    line += "]}";
    return line;
}

std::string IPCClient::buildPositionMessage(double time, bool playing, double editOrigin,
                                            double rate, int wind, bool looping,
                                            double selectionStart, double selectionEnd) {
    std::string line;
    line.reserve(160);
    line += "{\"type\":\"pos\",\"time\":";
    appendFixed(line, time, 3);
    line += playing ? ",\"playing\":true" : ",\"playing\":false";
    line += ",\"editOrigin\":";
    appendFixed(line, editOrigin, 3);
    line += ",\"rate\":";
    appendFixed(line, rate, 3);
    line += ",\"wind\":";
    line += std::to_string(wind);
    line += looping ? ",\"looping\":true" : ",\"looping\":false";
    line += ",\"sel\":";
    appendFixed(line, selectionStart, 3);
    line += ",\"selEnd\":";
    appendFixed(line, selectionEnd, 3);
    // Brings its own line feed because the worker queues this line without enqueue(), which adds
    // it to the others.
    line += "}\n";
    return line;
}

// The values are loaded one by one, so a line may mix two updates; the update in progress then
// marks a position pending again, and another line follows.
std::string IPCClient::latestPositionLine() const {
    constexpr auto relaxed = std::memory_order_relaxed;
    return buildPositionMessage(latestTime_.load(relaxed), latestPlaying_.load(relaxed),
                                latestEditOrigin_.load(relaxed), latestRate_.load(relaxed),
                                latestWind_.load(relaxed), latestLooping_.load(relaxed),
                                selectionStart_.load(relaxed), selectionEnd_.load(relaxed));
}

uint32_t IPCClient::nowMs() const { return counter_ ? counter_() : monotonicMs(); }

bool IPCClient::isConnected() const {
    for (const auto& connection : connections_) {
        if (connection->established()) return true;
    }
    return false;
}

bool IPCClient::isConnectedToLite() const { return establishedTo(kLiteSuffix); }

bool IPCClient::isConnectedToPro() const { return establishedTo(kProSuffix); }

bool IPCClient::establishedTo(std::string_view suffix) const {
    for (const auto& connection : connections_) {
        if (connection->established() && pathEndsWith(connection->path(), suffix)) return true;
    }
    return false;
}

bool IPCClient::isStillConnecting() const {
    for (const auto& connection : connections_) {
        // One target not yet tried is enough, so this is also true before the first connect().
        // attempted_ is never cleared, so later retries do not count.
        if (!connection->attempted()) return true;
    }
    const uint32_t now = nowMs();
    for (const auto& connection : connections_) {
        // Connected but without a first line yet: this counts as connecting for 2 s after the
        // connect. The unsigned difference survives the counter's wrap: stamped at 4294967000 and
        // read at 704, it gives 1000.
        if (connection->open() && !connection->established() &&
            now - connection->connectTimeMs() < kStillConnectingMs) {
            return true;
        }
    }
    return false;
}

int IPCClient::liveConnectionCount() { return s_establishedConnections.load(); }

}  // namespace quorvelle
