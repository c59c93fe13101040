// How long the application's main thread is held at two moments a user meets: a fresh
// instance's first plug-in connection, and the onset of a flood of position reports. The real
// executable starts in a fresh home of its own (Getting Started opens beside the console, as on a
// first launch) on the X display; this program stands in for the plug-ins on its socket.
//
//   first connection  once the started application's main thread has been quiet for a second,
//                     plug-in A connects and says hello; for the next 6 s it sends a timecode box
//                     setting every 10 ms, each with its own x, which the main thread answers with
//                     the session's copy: the longest wait for an answer is the main thread's
//                     longest block (to within the 10 ms)
//   flood             plug-in B connects and takes over the settings (3 s to settle); then A, the
//                     master, sends playing positions at 10,000 lines a second for 3 s: the longest
//                     wait for an answer to a setting sent in the flood's first 0.5 s, and in the
//                     whole flood
//
// Several applications (--app, repeatable: the binaries of two commits) are run in turns, each
// run in a home of its own, so that a change in the machine's other work falls on both alike.
// With --stacks 1, the main thread's stack is sampled with eu-stack (Debian package elfutils)
// every 20 ms through both moments, and the samples taken during each longest wait are tallied
// (sampling stops the thread for a few milliseconds each time: the figures of such runs are
// not comparable with others).
// Usage: main_block_bench [--app PATH]... [--runs N] [--load N] [--stacks 1] [--keep-home 1]
//                         [--launched-before 1]

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TestPeer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTickPeriod = 10ms;
constexpr auto kFirstConnectionWindow = 6s;
constexpr auto kSettle = 3s;
constexpr auto kFloodLength = 3s;
constexpr auto kFloodOnset = 500ms;
constexpr int kFloodLinesPerSecond = 10'000;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

using qv::bench::CpuLoad;

// The CPU time (user and system, in clock ticks) that the process's main thread has used.
long mainThreadTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Fields after the command name, which ends with the last ")": state is field 3, utime 14.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// Waits until the main thread used under 2 % of a CPU during a second, or `limit` passed.
bool waitQuiet(pid_t pid, std::chrono::seconds limit) {
    const long perSecond = sysconf(_SC_CLK_TCK);
    const auto end = Clock::now() + limit;
    long before = mainThreadTicks(pid);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(1s);
        const long now = mainThreadTicks(pid);
        if (now < 0) return false;
        if ((now - before) * 50 < perSecond) return true;
        before = now;
    }
    return false;
}

// ---- The plug-ins' lines ----------------------------------------------------------------------

// Setting k (k < 1000) moves the box by k millionths of the width, so that its answer tells
// which setting it answers.
double tickX(int k) { return 0.4 + double(k % 1000) * 1e-6; }

std::string tickLine(int k) {
    return R"({"type":"tc_settings","on":true,"x":)" + number(tickX(k), 6) +
           R"(,"y":0.85,"size":0.08,"bg":0.5})";
}

// The setting an answer ("set_tc_settings" with the box's x) answers, or -1.
int tickOfAnswer(const std::string& line) {
    if (!line.starts_with(R"({"type":"set_tc_settings")")) return -1;
    const size_t at = line.find(R"("x":)");
    if (at == std::string::npos) return -1;
    const double x = std::strtod(line.c_str() + at + 4, nullptr);
    const long k = std::lround((x - 0.4) / 1e-6);
    return k >= 0 && k < 1000 ? int(k) : -1;
}

std::string positionLine(double seconds, bool playing) {
    return R"({"type":"pos","time":)" + number(seconds, 4) + R"(,"playing":)" +
           (playing ? "true" : "false") +
           R"(,"editOrigin":0.0,"rate":1.0,"wind":0,"looping":false})";
}

// ---- The probe --------------------------------------------------------------------------------

// Settings sent on one connection every 10 ms, and when each was answered. The main thread
// answers a setting after it has taken those before it; settings that waited together are
// answered with the last one's value, so an answer answers every setting up to its own.
class Probe {
public:
    struct Wait {
        Clock::time_point sentAt;
        double ms = 0;  // until answered (or until the end, when never answered)
    };

    // Sends settings on `peer` from this thread until `until`, reading the answers as they come.
    void run(qv::test::TestPeer& peer, Clock::time_point until) {
        auto next = Clock::now();
        while (Clock::now() < until) {
            const int k = next_++ % 1000;
            waiting_.emplace_back(k, Clock::now());
            if (!peer.sendLine(tickLine(k))) break;
            take(peer);
            next += kTickPeriod;
            std::this_thread::sleep_until(next);
        }
        // The last answers, then what never came counts until now.
        const auto drain = Clock::now() + 2s;
        while (!waiting_.empty() && Clock::now() < drain) {
            take(peer);
            std::this_thread::sleep_for(2ms);
        }
        const auto end = Clock::now();
        for (const auto& [k, sentAt] : waiting_) waits_.push_back({sentAt, msBetween(sentAt, end)});
        waiting_.clear();
    }

    // The longest wait of the settings sent in [from, to).
    Wait longest(Clock::time_point from, Clock::time_point to) const {
        Wait worst{from, 0};
        for (const Wait& w : waits_) {
            if (w.sentAt >= from && w.sentAt < to && w.ms > worst.ms) worst = w;
        }
        return worst;
    }

private:
    void take(qv::test::TestPeer& peer) {
        for (const std::string& line : peer.arrivedLines()) {
            const int k = tickOfAnswer(line);
            const auto answered = std::find_if(waiting_.begin(), waiting_.end(),
                                               [k](const auto& tick) { return tick.first == k; });
            if (answered == waiting_.end()) continue;
            const auto now = Clock::now();
            for (auto it = waiting_.begin(); it != answered + 1; ++it)
                waits_.push_back({it->second, msBetween(it->second, now)});
            waiting_.erase(waiting_.begin(), answered + 1);
        }
    }

    int next_ = 0;
    std::deque<std::pair<int, Clock::time_point>> waiting_;
    std::vector<Wait> waits_;
};

// ---- Stacks -----------------------------------------------------------------------------------

// The main thread's innermost frames every 20 ms while it runs, with their times.
class StackSampler {
public:
    explicit StackSampler(pid_t pid)
        : thread_([this, pid] {
              while (!stop_) {
                  const auto at = Clock::now();
                  const std::string command = "eu-stack -1 -n 40 -p " + std::to_string(pid) +
                                              " 2>/dev/null | awk '/^#/ { print $3 }'";
                  std::string frames;
                  if (FILE* pipe = popen(command.c_str(), "r")) {
                      char line[1024];
                      while (fgets(line, sizeof line, pipe) != nullptr) {
                          std::string name(line);
                          if (!name.empty() && name.back() == '\n') name.pop_back();
                          frames += (frames.empty() ? "" : " <- ") + name;
                      }
                      pclose(pipe);
                  }
                  {
                      std::lock_guard lock(mutex_);
                      samples_.push_back({at, frames});
                  }
                  std::this_thread::sleep_until(at + 20ms);
              }
          }) {}
    ~StackSampler() {
        stop_ = true;
        thread_.join();
    }
    StackSampler(const StackSampler&) = delete;
    StackSampler& operator=(const StackSampler&) = delete;

    // The samples taken in [from, to), tallied by their innermost 12 frames, most frequent first.
    std::string tally(Clock::time_point from, Clock::time_point to) const {
        std::map<std::string, int> counts;
        int total = 0;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [at, frames] : samples_) {
                if (at < from || at >= to) continue;
                ++total;
                size_t cut = 0;
                for (int i = 0; i < 12 && cut != std::string::npos; ++i)
                    cut = frames.find(" <- ", cut == 0 ? 0 : cut + 4);
                ++counts[frames.substr(0, cut)];
            }
        }
        std::vector<std::pair<int, std::string>> order;
        for (const auto& [frames, count] : counts) order.emplace_back(count, frames);
        std::sort(order.rbegin(), order.rend());
        std::string text = "    " + std::to_string(total) + " samples\n";
        for (const auto& [count, frames] : order)
            text += "    " + std::to_string(count) + "  " + frames + "\n";
        return text;
    }

private:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> samples_;  // under mutex_
    std::thread thread_;
};

// ---- One run ----------------------------------------------------------------------------------

struct Options {
    std::vector<std::string> apps;
    int runs = 6;
    int load = 0;
    bool stacks = false;
    bool keepHome = false;
    bool launchedBefore = false;
};

struct RunFigures {
    bool ok = false;
    std::string failure;
    double firstConnectionMs = 0;
    double floodOnsetMs = 0;
    double floodMs = 0;
    // Seconds from the start: the first connection, the flood, and where each longest wait began.
    double connectedAt = 0;
    double floodAt = 0;
    double firstWaitAt = 0;
    double floodWaitAt = 0;
};

RunFigures runOnce(const std::string& app, const std::string& label, const Options& options) {
    RunFigures figures;
    char home[] = "/tmp/qv-main-block.XXXXXX";
    if (mkdtemp(home) == nullptr) {
        figures.failure = "no temporary home";
        return figures;
    }
    const std::string base = home;
    std::map<std::string, std::string> env = qv::test::appHomeEnvironment(base);
    // An activation socket of its own: no other instance on the machine is asked to show itself.
    env["XDG_RUNTIME_DIR"] = base + "/runtime";
    fs::create_directories(base + "/runtime");
    fs::permissions(base + "/runtime", fs::perms::owner_all);
    if (options.launchedBefore) qv::test::writeFirstLaunchDone(base, false);
    const auto startedAt = Clock::now();
    const auto since = [startedAt](Clock::time_point t) {
        return std::chrono::duration<double>(t - startedAt).count();
    };
    auto child = qv::test::spawnChild({app}, {env, false, base + "/output.txt"});
    const auto finish = [&] {
        if (child) child->stop();
        if (options.keepHome) {
            std::printf("  the application's home: %s\n", base.c_str());
        } else {
            std::error_code ignored;
            fs::remove_all(base, ignored);
        }
    };
    const auto fail = [&](const std::string& why) {
        figures.failure = why;
        finish();
        return figures;
    };
    if (!child) return fail("could not start " + app);

    const std::string socket = base + "/data/Quorvelle/pro_ipc.sock";
    for (int i = 0; i < 600 && !fs::exists(socket); ++i) std::this_thread::sleep_for(100ms);
    if (!fs::exists(socket)) return fail("no socket within 60 s");
    if (!waitQuiet(child->pid, 60s)) return fail("the main thread never went quiet");

    std::optional<StackSampler> sampler;
    if (options.stacks) sampler.emplace(child->pid);

    // The first connection.
    auto a = qv::test::TestPeer::connectTo(socket, 10s);
    if (!a) return fail("the first connection failed");
    const auto connectedAt = Clock::now();
    a->sendLine(R"({"type":"hello","track":"Audio 1"})");
    Probe first;
    first.run(*a, connectedAt + kFirstConnectionWindow);
    const Probe::Wait firstWait = first.longest(connectedAt, connectedAt + kFirstConnectionWindow);
    figures.firstConnectionMs = firstWait.ms;
    figures.connectedAt = since(connectedAt);
    figures.firstWaitAt = since(firstWait.sentAt);

    // The flood, with the settings on a second connection.
    auto b = qv::test::TestPeer::connectTo(socket, 10s);
    if (!b) return fail("the second connection failed");
    b->sendLine(R"({"type":"hello","track":"Audio 2"})");
    Probe second;
    const auto floodAt = Clock::now() + kSettle;
    const auto floodEnd = floodAt + kFloodLength;
    std::atomic<bool> floodFailed{false};
    std::thread flood([&] {
        std::this_thread::sleep_until(floodAt);
        const auto period = std::chrono::nanoseconds(1'000'000'000 / kFloodLinesPerSecond);
        auto next = floodAt;
        for (long i = 0; Clock::now() < floodEnd; ++i) {
            const double t = 10.0 + std::chrono::duration<double>(Clock::now() - floodAt).count();
            if (!a->sendLine(positionLine(t, true))) {
                floodFailed = true;
                break;
            }
            // Lines are sent in bunches of ten per millisecond; the reads keep A's socket empty.
            if (i % 10 == 9) {
                a->arrivedLines();
                next += period * 10;
                std::this_thread::sleep_until(next);
            }
        }
        a->sendLine(positionLine(20.0, false));
    });
    second.run(*b, floodEnd + 1s);
    flood.join();
    if (floodFailed) return fail("the application closed the flooding connection");
    const Probe::Wait onset = second.longest(floodAt, floodAt + kFloodOnset);
    figures.floodOnsetMs = onset.ms;
    const Probe::Wait floodWait = second.longest(floodAt, floodEnd);
    figures.floodMs = floodWait.ms;
    figures.floodAt = since(floodAt);
    figures.floodWaitAt = since(floodWait.sentAt);

    if (sampler) {
        const auto span = [](const Probe::Wait& w) {
            return std::make_pair(
                w.sentAt, w.sentAt + std::chrono::microseconds(static_cast<long>(w.ms * 1000)));
        };
        const auto [f0, f1] = span(firstWait);
        const auto [o0, o1] = span(onset);
        std::printf(
            "  %s: the main thread during the first connection's longest wait (%.0f ms):\n%s",
            label.c_str(), firstWait.ms, sampler->tally(f0, f1).c_str());
        std::printf("  %s: the main thread during the flood onset's longest wait (%.0f ms):\n%s",
                    label.c_str(), onset.ms, sampler->tally(o0, o1).c_str());
    }
    if (!child->alive()) return fail("the application ended");
    a->close();
    b->close();
    figures.ok = true;
    finish();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--app") options.apps.push_back(fs::absolute(value).string());
        if (key == "--runs") options.runs = std::max(1, std::atoi(value.c_str()));
        if (key == "--load") options.load = std::max(0, std::atoi(value.c_str()));
        if (key == "--stacks") options.stacks = std::atoi(value.c_str()) != 0;
        if (key == "--keep-home") options.keepHome = std::atoi(value.c_str()) != 0;
        if (key == "--launched-before") options.launchedBefore = std::atoi(value.c_str()) != 0;
    }
    if (options.apps.empty()) options.apps.push_back(QV_APP_EXECUTABLE);
    if (options.stacks && !qv::test::onPath("eu-stack")) {
        std::fprintf(stderr, "eu-stack not found (Debian package elfutils)\n");
        return 1;
    }
    for (size_t a = 0; a < options.apps.size(); ++a)
        std::printf("app%zu: %s\n", a + 1, options.apps[a].c_str());
    std::printf("%d runs each, in turns; %d busy threads beside; %s; %s\n", options.runs,
                options.load, options.launchedBefore ? "launched before" : "first launch",
                qv::bench::loadAverageText().c_str());

    const CpuLoad cpu(options.load);
    std::vector<std::vector<RunFigures>> results(options.apps.size());
    for (int run = 1; run <= options.runs; ++run) {
        for (size_t a = 0; a < options.apps.size(); ++a) {
            const std::string label = "app" + std::to_string(a + 1);
            RunFigures f = runOnce(options.apps[a], label, options);
            if (f.ok) {
                std::printf(
                    "  %s run %d: first connection %7.1f ms | flood onset %7.1f ms, "
                    "whole flood %7.1f ms | %s\n",
                    label.c_str(), run, f.firstConnectionMs, f.floodOnsetMs, f.floodMs,
                    qv::bench::loadAverageText().c_str());
                std::printf(
                    "      from the start: connected at %.2f s, its longest wait from "
                    "%.2f s; flood at %.2f s, its longest wait from %.2f s\n",
                    f.connectedAt, f.firstWaitAt, f.floodAt, f.floodWaitAt);
            } else {
                std::printf("  %s run %d: %s\n", label.c_str(), run, f.failure.c_str());
            }
            std::fflush(stdout);
            results[a].push_back(std::move(f));
        }
    }

    std::printf("\nthe main thread's longest block (ms): median and worst of the runs\n");
    std::printf("  %-5s %5s | %-17s | %-17s | %-17s\n", "app", "runs", "first connection",
                "flood onset", "whole flood");
    for (size_t a = 0; a < options.apps.size(); ++a) {
        std::vector<double> first, onset, flood;
        for (const RunFigures& f : results[a]) {
            if (!f.ok) continue;
            first.push_back(f.firstConnectionMs);
            onset.push_back(f.floodOnsetMs);
            flood.push_back(f.floodMs);
        }
        const auto worst = [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        std::printf("  app%-2zu %5zu | %7.1f  %8.1f | %7.1f  %8.1f | %7.1f  %8.1f\n", a + 1,
                    first.size(), qv::bench::median(first), worst(first), qv::bench::median(onset),
                    worst(onset), qv::bench::median(flood), worst(flood));
    }
    return 0;
}
