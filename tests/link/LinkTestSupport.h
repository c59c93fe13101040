#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/link/LinkModelPort.h"
#include "app/link/LinkShellPort.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "tests/support/ProcessEntries.h"
#include "tests/support/TestPeer.h"

namespace qv::test {

using namespace std::chrono_literals;

// Installs in-memory settings with diagnostic logging on, so the link's log lines are written.
std::shared_ptr<InMemorySettings> installLoggingSettings();
std::string syncLogText();
std::string scrubLogText();

// A MainExecutor whose tasks run on the test thread when it calls runUntil(), while the server's
// threads post from elsewhere.
class TestMainExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override;
    TaskHandle postAfter(int64_t delayNs, std::function<void()> task) override;
    int64_t now() const override;
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs posted tasks until `done` holds (checked after each task and while waiting) or the
    // time-out passes; answers `done`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
    // Runs whatever arrives during the period.
    void runFor(std::chrono::milliseconds period);

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
};

// Records every call as text ("updateFromPlugin time=1.5 playing=true ...") in order; some
// arguments are also kept whole.
class RecordingModel final : public LinkModelPort {
public:
    std::vector<std::string> calls;
    std::vector<std::vector<float>> cacheSamples;
    std::vector<int64_t> receivedAtNs;

    size_t count(const std::string& prefix) const;
    // Calls whose text starts with `prefix`.
    std::vector<std::string> matching(const std::string& prefix) const;

    void pluginConnectionEstablished() override;
    void reconcileReelsOnPluginConnect() override;
    void pushLearnedStateToPlugins() override;
    void pluginConnectionClosed(int fd) override;
    void handlePluginSocketDisconnected() override;
    void pluginServingChanged(const std::string& failure) override;
    void registerPluginTrack(const std::string& track) override;
    void pluginConnectionAnnounced(int fd, const std::string& track,
                                   int64_t connectedAtNs) override;
    void pluginHostAnnounced(int fd, const std::string& host) override;
    // A refused origin reads "editOrigin=kept".
    void updateFromPlugin(double time, bool isPlaying, std::optional<double> editOrigin,
                          double rate, int wind, bool looping, int64_t receivedAtNs) override;
    void updatePluginState(const std::string& state) override;
    void updateSessionFrameRate(int64_t base, bool drop, bool pullDown,
                                bool pullDownUnknown) override;
    void loadPluginCache(std::vector<float> samples, double rate, double startSeconds,
                         int64_t band) override;
    void applySessionBandSettings(const SessionBandSettings& settings) override;
    void applyTimecodeSettings(bool on, double x, double y, double size, double bg) override;
    void offerReelsRestore(const std::vector<SavedReelEntry>& reels) override;
    void handleWaveformCleared() override;
    void cancelLearnFromPlugin() override;
};

class RecordingShell final : public LinkShellPort {
public:
    std::vector<std::string> calls;
    void showConsole() override;
    void applySessionVideoWindowState(double x, double y, double w, double h,
                                      bool pinned) override;
};

}  // namespace qv::test
