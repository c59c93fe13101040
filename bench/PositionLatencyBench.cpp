// Position latency from the plug-in's audio thread to the application's main thread over the
// real socket: a thread standing in for the audio thread hands 3,000 positions to the plug-in's
// link client (IPCClient), whose worker writes the "pos" lines to the application's link server
// (IPCServer), whose dispatch hops to the main thread; each report's latency is taken there on
// the one monotonic clock of the process. Reference in the same process: the bare hop from the
// same thread to the main thread, without the link.
// Prints median, p99 and worst of both. Goal: p99 under 10 ms with an idle application.
// Run by hand: build/bench/position_latency_bench. It serves a socket in a temporary home.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/link/IPCServer.h"
#include "app/link/LinkModelPort.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "plugin/core/IPCClient.h"

namespace qv {
namespace {

constexpr int kReports = 3000;
constexpr auto kReportInterval = std::chrono::milliseconds(7);  // writer passes are 5 ms apart
constexpr double kBaseTime = 1000.0;

int64_t now() { return HostClock::system().nowNs(); }

// The main thread: tasks run in order when run() is called on the owning thread.
class QueueExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }
    TaskHandle postAfter(int64_t, std::function<void()> task) override {
        post(std::move(task));
        return {};
    }
    int64_t now() const override { return HostClock::system().nowNs(); }
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs tasks until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait_for(lock, std::chrono::milliseconds(50),
                                [this] { return !tasks_.empty(); });
                if (tasks_.empty()) continue;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// Takes each followed report's latency on the main thread.
class LatencyModel final : public LinkModelPort {
public:
    explicit LatencyModel(const std::vector<std::atomic<int64_t>>& sentNs) : sentNs_(sentNs) {}

    std::vector<int64_t> latencies;
    std::atomic<bool> connected{false};

    void pluginConnectionEstablished() override { connected = true; }
    void reconcileReelsOnPluginConnect() override {}
    void pushLearnedStateToPlugins() override {}
    void pluginConnectionClosed(int) override {}
    void handlePluginSocketDisconnected() override {}
    void pluginServingChanged(const std::string&) override {}
    void registerPluginTrack(const std::string&) override {}
    void pluginHostAnnounced(int, const std::string&) override {}
    void pluginConnectionAnnounced(int, const std::string&, int64_t) override {}
    void updateFromPlugin(double time, bool, std::optional<double>, double, int, bool,
                          int64_t) override {
        const long k = std::lround((time - kBaseTime) * 1000.0);
        if (k < 0 || k >= kReports) return;  // a heartbeat or a report of another run
        const int64_t sent = sentNs_[static_cast<size_t>(k)].load();
        if (sent > 0 && k != last_) latencies.push_back(now() - sent);
        last_ = k;
    }
    void updatePluginState(const std::string&) override {}
    void updateSessionFrameRate(int64_t, bool, bool, bool) override {}
    void loadPluginCache(std::vector<float>, double, double, int64_t) override {}
    void applySessionBandSettings(const SessionBandSettings&) override {}
    void applyTimecodeSettings(bool, double, double, double, double) override {}
    void offerReelsRestore(const std::vector<SavedReelEntry>&) override {}
    void handleWaveformCleared() override {}
    void cancelLearnFromPlugin() override {}

private:
    const std::vector<std::atomic<int64_t>>& sentNs_;
    long last_ = -1;
};

void printFigures(const char* name, std::vector<int64_t> values) {
    if (values.empty()) {
        std::printf("%-32s no reports\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
    };
    std::printf("%-32s n=%5zu  median %8.3f ms  p99 %8.3f ms  worst %8.3f ms\n", name,
                values.size(), at(0.5) / 1e6, at(0.99) / 1e6, values.back() / 1e6);
}

// The bare hop: the same thread posts its stamp to the main thread.
std::vector<int64_t> referenceRun(QueueExecutor& main) {
    std::vector<int64_t> latencies;
    std::atomic<int> posted{0};
    std::thread audio([&] {
        for (int k = 0; k < kReports; ++k) {
            const int64_t sent = now();
            main.post([&latencies, sent] { latencies.push_back(now() - sent); });
            ++posted;
            std::this_thread::sleep_for(kReportInterval);
        }
    });
    main.runUntil([&] { return latencies.size() == static_cast<size_t>(kReports); });
    audio.join();
    return latencies;
}

std::vector<int64_t> linkRun(QueueExecutor& main) {
    auto settings = std::make_shared<InMemorySettings>();
    EngineSettings::install(settings);
    std::vector<std::atomic<int64_t>> sentNs(kReports);
    LatencyModel model(sentNs);
    IPCServer server(main, Scheduler::system(), HostClock::system(), *settings);
    server.setModel(&model);
    server.start();

    quorvelle::IPCClient client({IPCServer::socketPath().value()});
    client.connect();
    main.runUntil([&] { return model.connected.load() && client.isConnected(); });

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 0; k < kReports; ++k) {
            sentNs[static_cast<size_t>(k)] = now();
            client.updatePosition(kBaseTime + k * 0.001, true, 0.0, 1.0, 0, false);
            std::this_thread::sleep_for(kReportInterval);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = true;
    });
    main.runUntil([&] { return done.load(); });
    audio.join();
    client.disconnect();
    server.setModel(nullptr);
    server.stop();
    return model.latencies;
}

}  // namespace
}  // namespace qv

int main() {
    char folder[] = "/tmp/qv-latency-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    setenv("HOME", folder, 1);
    unsetenv("XDG_DATA_HOME");
    qv::QueueExecutor main;
    std::printf("Position latency, audio thread to main thread, %d reports every %lld ms\n",
                qv::kReports, static_cast<long long>(qv::kReportInterval.count()));
    const auto reference = qv::referenceRun(main);
    const auto link = qv::linkRun(main);
    qv::printFigures("reference (bare thread hop)", reference);
    qv::printFigures("plug-in link over the socket", link);
    std::filesystem::remove_all(folder);
    return link.size() * 100 >= static_cast<size_t>(qv::kReports) * 99 ? 0 : 1;
}
