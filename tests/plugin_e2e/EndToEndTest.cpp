#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/core/StateChunk.h"

extern char** environ;

// The first end-to-end run over the real Unix socket: the application's link (server, dispatch
// and a recording model) in one process, the built plug-in hosted by a stand-in host in
// another, both in this test's temporary home.

namespace quorvelle::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A child process with its standard input and output on pipes.
class Child {
public:
    static std::unique_ptr<Child> start(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
        if (::pipe2(out, O_CLOEXEC) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int status =
            posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (status != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return nullptr;
        }
        auto child = std::make_unique<Child>();
        child->pid_ = pid;
        child->in_ = in[1];
        child->out_ = out[0];
        return child;
    }

    ~Child() {
        kill(SIGKILL);
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
    }

    bool sendLine(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    std::optional<std::string> readLine(Clock::time_point deadline) {
        while (true) {
            const size_t lineFeed = buffer_.find('\n');
            if (lineFeed != std::string::npos) {
                std::string line = buffer_.substr(0, lineFeed);
                buffer_.erase(0, lineFeed + 1);
                seen.push_back(line);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // The next line that starts with `prefix`, within the time-out.
    std::optional<std::string> waitFor(const std::string& prefix,
                                       std::chrono::milliseconds timeout = 10s) {
        const auto deadline = Clock::now() + timeout;
        while (auto line = readLine(deadline)) {
            if (line->rfind(prefix, 0) == 0) return line;
        }
        return std::nullopt;
    }

    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::vector<std::string> seen;  // every line read so far

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

std::unique_ptr<Child> startApp(const char* program = QV_E2E_APP) {
    auto app = Child::start({program});
    EXPECT_NE(app, nullptr);
    if (app) {
        EXPECT_TRUE(app->waitFor("serving "));
    }
    return app;
}

// Index of the first line starting with `prefix` at or after `from`; -1 when none.
int indexOf(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

// The lines of one replay, read until the reel list (its last item) arrived.
std::vector<std::string> readReplay(Child& app) {
    const size_t first = app.seen.size();
    EXPECT_TRUE(app.waitFor("offerReelsRestore", 10s));
    return std::vector<std::string>(app.seen.begin() + static_cast<long>(first), app.seen.end());
}

void expectReplayOrder(const std::vector<std::string>& lines) {
    const int ready = indexOf(lines, "updatePluginState ready");
    const int cache = indexOf(lines, "loadPluginCache n=3 rate=100.0 start=3600.0 band=1");
    const int band = indexOf(lines, "applySessionBandSettings band=2 label=Dialogue");
    const int box = indexOf(lines, "applyTimecodeSettings on=true");
    const int reels = indexOf(lines, "offerReelsRestore /movies/reel 1.mov@3600.0+95.5");
    EXPECT_GE(ready, 0);
    EXPECT_GT(cache, ready);
    EXPECT_GT(band, cache);
    EXPECT_GT(box, band);
    EXPECT_GT(reels, box);
}

// The session that the host's project keeps for the plug-in; its path.
std::string writeSessionChunk() {
    SessionData data;
    data.segments.push_back({3600.0, {0.25f, 0.5f, 0.75f}, 1});
    data.savedReels.push_back({"/movies/reel 1.mov", 3600.0, 95.5});
    BandSettings band;
    band.band = 2;
    band.label = "Dialogue";
    data.bands.push_back(band);
    data.hasTimecodeBox = true;
    data.tcOn = true;
    const std::string chunkFile = std::string(std::getenv("HOME")) + "/session.chunk";
    const auto chunk = statechunk::write(data);
    std::ofstream(chunkFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(chunk.data()),
               static_cast<std::streamsize>(chunk.size()));
    return chunkFile;
}

// Reads lines until one starting with each prefix has come, in any order.
bool waitForAll(Child& child, std::vector<std::string> prefixes,
                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!prefixes.empty()) {
        const auto line = child.readLine(deadline);
        if (!line) break;
        std::erase_if(prefixes, [&](const std::string& p) { return line->rfind(p, 0) == 0; });
    }
    for (const std::string& p : prefixes) ADD_FAILURE() << "never came: " << p;
    return prefixes.empty();
}

TEST(EndToEnd, LinkAcrossProcessesWithReconnectAndReplay) {
    const std::string chunkFile = writeSessionChunk();

    // The host first: its scan of the bundle makes a passing instance that would connect too.
    auto host = Child::start({QV_E2E_HOST, QV_VST3_BUNDLE, chunkFile});
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->waitFor("ready", 20s));
    host->sendLine("track Dialog");
    auto app = startApp();
    ASSERT_TRUE(app);

    // What the application heard, for a failure's report.
    struct Report {
        std::unique_ptr<Child>& app;
        std::unique_ptr<Child>& host;
        ~Report() {
            if (!testing::Test::HasFailure()) return;
            if (host) for (const std::string& line : host->seen) std::cerr << "host: " << line << '\n';
            if (app) for (const std::string& line : app->seen) std::cerr << "app: " << line << '\n';
        }
    } report{app, host};

    // Connect and welcome: the three connection calls, in order, then the replay.
    ASSERT_TRUE(app->waitFor("pluginConnectionEstablished", 10s));
    EXPECT_TRUE(app->waitFor("reconcileReelsOnPluginConnect", 1s));
    EXPECT_TRUE(app->waitFor("pushLearnedStateToPlugins", 1s));
    expectReplayOrder(readReplay(*app));
    EXPECT_TRUE(app->waitFor("updateSessionFrameRate base=25 drop=false pull=false", 5s) ||
                indexOf(app->seen, "updateSessionFrameRate base=25") >= 0);
    // "hello" with the host's track name.
    EXPECT_TRUE(indexOf(app->seen, "registerPluginTrack Dialog") >= 0 ||
                app->waitFor("registerPluginTrack Dialog", 5s));

    // Positions while the scripted transport plays.
    host->sendLine("locate 3600");
    host->sendLine("play");
    auto playing = app->waitFor("updateFromPlugin time=3600", 5s);
    ASSERT_TRUE(playing);
    const auto later = Clock::now() + 3s;
    double lastTime = 0.0;
    int playingReports = 0;
    while (auto line = app->readLine(later)) {
        if (line->rfind("updateFromPlugin ", 0) != 0) continue;
        if (line->find("playing=true") == std::string::npos) continue;
        const double time = std::stod(line->substr(line->find("time=") + 5));
        EXPECT_GE(time, lastTime);
        lastTime = time;
        ++playingReports;
    }
    EXPECT_GT(playingReports, 30);  // a report every 33 ms of audio
    EXPECT_GT(lastTime, 3601.0);

    // The application dies and comes back: the plug-in reconnects within about a second and
    // replays the session data.
    app->kill(SIGKILL);
    app = startApp();
    ASSERT_TRUE(app);
    const auto restarted = Clock::now();
    ASSERT_TRUE(app->waitFor("pluginConnectionEstablished", 5s));
    const auto reconnectMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted).count();
    EXPECT_LT(reconnectMs, 2000);
    expectReplayOrder(readReplay(*app));
    EXPECT_TRUE(app->waitFor("updateFromPlugin", 5s));

    // The host dies: the application hears of the closed connection, the last one.
    host->kill(SIGKILL);
    ASSERT_TRUE(app->waitFor("pluginConnectionClosed fd=", 5s));
    EXPECT_TRUE(app->waitFor("handlePluginSocketDisconnected", 2s));
}

// The same run with the real model behind the link: what it publishes follows the plug-in.
TEST(EndToEnd, RealModelFollowsTheHostedPlugIn) {
    const std::string chunkFile = writeSessionChunk();
    auto host = Child::start({QV_E2E_HOST, QV_VST3_BUNDLE, chunkFile});
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->waitFor("ready", 20s));
    host->sendLine("track Dialog");
    auto app = startApp(QV_E2E_MODEL_APP);
    ASSERT_TRUE(app);
    struct Report {
        std::unique_ptr<Child>& app;
        ~Report() {
            if (!testing::Test::HasFailure() || !app) return;
            for (const std::string& line : app->seen) std::cerr << "model: " << line << '\n';
        }
    } report{app};

    // Connected, announced, and the session's waveform and reels handed back.
    ASSERT_TRUE(waitForAll(*app,
                           {"connected true", "instances Dialog;", "state ready",
                            "learned 3600.0-3600.03", "rate 25"},
                           10s));

    host->sendLine("locate 3600");
    host->sendLine("play");
    EXPECT_TRUE(app->waitFor("playing true", 5s));

    // The application dies and comes back: the plug-in reconnects and replays.
    app->kill(SIGKILL);
    app = startApp(QV_E2E_MODEL_APP);
    ASSERT_TRUE(app);
    // (The model publishes these in an order of its own.)
    const auto restarted = Clock::now();
    ASSERT_TRUE(
        waitForAll(*app, {"connected true", "learned 3600.0-3600.03", "instances Dialog;"}, 5s));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted)
                  .count(),
              2500);

    // The host dies: its instance goes and the model is no longer connected.
    host->kill(SIGKILL);
    EXPECT_TRUE(waitForAll(*app, {"connected false", "instances "}, 5s));
}

}  // namespace
}  // namespace quorvelle::test
