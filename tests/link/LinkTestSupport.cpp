/*
 * Gives the link tests their surroundings: logging settings with readable logs, a main executor
 * driven by the test, and recorders that turn calls into text. Other threads put tasks in the
 * executor's queue under a mutex, and the thread that calls runUntil() takes them out and runs
 * them. The recorders append to plain vectors without a lock, so their calls and the test's reads
 * must not overlap; running both on the test thread achieves that.
 */
#include "tests/link/LinkTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/HostClock.h"
#include "engine/base/NumberText.h"

namespace qv::test {

namespace {

// A file that cannot be opened yields an empty string, just like an empty file, so a test for
// "nothing logged" also holds when no log was created.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string yes(bool value) { return value ? "true" : "false"; }

}  // namespace

// Logging is switched on before the settings are installed, and both logs are then cleared so that
// a test does not read lines left by an earlier one. The logs and the installed settings are
// shared by the whole process; a fixture that wants logging off again has to install other
// settings.
std::shared_ptr<InMemorySettings> installLoggingSettings() {
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    EngineSettings::install(settings);
    SyncDiagnosticLog::clear();
    ScrubDiagLog::clear();
    return settings;
}

// The file is read again at each call, so the text holds what has reached the file by then.
std::string syncLogText() { return fileText(SyncDiagnosticLog::path()); }
std::string scrubLogText() { return fileText(ScrubDiagLog::path()); }

// ---------------------------------------------------------------------------------------------

void TestMainExecutor::post(std::function<void()> task) {
    {
        // The inner scope releases the mutex before the notification, so a woken waiter does not
        // run straight into a held lock.
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    arrived_.notify_all();
}

TaskHandle TestMainExecutor::postAfter(int64_t delayNs, std::function<void()> task) {
    // The link posts nothing delayed; a sleeping helper thread is enough.
    auto [handle, wrapped] = cancellable(std::move(task));
    // The helper thread only posts, so the task still runs on the thread that calls runUntil(). It
    // is detached and uses this executor after the sleep, so the executor must outlive the delay.
    // The lambda is mutable because it moves the task out of its own capture.
    std::thread([this, delayNs, wrapped = std::move(wrapped)]() mutable {
        std::this_thread::sleep_for(std::chrono::nanoseconds(delayNs));
        post(std::move(wrapped));
    }).detach();
    return handle;
}

int64_t TestMainExecutor::now() const { return HostClock::system().nowNs(); }

bool TestMainExecutor::runUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    // The deadline is fixed once, so running a task does not extend the time allowed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Evaluated on the calling thread before a task is taken. Tasks still queued when it holds
        // stay there for the next call.
        if (done()) return true;
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // The wait gives false only when the deadline has passed and the queue is empty, so a
            // task already queued is still run after the deadline.
            if (!arrived_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
                break;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs with the mutex released, since the task may itself call post(), which locks the
        // same mutex.
        task();
    }
    // Asked once more, because the condition may have come true during the last wait.
    return done();
}

void TestMainExecutor::runFor(std::chrono::milliseconds period) {
    // A condition that is never true leaves the time-out as the normal way out, so the false
    // result is ignored.
    runUntil([] { return false; }, period);
}

// ---------------------------------------------------------------------------------------------

size_t RecordingModel::count(const std::string& prefix) const {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. "pluginConnection" therefore counts the Established, Closed and Announced
        // calls together, and an empty prefix counts everything.
        return c.rfind(prefix, 0) == 0;
    }));
}

std::vector<std::string> RecordingModel::matching(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

void RecordingModel::pluginConnectionEstablished() {
    calls.push_back("pluginConnectionEstablished");
}
void RecordingModel::reconcileReelsOnPluginConnect() {
    calls.push_back("reconcileReelsOnPluginConnect");
}
void RecordingModel::pushLearnedStateToPlugins() { calls.push_back("pushLearnedStateToPlugins"); }
void RecordingModel::pluginConnectionClosed(int fd) {
    calls.push_back("pluginConnectionClosed fd=" + std::to_string(fd));
}
void RecordingModel::handlePluginSocketDisconnected() {
    calls.push_back("handlePluginSocketDisconnected");
}
void RecordingModel::pluginServingChanged(const std::string& failure) {
    calls.push_back("pluginServingChanged " + failure);
}
void RecordingModel::pluginHostAnnounced(int fd, const std::string& host) {
    calls.push_back("pluginHostAnnounced fd=" + std::to_string(fd) + " " + host);
}

void RecordingModel::registerPluginTrack(const std::string& track) {
    calls.push_back("registerPluginTrack " + track);
}
// The connection time is left unnamed and out of the text, so the expected text does not depend on
// the clock.
void RecordingModel::pluginConnectionAnnounced(int fd, const std::string& track, int64_t) {
    calls.push_back("pluginConnectionAnnounced fd=" + std::to_string(fd) + " track=" + track);
}
void RecordingModel::updateFromPlugin(double time, bool isPlaying, std::optional<double> editOrigin,
                                      double rate, int wind, bool looping, int64_t receivedAt) {
    calls.push_back("updateFromPlugin time=" + numberText(time) + " playing=" + yes(isPlaying) +
                    " editOrigin=" + (editOrigin ? numberText(*editOrigin) : "kept") +
                    " rate=" + numberText(rate) + " wind=" + std::to_string(wind) +
                    " looping=" + yes(looping));
    // Kept apart from the text. Entry i belongs to the i-th updateFromPlugin call, not to
    // calls[i].
    receivedAtNs.push_back(receivedAt);
}
void RecordingModel::updatePluginState(const std::string& state) {
    calls.push_back("updatePluginState " + state);
}
void RecordingModel::updateSessionFrameRate(int64_t base, bool drop, bool pullDown,
                                            bool pullDownUnknown) {
    // An unknown pull-down takes precedence: the text then says "unknown" whatever pullDown holds.
    calls.push_back("updateSessionFrameRate base=" + std::to_string(base) + " drop=" + yes(drop) +
                    " pull=" + (pullDownUnknown ? std::string("unknown") : yes(pullDown)));
}
void RecordingModel::loadPluginCache(std::vector<float> samples, double rate, double startSeconds,
                                     int64_t band) {
    // The size must be read before the samples are moved into cacheSamples below.
    calls.push_back("loadPluginCache n=" + std::to_string(samples.size()) +
                    " rate=" + numberText(rate) + " start=" + numberText(startSeconds) +
                    " band=" + std::to_string(band));
    cacheSamples.push_back(std::move(samples));
}
void RecordingModel::applySessionBandSettings(const SessionBandSettings& s) {
    calls.push_back("applySessionBandSettings band=" + std::to_string(s.band) + " label=" +
                    s.label + " rgba=" + numberText(s.r) + "," + numberText(s.g) + "," +
                    numberText(s.b) + "," + numberText(s.a) + " height=" + numberText(s.height) +
                    " vpos=" + numberText(s.verticalPosition) + " gain=" + numberText(s.gain) +
                    " source=" + s.source + " expanded=" + yes(s.expanded));
}
void RecordingModel::applyTimecodeSettings(bool on, double x, double y, double size, double bg) {
    calls.push_back("applyTimecodeSettings on=" + yes(on) + " x=" + numberText(x) +
                    " y=" + numberText(y) + " size=" + numberText(size) + " bg=" + numberText(bg));
}
void RecordingModel::offerReelsRestore(const std::vector<SavedReelEntry>& reels) {
    std::string text = "offerReelsRestore";
    for (const SavedReelEntry& reel : reels) {
        text += " " + reel.path + "@" + numberText(reel.startSeconds) + "+" +
                numberText(reel.durationSeconds);
    }
    calls.push_back(text);
}
void RecordingModel::handleWaveformCleared() { calls.push_back("handleWaveformCleared"); }
void RecordingModel::cancelLearnFromPlugin() { calls.push_back("cancelLearnFromPlugin"); }

// The shell has its own list, so the order between shell calls and model calls is not recorded.
void RecordingShell::showConsole() { calls.push_back("showConsole"); }
void RecordingShell::applySessionVideoWindowState(double x, double y, double w, double h,
                                                  bool pinned) {
    calls.push_back("applySessionVideoWindowState " + numberText(x) + "," + numberText(y) + "," +
                    numberText(w) + "," + numberText(h) + " pinned=" + yes(pinned));
}

}  // namespace qv::test
