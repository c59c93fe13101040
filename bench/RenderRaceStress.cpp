// Starts the application again and again the way its windows' render threads race most: a fresh
// home (Getting Started opens beside the console, both drawing), a stand-in plug-in that connects
// within the first seconds, places two reels and rolls across them (the console's preview uploads
// a picture for each frame), the video popped out as the user left it (a third window that draws
// every picture), beside a CPU load of its own. Counts the starts that ended in a crash: while it
// ran, or when it was asked to quit.
//
// Not part of CI: a race met once in fifty or a hundred starts needs hundreds of them.
//   scripts/with-display build/bench/render_race_stress --starts 300 --parallel 4 --load 8
// Options: --starts N (200 of each application), --parallel P instances at once (3), --load L
// busy threads (8), --seconds S of rolling per start (6), --app PATH (repeatable: builds taken in
// turns, so that each meets the same load; the build's application by default), --popout 0 (no
// pop-out window: the console and Getting Started only), --perturb B (glibc fills freed memory
// with byte B, 85 by default, so that a read of freed memory crashes where it would mostly read
// stale values; 0 leaves malloc as it is), --keep DIR (the
// homes of crashed starts are moved there, with their output and crash reports; a start still
// running 30 s after it was asked to quit leaves its threads' stacks there, taken with gdb).

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TestPeer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int starts = 200;
    int parallel = 3;
    int load = 8;
    double seconds = 6;
    std::vector<std::string> apps;  // taken in turns; the build's application when none given
    std::string fixtures = QV_TEST_FIXTURES_DIR;
    std::string keep;
    bool popout = true;
    // Freed memory filled with this byte (glibc's MALLOC_PERTURB_), so that a read of freed
    // memory reads garbage and crashes instead of stale values that mostly pass; 0 leaves it.
    int perturb = 85;
};

enum class Outcome { clean, crashed, crashedAtQuit, hungAtQuit, noSocket };

constexpr double kQuitGraceSeconds = 30;

struct StartResult {
    Outcome outcome = Outcome::clean;
    int signal = 0;
    double secondsAfterSocket = 0;  // when it died, for a crash while running
};

std::string positionLine(double seconds, bool playing) {
    char text[160];
    std::snprintf(text, sizeof text,
                  R"({"type":"pos","time":%.4f,"playing":%s,"editOrigin":0.0,"rate":1.0,)"
                  R"("wind":-1,"looping":false})",
                  seconds, playing ? "true" : "false");
    return text;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int signalOf(int waitStatus) { return WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0; }

StartResult runOnce(const Options& options, const std::string& app, const std::string& base) {
    StartResult result;
    auto env = qv::test::appHomeEnvironment(base);
    // An activation socket of its own: the instances beside it are other users' as far as the
    // single-instance rule goes.
    env["XDG_RUNTIME_DIR"] = base + "/runtime";
    if (options.perturb != 0) env["MALLOC_PERTURB_"] = std::to_string(options.perturb);
    fs::create_directories(base + "/runtime");
    fs::permissions(base + "/runtime", fs::perms::owner_all);
    if (options.popout) {
        // The video was popped out when the user last quit: the pop-out window opens at the
        // plug-in's first connection, a third window that draws every picture.
        fs::create_directories(base + "/config/Quorvelle");
        std::ofstream(base + "/config/Quorvelle/Quorvelle Pro.json")
            << R"({"videoOutputWasPoppedOut": true})" << '\n';
    }
    auto child = qv::test::spawnChild({app}, {env, false, base + "/output.txt"});
    if (!child) {
        result.outcome = Outcome::noSocket;
        return result;
    }
    auto plugin = qv::test::TestPeer::connectTo(base + "/data/Quorvelle/pro_ipc.sock", 60s);
    const auto socketAt = Clock::now();
    if (plugin) {
        plugin->sendLine(R"({"type":"hello","track":"Audio 1"})");
        plugin->sendLine(R"({"type":"session_rate","base":25,"drop":0,"pull":0})");
        plugin->sendLine(positionLine(0, false));
        plugin->sendLine(R"({"type":"restore_reels","reels":[{"path":")" + options.fixtures +
                         R"(/host_25_a.mp4","startSeconds":0.0,"durationSeconds":10.0},)"
                         R"({"path":")" +
                         options.fixtures +
                         R"(/host_25_b.mp4","startSeconds":10.0,"durationSeconds":10.0}]})");
        plugin->sendLine(R"({"type":"show_ui"})");
        auto next = Clock::now();
        while (secondsSince(socketAt) < options.seconds && child->alive()) {
            if (!plugin->sendLine(positionLine(secondsSince(socketAt), true))) break;
            plugin->arrivedLines();
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
    }
    if (!child->alive()) {
        result.outcome = plugin ? Outcome::crashed : Outcome::noSocket;
        result.signal = signalOf(child->waitStatus);
        result.secondsAfterSocket = secondsSince(socketAt);
        return result;
    }
    if (plugin) plugin->close();
    // Asked to quit as a session's end would; a loaded machine may take its time, a stuck one
    // leaves its threads' stacks in its home before it is killed.
    ::kill(child->pid, SIGTERM);
    const auto asked = Clock::now();
    while (child->alive() && secondsSince(asked) < kQuitGraceSeconds)
        std::this_thread::sleep_for(100ms);
    if (child->alive()) {
        result.outcome = Outcome::hungAtQuit;
        const std::string command = "gdb -p " + std::to_string(child->pid) +
                                    " -batch -ex 'thread apply all bt' > '" + base +
                                    "/stacks-at-quit.txt' 2>&1";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
    child->stop();
    if (result.outcome == Outcome::hungAtQuit) return result;
    result.signal = signalOf(child->waitStatus);
    const bool quitCleanly = WIFEXITED(child->waitStatus) && WEXITSTATUS(child->waitStatus) == 0;
    if (!plugin) {
        result.outcome = Outcome::noSocket;
    } else if (!quitCleanly) {
        result.outcome = Outcome::crashedAtQuit;
    }
    return result;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (flag == "--starts") {
            options.starts = std::atoi(value);
        } else if (flag == "--parallel") {
            options.parallel = std::max(1, std::atoi(value));
        } else if (flag == "--load") {
            options.load = std::atoi(value);
        } else if (flag == "--seconds") {
            options.seconds = std::atof(value);
        } else if (flag == "--app") {
            options.apps.push_back(value);
        } else if (flag == "--perturb") {
            options.perturb = std::atoi(value) & 0xff;
        } else if (flag == "--popout") {
            options.popout = std::atoi(value) != 0;
        } else if (flag == "--keep") {
            options.keep = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: render_race_stress [--starts N] [--parallel P] [--load L] "
                     "[--seconds S] [--app PATH]... [--popout 0|1] [--perturb B] [--keep DIR]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr,
                     "render_race_stress needs an X display: run it under "
                     "scripts/with-display\n");
        return 1;
    }
    if (!fs::exists(options.fixtures + "/host_25_a.mp4")) {
        std::fprintf(stderr, "no reels in %s: run tools/make-fixtures %s first\n",
                     options.fixtures.c_str(), options.fixtures.c_str());
        return 1;
    }
    if (options.apps.empty()) options.apps.push_back(QV_APP_EXECUTABLE);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string freed =
        options.perturb ? "filled with " + std::to_string(options.perturb) : "left as it is";
    std::printf(
        "render_race_stress: %d starts of each application, %d at once, %d busy threads, "
        "%.0f s each, pop-out %s, freed memory %s — %s\n",
        options.starts, options.parallel, options.load, options.seconds,
        options.popout ? "on" : "off", freed.c_str(), qv::bench::loadAverageText().c_str());
    for (size_t a = 0; a < options.apps.size(); ++a)
        std::printf("  app%zu: %s\n", a + 1, options.apps[a].c_str());

    const qv::bench::CpuLoad cpu(options.load);
    const int total = options.starts * int(options.apps.size());
    std::atomic<int> nextStart{0};
    std::mutex mutex;
    std::vector<std::map<Outcome, int>> counts(options.apps.size());
    auto summary = [](std::map<Outcome, int>& c) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%d clean, %d crashed while running, %d crashed at quit, %d hung at quit, "
                      "%d without a socket",
                      c[Outcome::clean], c[Outcome::crashed], c[Outcome::crashedAtQuit],
                      c[Outcome::hungAtQuit], c[Outcome::noSocket]);
        return std::string(text);
    };
    std::vector<std::thread> workers;
    const auto began = Clock::now();
    for (int w = 0; w < options.parallel; ++w) {
        workers.emplace_back([&] {
            for (int n = nextStart++; n < total; n = nextStart++) {
                const size_t a = size_t(n) % options.apps.size();
                char home[] = "/tmp/qv-render-race.XXXXXX";
                if (!mkdtemp(home)) return;
                const StartResult result = runOnce(options, options.apps[a], home);
                std::error_code ignored;
                std::lock_guard lock(mutex);
                ++counts[a][result.outcome];
                const bool keep = result.outcome == Outcome::crashed ||
                                  result.outcome == Outcome::crashedAtQuit ||
                                  result.outcome == Outcome::hungAtQuit;
                std::string kept;
                if (keep && !options.keep.empty()) {
                    kept = options.keep + "/" + fs::path(home).filename().string();
                    fs::create_directories(options.keep, ignored);
                    fs::rename(home, kept, ignored);
                }
                const char* where = kept.empty() ? "" : ", home kept in ";
                switch (result.outcome) {
                    case Outcome::crashed:
                        std::printf(
                            "app%zu start %d: died by signal %d (%s) %.1f s after its "
                            "socket%s%s\n",
                            a + 1, n + 1, result.signal, strsignal(result.signal),
                            result.secondsAfterSocket, where, kept.c_str());
                        break;
                    case Outcome::crashedAtQuit:
                        std::printf("app%zu start %d: died at quit by signal %d (%s)%s%s\n", a + 1,
                                    n + 1, result.signal, strsignal(result.signal), where,
                                    kept.c_str());
                        break;
                    case Outcome::hungAtQuit:
                        std::printf(
                            "app%zu start %d: still running %.0f s after SIGTERM (its "
                            "threads' stacks in its home)%s%s\n",
                            a + 1, n + 1, kQuitGraceSeconds, where, kept.c_str());
                        break;
                    case Outcome::noSocket:
                        std::printf("app%zu start %d: no socket within 60 s\n", a + 1, n + 1);
                        break;
                    case Outcome::clean:
                        break;
                }
                fs::remove_all(home, ignored);
                if ((n + 1) % 50 == 0) {
                    std::printf("  about %d starts (%.0f s, %s)\n", n + 1, secondsSince(began),
                                qv::bench::loadAverageText().c_str());
                    for (size_t b = 0; b < counts.size(); ++b)
                        std::printf("    app%zu: %s\n", b + 1, summary(counts[b]).c_str());
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("%d starts of each in %.0f s, %s\n", options.starts, secondsSince(began),
                qv::bench::loadAverageText().c_str());
    bool allClean = true;
    for (size_t a = 0; a < counts.size(); ++a) {
        std::printf("  app%zu: %s\n", a + 1, summary(counts[a]).c_str());
        allClean = allClean && counts[a][Outcome::clean] == options.starts;
    }
    return allClean ? 0 : 1;
}
