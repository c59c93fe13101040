// Plug-in link figures, each against a reference run in the same process:
//  1. reading a "pos" line (parse, field reading, master rule): ns per line, against a bare JSON
//     parse of the same line;
//  2. lines per second through a real socket from one writer into the dispatch, against a plain
//     reader that only counts line feeds;
//  3. latency of a line to the other peers while one peer is stuck: median and worst, against
//     the same run without the stuck peer.
// Run by hand: build/bench/link_bench. It serves a socket in a temporary home.

#include <nlohmann/json.hpp>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/link/ConnectionTable.h"
#include "app/link/IPCServer.h"
#include "app/link/LinkModelPort.h"
#include "app/link/PluginMessage.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

int64_t now() { return HostClock::system().nowNs(); }

// Runs every task at once on the posting thread: the bench counts calls, it has no main thread.
class InlineExecutor final : public MainExecutor {
public:
    // The task has run to its end when post returns, on whichever thread called it, so no queue
    // adds waiting time to the figures.
    void post(std::function<void()> task) override { task(); }
    // The delay is ignored and the handle comes back empty, as nothing is left to cancel. A task
    // that posts itself again from here would nest without end.
    TaskHandle postAfter(int64_t, std::function<void()> task) override {
        task();
        return {};
    }
    int64_t now() const override { return HostClock::system().nowNs(); }
    // Answers true on any thread, in keeping with post, which makes the calling thread act as the
    // main one.
    bool isMainThread() const override { return true; }
};

// Counts position reports and drops everything else, so the dispatch is measured without the cost
// of a real model behind it.
class CountingModel final : public LinkModelPort {
public:
    std::atomic<int64_t> positions{0};
    void pluginConnectionEstablished() override {}
    void reconcileReelsOnPluginConnect() override {}
    void pushLearnedStateToPlugins() override {}
    void pluginConnectionClosed(int) override {}
    void handlePluginSocketDisconnected() override {}
    void pluginServingChanged(const std::string&) override {}
    void registerPluginTrack(const std::string&) override {}
    void pluginHostAnnounced(int, const std::string&) override {}
    void pluginConnectionAnnounced(int, const std::string&, int64_t) override {}
    void updateFromPlugin(double, bool, std::optional<double>, double, int, bool,
                          int64_t) override {
        // Relaxed order is enough: the waiting thread reads the count alone and no other data is
        // handed over through it.
        positions.fetch_add(1, std::memory_order_relaxed);
    }
    void updatePluginState(const std::string&) override {}
    void updateSessionFrameRate(int64_t, bool, bool, bool) override {}
    void loadPluginCache(std::vector<float>, double, double, int64_t) override {}
    void applySessionBandSettings(const SessionBandSettings&) override {}
    void applyTimecodeSettings(bool, double, double, double, double) override {}
    void offerReelsRestore(const std::vector<SavedReelEntry>&) override {}
    void handleWaveformCleared() override {}
    void cancelLearnFromPlugin() override {}
};

// One report per i, each a millisecond after the last: i = 12345 gives the time 1012.345. A line
// is 131 characters here, well inside the buffer; snprintf would cut a longer one and leave broken
// JSON.
std::string posLine(int i) {
    char text[200];
    std::snprintf(text, sizeof text,
                  R"({"type":"pos","time":%d.%03d,"playing":true,"editOrigin":0.000,)"
                  R"("rate":1.000,"wind":0,"looping":false,"sel":-1.000,"selEnd":-1.000})",
                  1000 + i / 1000, i % 1000);
    return text;
}

// Tries for about 10 s (2000 times 5 ms), since the server may not be listening yet, then answers
// -1. Each attempt takes a new socket, because one whose connect failed can't be relied on for
// another try. The caller closes the descriptor.
int dial(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// send may take only part of the bytes, so the loop goes on from what was taken. MSG_NOSIGNAL
// turns a closed peer into an error instead of a SIGPIPE that would end the bench; on an error the
// rest is dropped without a word.
void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads lines from `fd` and calls `onLine` for each, until it answers false or the stream ends.
void readLines(int fd, const std::function<bool(const std::string&)>& onLine) {
    // Keeps the start of a line whose line feed has not come yet, across reads. If the stream ends
    // there, that unfinished line is not reported.
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t begin = 0;
        for (size_t lf = buffer.find('\n'); lf != std::string::npos; lf = buffer.find('\n', begin)) {
            if (!onLine(buffer.substr(begin, lf - begin))) return;
            begin = lf + 1;
        }
        // Erased once per read, not once per line, so the tail is moved only once however many
        // lines the chunk held.
        buffer.erase(0, begin);
    }
}

// The lines are built before either clock starts, so both loops time reading alone, over the same
// strings.
void benchParse() {
    constexpr int kLines = 200'000;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(posLine(i));

    // Takes a result from every pass and is printed at the end, so that the compiler can't drop
    // the work being timed.
    int64_t sink = 0;
    int64_t start = now();
    for (const std::string& line : lines) {
        sink += nlohmann::json::parse(line, nullptr, false).size();
    }
    const double referenceNs = double(now() - start) / kLines;

    ConnectionTable table;
    // The rule needs a known connection: 7 is the one the loop reports for, and being alone it has
    // no rival.
    table.add(7, 0, 1);
    start = now();
    for (const std::string& line : lines) {
        const auto message = readPluginMessage(line);
        const auto& pos = std::get<PosReport>(*message);
        // The clock is read for every line, so its cost is part of the figure, unlike in the
        // reference loop.
        sink += table.noteAndKeepIfMaster(7, pos.time, pos.playing, now()).isMaster;
    }
    const double readNs = double(now() - start) / kLines;
    std::printf("pos line: read + master rule %.0f ns/line; bare JSON parse %.0f ns/line; "
                "ratio %.2f (%lld)\n",
                readNs, referenceNs, readNs / referenceNs, static_cast<long long>(sink % 2));
}

void benchThroughput(const std::string& path) {
    constexpr int kLines = 200'000;
    std::string stream;
    for (int i = 0; i < kLines; ++i) stream += posLine(i) + "\n";

    // Reference: a plain socket pair, the reader only counts line feeds.
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    int64_t start = now();
    // The writer needs its own thread: the stream is 26.4 MB (200,000 lines of 132 bytes), far
    // more than a socket buffers, so sending and then reading on one thread would block for good.
    std::thread writer([&] { sendAll(pair[0], stream); });
    int64_t counted = 0;
    char chunk[8192];
    while (counted < kLines) {
        const ssize_t n = read(pair[1], chunk, sizeof chunk);
        if (n <= 0) break;
        counted += std::count(chunk, chunk + n, '\n');
    }
    writer.join();
    const double referencePerSecond = kLines / (double(now() - start) / 1e9);
    close(pair[0]);
    close(pair[1]);

    InlineExecutor main;
    InMemorySettings settings;
    CountingModel model;
    // Declared after the executor, the settings and the model, and so destroyed before them.
    IPCServer server(main, Scheduler::system(), HostClock::system(), settings);
    server.setModel(&model);
    server.start();
    const int fd = dial(path);
    // Starts after dial, so the wait for the connection is not counted.
    start = now();
    std::thread sender([&] { sendAll(fd, stream); });
    // The limit of 120 s ends the wait if lines go missing; the rate is then worked out from those
    // that arrived.
    while (model.positions.load() < kLines && now() - start < 120 * kNsPerSecond) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double perSecond = model.positions.load() / (double(now() - start) / 1e9);
    sender.join();
    close(fd);
    server.stop();
    std::printf("socket to dispatch: %.0f lines/s; plain socket reader %.0f lines/s; ratio %.2f\n",
                perSecond, referencePerSecond, perSecond / referencePerSecond);
}

struct Latency {
    double medianMs = 0;
    double worstMs = 0;
};

Latency measureLatency(const std::string& path, bool withStuckPeer) {
    constexpr int kLines = 2000;
    InlineExecutor main;
    InMemorySettings settings;
    CountingModel model;
    IPCServer server(main, Scheduler::system(), HostClock::system(), settings);
    server.setModel(&model);
    server.start();

    std::vector<int> readers;
    for (int i = 0; i < 3; ++i) readers.push_back(dial(path));
    // Never reads: its buffer fills and stays full (the stall limit is far beyond the run).
    const int stuck = withStuckPeer ? dial(path) : -1;
    // connect succeeds as soon as the connection is queued, so this gives the server time to take
    // up the peers before the first probe.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<std::vector<double>> delays(readers.size());
    std::vector<std::thread> threads;
    for (size_t r = 0; r < readers.size(); ++r) {
        threads.emplace_back([&, r] {
            readLines(readers[r], [&](const std::string& line) {
                // Lines without the field are other messages of the server and are passed over.
                // The 7 below is the length of the key with its quotes and colon.
                const auto at = line.find(R"("sent":)");
                if (at == std::string::npos) return true;
                const int64_t sent = std::stoll(line.substr(at + 7));
                // Each thread writes only its own vector, so no lock is needed, and they are
                // merged after the joins. Both times come from the same clock in one process.
                delays[r].push_back(double(now() - sent) / 1e6);
                return delays[r].size() < static_cast<size_t>(kLines);
            });
        });
    }
    // The padding makes 2000 probes over 8 MB for each peer, which is what fills the stuck one's
    // buffer.
    const std::string padding(4096, 'p');
    for (int i = 0; i < kLines; ++i) {
        server.sendToPlugin(R"({"type":"probe","pad":")" + padding + R"(","sent":)" +
                            std::to_string(now()) + "}");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Joined before the server stops, as stopping first could cut off probes still on their way.
    for (auto& thread : threads) thread.join();
    server.stop();
    for (int fd : readers) close(fd);
    if (stuck >= 0) close(stuck);

    std::vector<double> all;
    for (const auto& d : delays) all.insert(all.end(), d.begin(), d.end());
    std::sort(all.begin(), all.end());
    Latency latency;
    if (!all.empty()) {
        // With all 6000 delays this is index 3000, the upper of the two middle values.
        latency.medianMs = all[all.size() / 2];
        latency.worstMs = all.back();
    }
    return latency;
}

}  // namespace
}  // namespace qv

int main() {
    char home[] = "/tmp/qvbench.XXXXXX";
    if (!mkdtemp(home)) return 1;
    // Set before the path is asked for and before any thread starts, as changing the environment
    // beside running threads is unsafe. XDG_DATA_HOME is removed so that it can't lead outside the
    // temporary home.
    setenv("HOME", home, 1);
    unsetenv("XDG_DATA_HOME");
    const std::string path = qv::IPCServer::socketPath().value();

    qv::benchParse();
    qv::benchThroughput(path);
    // The runs share one socket path, so they go one after another, each stopping its server
    // before the next starts.
    const auto reference = qv::measureLatency(path, false);
    const auto stuck = qv::measureLatency(path, true);
    std::printf("line to 3 peers, one more peer stuck: median %.3f ms, worst %.3f ms; "
                "without the stuck peer: median %.3f ms, worst %.3f ms\n",
                stuck.medianMs, stuck.worstMs, reference.medianMs, reference.worstMs);

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
