// How well the application keeps the DAW's time on a busy machine: the real executable in a
// fresh home (its diagnostic logs on) on the X display, this program standing in for a rolling
// plug-in on its socket, and a CPU load of this program's own beside it (busy threads, always
// runnable, at the loads asked for). The DAW's session is the real-host test's: two reels at 25
// fps, A from 0 s and B from 10 s, the timecode box on; each roll runs from 0 s to 19.5 s, so
// it crosses into reel B, and the positions come every 10 ms.
//
// Figures of each roll, from 2 s after it starts to its end:
//   main thread   the plug-in sends a timecode box setting every 100 ms, each with its own x, and
//                 the main thread answers each with the session's copy: the longest wait for an
//                 answer (send to answer) and the longest interval between two answers (100 ms
//                 when nothing holds the main thread)
//   preview       from the console preview's cadence lines in the trace log (one every 2 s while
//                 it draws): the longest interval between two pictures that reached its window
//                 ("RETARDES ... (max N ms)", counted past 1.5 refreshes) and the pictures drawn
//                 a second
//   screen        the frame index strip of the reels' frames read off the screen every 5 ms
//                 (XGetImage): the longest time one picture stayed on screen (40 ms at 25 fps),
//                 the frames never shown, and how far the picture trails the DAW: for each frame,
//                 when it first showed against when the DAW reached it (0 to one refresh when the
//                 preview's prediction of the presentation time holds)
//
// Several applications (--app, repeatable: the binaries of two commits, for example) are run in
// turns at each load, each in a home of its own, so that a change in the machine's other work
// falls on both alike.
//
// Needs an X display (scripts/with-display) and the test movies (tools/make-fixtures, written by
// the ctest fixture into build/fixtures). `timekeeping_bench_run` makes both and runs it.
// With --threads after an --app, that application's threads whose names begin with a prefix get
// a nice level or the batch policy before each roll ("llvmpipe:batch",
// "ipc-client:nice=-5,sync.decode:nice=-5"; a nice level below 0 needs the privilege), to
// measure whether the threads that keep the DAW's time should run ahead of the others.
// With --silent-clipboard 1, a program beside it takes the display's clipboard every 2 s and never
// answers for it (one that hangs, is busy or quit before answering).
// Usage: timekeeping_bench [--app PATH]... [--loads 4,8,16] [--rounds N] [--fixtures DIR]
//                          [--threads PREFIX:RULE,...] [--silent-clipboard 1] [--keep-home 1]

#include <sched.h>
#include <sys/resource.h>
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
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "bench/LogTail.h"
#include "tests/support/AppProcess.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/SilentClipboardOwner.h"
#include "tests/support/TestPeer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qv::test::ScreenReader;
using qv::test::StripPlace;

constexpr double kRate = 25.0;
constexpr double kReelBStart = 10.0;
constexpr uint32_t kReelBFirstIndex = 5000;
constexpr int kReelFrames = 250;
constexpr double kRollSeconds = 19.5;
constexpr double kWarmUpSeconds = 2.0;
constexpr auto kPositionPeriod = 10ms;
constexpr int kPositionsPerTick = 10;  // a timecode box setting every 100 ms
constexpr auto kScreenPeriod = 5ms;
constexpr const char* kConsoleShownLine =
    "PreviewMTKView[console] updateRenderState | isWindowVisible=true";
constexpr const char* kPersistentCache = QV_BENCH_FIXTURES_DIR "/timekeeping-bench-cache";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// ---- The load ---------------------------------------------------------------------------------

// A program that takes the display's clipboard every 2 s and never answers for it, until
// destroyed.
class SilentClipboard {
public:
    SilentClipboard()
        : thread_([this] {
              qv::test::SilentClipboardOwner owner;
              while (!stop_) {
                  owner.take();
                  for (int i = 0; i < 40 && !stop_; ++i) std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~SilentClipboard() {
        stop_ = true;
        thread_.join();
    }
    SilentClipboard(const SilentClipboard&) = delete;
    SilentClipboard& operator=(const SilentClipboard&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// ---- The application's threads -----------------------------------------------------------------

// A rule for the threads whose names begin with `prefix`: the batch policy, or a nice level.
struct ThreadRule {
    std::string prefix;
    bool batch = false;
    std::optional<int> nice;
};

std::optional<ThreadRule> threadRule(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    ThreadRule rule;
    rule.prefix = text.substr(0, colon);
    const std::string what = text.substr(colon + 1);
    if (what == "batch") {
        rule.batch = true;
    } else if (what.starts_with("nice=")) {
        rule.nice = std::atoi(what.c_str() + 5);
    } else {
        return std::nullopt;
    }
    return rule;
}

// Applies the rules to the process's threads as they are now; returns "name xN" of those set.
std::string applyThreadRules(pid_t pid, const std::vector<ThreadRule>& rules) {
    std::map<std::string, int> applied;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        const pid_t tid = pid_t(std::atoi(task.path().filename().c_str()));
        for (const ThreadRule& rule : rules) {
            if (!name.starts_with(rule.prefix)) continue;
            bool ok = true;
            if (rule.batch) {
                const sched_param param{0};
                ok = sched_setscheduler(tid, SCHED_BATCH, &param) == 0;
            }
            if (rule.nice) ok = setpriority(PRIO_PROCESS, id_t(tid), *rule.nice) == 0 && ok;
            if (ok) ++applied[rule.prefix];
        }
    }
    std::string text;
    for (const auto& [prefix, count] : applied) {
        text += (text.empty() ? "" : ", ") + prefix + " x" + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

// "name xN, ..." of the process's threads.
std::string threadNames(pid_t pid) {
    std::map<std::string, int> names;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        ++names[name];
    }
    std::string text;
    for (const auto& [name, count] : names) {
        text += (text.empty() ? "" : ", ") + name + (count > 1 ? " x" + std::to_string(count) : "");
    }
    return text;
}

// ---- The plug-in's lines ----------------------------------------------------------------------

std::string positionLine(double seconds, bool playing) {
    return R"({"type":"pos","time":)" + number(seconds, 4) + R"(,"playing":)" +
           (playing ? "true" : "false") +
           R"(,"editOrigin":0.0,"rate":1.0,"wind":-1,"looping":false})";
}

// Tick k's setting: the box where it is, moved by k hundred-thousandths of the width (k < 500),
// so that its answer tells which tick it answers.
double tickX(int k) { return 0.5 + double(k % 500) * 1e-5; }

std::string tickLine(int k) {
    return R"({"type":"tc_settings","on":true,"x":)" + number(tickX(k), 5) +
           R"(,"y":0.85,"size":0.08,"bg":0.5})";
}

// The tick an answer ("set_tc_settings" with the box's x) answers, or -1.
int tickOfAnswer(const std::string& line) {
    if (!line.starts_with(R"({"type":"set_tc_settings")")) return -1;
    const size_t at = line.find(R"("x":)");
    if (at == std::string::npos) return -1;
    const double x = std::strtod(line.c_str() + at + 4, nullptr);
    const long k = std::lround((x - 0.5) / 1e-5);
    return k >= 0 && k < 500 ? int(k) : -1;
}

// ---- One roll ---------------------------------------------------------------------------------

struct RollFigures {
    bool ok = false;
    std::string failure;
    // The main thread.
    int answers = 0;
    double longestAnswerWaitMs = 0;
    double longestAnswerIntervalMs = 0;
    // The preview's cadence lines.
    int cadenceLines = 0;
    double longestPresentedGapMs = 0;
    double drawnPerSecond = 0;
    // The screen.
    int screenReads = 0;
    double longestHoldMs = 0;
    int neverShown = 0;
    int expected = 0;
    double lagMedianMs = 0;
    double lagP90Ms = 0;
    double behindMedianFrames = 0;  // the DAW's frame less the frame on screen, per read
    double behindWorstFrames = 0;
};

// The DAW's time at which a frame of the reels starts, or nothing for an index of neither.
std::optional<double> frameStart(uint32_t index) {
    if (index < uint32_t(kReelFrames)) return double(index) / kRate;
    if (index >= kReelBFirstIndex && index < kReelBFirstIndex + uint32_t(kReelFrames)) {
        return kReelBStart + double(index - kReelBFirstIndex) / kRate;
    }
    return std::nullopt;
}

// The numbers after `key` in a line, or nothing.
std::optional<double> numberAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(line.c_str() + at + key.size(), nullptr);
}

// The console preview's cadence lines, noted with the time this program first read them.
class CadenceReader {
public:
    explicit CadenceReader(std::string path) : tail_(std::move(path)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                read();
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    ~CadenceReader() {
        stop_ = true;
        thread_.join();
    }
    CadenceReader(const CadenceReader&) = delete;
    CadenceReader& operator=(const CadenceReader&) = delete;

    bool waitForConsoleShown(double seconds) const {
        const auto start = Clock::now();
        while (!consoleShown_) {
            if (secondsSince(start) >= seconds) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    struct Line {
        Clock::time_point readAt;
        std::string text;
    };
    // The lines first read in [from, to], once the reader has had its turn after `to`.
    std::vector<Line> between(Clock::time_point from, Clock::time_point to) const {
        std::this_thread::sleep_until(to + 250ms);
        std::lock_guard lock(mutex_);
        std::vector<Line> found;
        for (const Line& line : lines_) {
            if (line.readAt >= from && line.readAt <= to) found.push_back(line);
        }
        return found;
    }

private:
    void read() {
        const auto now = Clock::now();
        for (std::string& line : tail_.newLines()) {
            if (line.find(kConsoleShownLine) != std::string::npos) consoleShown_ = true;
            if (line.find("CADENCE[console]") == std::string::npos) continue;
            if (!seen_.insert(line).second) continue;
            std::lock_guard lock(mutex_);
            lines_.push_back({now, std::move(line)});
        }
    }

    qv::bench::LogTail tail_;
    std::set<std::string> seen_;  // the reader's own
    mutable std::mutex mutex_;
    std::vector<Line> lines_;  // under mutex_
    std::atomic<bool> consoleShown_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Rolls from 0 s for kRollSeconds: positions and ticks from this thread, the screen read on
// another; then stops there.
RollFigures roll(qv::test::TestPeer& plugin, const ScreenReader& screen,
                 const std::optional<StripPlace>& place, const CadenceReader& cadence) {
    RollFigures figures;
    const auto start = Clock::now();
    const auto measured = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(kWarmUpSeconds));

    std::atomic<bool> rolling{true};
    std::vector<std::pair<double, uint32_t>> reads;  // seconds since the start, index
    std::thread reader;
    if (place) {
        reader = std::thread([&] {
            auto next = Clock::now();
            while (rolling) {
                if (auto index = screen.readIndex(*place)) {
                    reads.emplace_back(secondsSince(start), *index);
                }
                next += kScreenPeriod;
                std::this_thread::sleep_until(next);
            }
        });
    }

    // Ticks sent and not yet answered, oldest first. The main thread answers a tick after it has
    // taken the ones before it; ticks that waited together are answered with the last one's
    // setting, so an answer answers every tick up to its own.
    std::deque<std::pair<int, Clock::time_point>> waiting;
    std::optional<Clock::time_point> lastAnswer;
    auto next = start;
    bool failed = false;
    for (int i = 0; secondsSince(start) < kRollSeconds; ++i) {
        if (!plugin.sendLine(positionLine(secondsSince(start), true))) {
            failed = true;
            break;
        }
        if (i % kPositionsPerTick == 0) {
            const int k = (i / kPositionsPerTick) % 500;
            waiting.emplace_back(k, Clock::now());
            plugin.sendLine(tickLine(k));
        }
        for (const std::string& line : plugin.arrivedLines()) {
            const int k = tickOfAnswer(line);
            const auto answered = std::find_if(waiting.begin(), waiting.end(),
                                               [k](const auto& tick) { return tick.first == k; });
            if (answered == waiting.end()) continue;
            const auto now = Clock::now();
            const Clock::time_point oldest = waiting.front().second;
            waiting.erase(waiting.begin(), answered + 1);
            // Waits and intervals are counted from the measured part's start on: a main thread
            // held since the roll's first seconds counts as held from then.
            if (now >= measured) {
                ++figures.answers;
                figures.longestAnswerWaitMs = std::max(
                    figures.longestAnswerWaitMs,
                    std::chrono::duration<double, std::milli>(now - std::max(oldest, measured))
                        .count());
                figures.longestAnswerIntervalMs =
                    std::max(figures.longestAnswerIntervalMs,
                             std::chrono::duration<double, std::milli>(
                                 now - std::max(lastAnswer.value_or(measured), measured))
                                 .count());
            }
            lastAnswer = now;
        }
        next += kPositionPeriod;
        std::this_thread::sleep_until(next);
    }
    const auto end = Clock::now();
    plugin.sendLine(positionLine(kRollSeconds, false));
    rolling = false;
    if (reader.joinable()) reader.join();
    if (failed) {
        figures.failure = "the application closed the plug-in's connection";
        return figures;
    }
    // A main thread that answered nothing up to the end.
    if (!waiting.empty()) {
        figures.longestAnswerWaitMs = std::max(figures.longestAnswerWaitMs,
                                               std::chrono::duration<double, std::milli>(
                                                   end - std::max(waiting.front().second, measured))
                                                   .count());
    }
    figures.longestAnswerIntervalMs =
        std::max(figures.longestAnswerIntervalMs,
                 std::chrono::duration<double, std::milli>(
                     end - std::max(lastAnswer.value_or(measured), measured))
                     .count());

    // Cadence lines that cover the measured part: read from 2 s after it began (each covers the
    // 2 s before it) to shortly after the roll's end.
    double drawn = 0;
    double spanned = 0;
    for (const auto& line : cadence.between(measured + 2s, end + 500ms)) {
        ++figures.cadenceLines;
        const size_t late = line.text.find("RETARDES=");
        if (late != std::string::npos) {
            if (auto gap = numberAfter(line.text.substr(late), "(max ")) {
                figures.longestPresentedGapMs = std::max(figures.longestPresentedGapMs, *gap);
            }
        }
        const size_t close = line.text.find("] ", line.text.find("CADENCE["));
        const double span = std::strtod(line.text.c_str() + close + 2, nullptr);
        if (auto n = numberAfter(line.text, " dessines=")) {
            drawn += *n;
            spanned += span;
        }
    }
    figures.drawnPerSecond = spanned > 0 ? drawn / spanned : 0;
    // A preview that drew nothing wrote no line: its gap is the whole measured part.
    if (figures.cadenceLines == 0) {
        figures.longestPresentedGapMs =
            std::chrono::duration<double, std::milli>(end - measured).count();
    }

    // The screen: steady reads of the measured part (a read that differs from both neighbours is
    // a picture caught while it was replaced, or a misread).
    std::vector<std::pair<double, uint32_t>> steady;
    for (size_t i = 0; i < reads.size(); ++i) {
        const bool likePrevious = i > 0 && reads[i].second == reads[i - 1].second;
        const bool likeNext = i + 1 < reads.size() && reads[i].second == reads[i + 1].second;
        if ((likePrevious || likeNext) && reads[i].first >= kWarmUpSeconds &&
            frameStart(reads[i].second)) {
            steady.push_back(reads[i]);
        }
    }
    figures.screenReads = int(steady.size());
    // Most reads of a preview's strip are steady; a place where fewer than 80 % are is not the
    // console's playing picture (another view that shows the reel, a misaligned strip).
    size_t measuredReads = 0;
    for (const auto& read : reads) measuredReads += read.first >= kWarmUpSeconds ? 1 : 0;
    if (double(steady.size()) < 0.8 * double(measuredReads)) {
        std::printf(
            "  only %zu of %zu reads of the strip were steady: the screen's figures are "
            "left out\n",
            steady.size(), measuredReads);
        figures.screenReads = 0;
    }
    if (figures.screenReads >= 10) {
        std::map<uint32_t, double> firstSeen;
        std::vector<double> behind;
        std::optional<uint32_t> shown;
        double changedAt = steady.front().first;
        for (const auto& [t, index] : steady) {
            firstSeen.emplace(index, t);
            // The DAW's frame at t, counted from the session's start like the frame's start.
            behind.push_back(std::floor(t * kRate + 1e-9) - std::round(*frameStart(index) * kRate));
            if (shown && index != *shown) {
                figures.longestHoldMs = std::max(figures.longestHoldMs, (t - changedAt) * 1000.0);
                changedAt = t;
            } else if (!shown) {
                changedAt = t;
            }
            shown = index;
        }
        figures.longestHoldMs =
            std::max(figures.longestHoldMs, (steady.back().first - changedAt) * 1000.0);
        std::vector<double> lags;
        for (const auto& [index, t] : firstSeen) lags.push_back((t - *frameStart(index)) * 1000.0);
        // Frames between the first and the last shown, in the DAW's order.
        const double first = *frameStart(firstSeen.begin()->first);
        const double last = *frameStart(firstSeen.rbegin()->first);
        figures.expected = int(std::lround((last - first) * kRate)) + 1;
        figures.neverShown = std::max(0, figures.expected - int(firstSeen.size()));
        figures.lagMedianMs = qv::bench::median(lags);
        figures.lagP90Ms = qv::bench::quantile(lags, 0.9);
        figures.behindMedianFrames = qv::bench::median(behind);
        figures.behindWorstFrames = *std::max_element(behind.begin(), behind.end());
    }
    figures.ok = true;
    return figures;
}

// ---- One application at one load -------------------------------------------------------------

struct Options {
    std::vector<std::string> apps;
    std::vector<int> loads{4, 8, 16};
    int rounds = 2;
    std::string fixtures = QV_TEST_FIXTURES_DIR;
    // The rules for each application's threads, by the application's place in `apps`.
    std::vector<std::vector<ThreadRule>> threadRules;
    bool silentClipboard = false;
    bool keepHome = false;
};

void printRoll(const std::string& app, int load, int round, const RollFigures& f) {
    if (!f.ok) {
        std::printf("  %-8s load %2d roll %d failed: %s\n", app.c_str(), load, round,
                    f.failure.c_str());
        std::fflush(stdout);
        return;
    }
    std::printf(
        "  %-8s load %2d roll %d | main thread: %3d answers, longest wait %6.1f ms, longest "
        "interval %6.1f ms | preview: %d lines, longest gap %6.1f ms, drawn %5.1f/s | screen: "
        "%4d reads, longest hold %6.1f ms, never shown %3d of %3d, lag median %5.1f ms p90 %5.1f "
        "ms, behind median %.0f worst %.0f frames | %s\n",
        app.c_str(), load, round, f.answers, f.longestAnswerWaitMs, f.longestAnswerIntervalMs,
        f.cadenceLines, f.longestPresentedGapMs, f.drawnPerSecond, f.screenReads, f.longestHoldMs,
        f.neverShown, f.expected, f.lagMedianMs, f.lagP90Ms, f.behindMedianFrames,
        f.behindWorstFrames, qv::bench::loadAverageText().c_str());
    std::fflush(stdout);
}

std::vector<RollFigures> runApp(const ScreenReader& screen, const Options& options,
                                const std::string& app, const std::vector<ThreadRule>& rules,
                                const std::string& label, int load) {
    std::vector<RollFigures> rolls;
    auto fail = [&](const std::string& why) {
        RollFigures f;
        f.failure = why;
        printRoll(label, load, 0, f);
        rolls.push_back(f);
        return rolls;
    };
    const qv::bench::CpuLoad cpu(load);
    std::optional<SilentClipboard> clipboard;
    if (options.silentClipboard) clipboard.emplace();
    char home[] = "/tmp/qv-timekeeping.XXXXXX";
    if (mkdtemp(home) == nullptr) return fail("no temporary home");
    const std::string base = home;
    std::map<std::string, std::string> env = qv::test::appHomeEnvironment(base, kPersistentCache);
    // An activation socket of its own: no other instance on the machine is asked to show itself.
    env["XDG_RUNTIME_DIR"] = base + "/runtime";
    fs::create_directories(base + "/runtime");
    fs::permissions(base + "/runtime", fs::perms::owner_all);
    qv::test::writeFirstLaunchDone(base, true);
    // Its standard output and error stay in its home (kept with --keep-home).
    auto child = qv::test::spawnChild({app}, {env, false, base + "/output.txt"});
    if (!child) return fail("could not start " + app);
    const CadenceReader cadence(base + "/state/Quorvelle Pro/logs/sync_debug_pro.log");
    auto finish = [&] {
        child->stop();
        if (options.keepHome) {
            std::printf("  the application's home (logs under state/): %s\n", base.c_str());
        } else {
            std::error_code ignored;
            fs::remove_all(base, ignored);
        }
    };

    auto plugin = qv::test::TestPeer::connectTo(base + "/data/Quorvelle/pro_ipc.sock", 60s);
    if (!plugin) {
        finish();
        return fail("the application's socket did not answer within 60 s");
    }
    const auto welcome = plugin->lineWhere(
        [](const std::string& text) { return text.starts_with(R"({"type":"welcome")"); }, 30s);
    plugin->sendLine(R"({"type":"hello","track":"Audio 1"})");
    plugin->sendLine(R"({"type":"session_rate","base":25,"drop":0,"pull":0})");
    plugin->sendLine(positionLine(0, false));
    plugin->sendLine(R"({"type":"restore_reels","reels":[{"path":")" + options.fixtures +
                     R"(/host_25_a.mp4","startSeconds":0.0,"durationSeconds":10.0},)"
                     R"({"path":")" +
                     options.fixtures +
                     R"(/host_25_b.mp4","startSeconds":10.0,"durationSeconds":10.0}]})");
    plugin->sendLine(R"({"type":"show_ui"})");
    plugin->sendLine(tickLine(499));
    // The first answer comes once the console is open (seconds on a loaded machine).
    const auto opened =
        plugin->lineWhere([](const std::string& text) { return tickOfAnswer(text) == 499; }, 60s);
    if (!welcome || !opened || !cadence.waitForConsoleShown(60)) {
        finish();
        return fail("the console did not open within a minute");
    }
    // The reels open on a stopped transport.
    for (int i = 0; i < 30; ++i) {
        plugin->sendLine(positionLine(0, false));
        plugin->arrivedLines();
        std::this_thread::sleep_for(100ms);
    }
    // A roll to find the preview's strip on the screen, not counted.
    std::optional<StripPlace> place;
    {
        std::atomic<bool> rolling{true};
        std::thread daw([&] {
            const auto start = Clock::now();
            auto next = start;
            while (rolling && secondsSince(start) < kRollSeconds) {
                plugin->sendLine(positionLine(secondsSince(start), true));
                plugin->arrivedLines();
                next += kPositionPeriod;
                std::this_thread::sleep_until(next);
            }
        });
        place = screen.locateStrip(kRollSeconds - 4);
        rolling = false;
        daw.join();
        plugin->sendLine(positionLine(0, false));
    }
    if (!place) {
        const std::string path = "/tmp/timekeeping-bench-" + label + ".ppm";
        std::printf(
            "  %s load %d: no index strip found on the screen%s; the screen's figures are "
            "left out\n",
            label.c_str(), load,
            screen.saveLastScreen(path) ? (" (the screen: " + path + ")").c_str() : "");
    }
    if (load == options.loads.front() && label == "app1") {
        std::printf("  the application's threads while it rolls: %s\n",
                    threadNames(child->pid).c_str());
    }
    for (int round = 1; round <= options.rounds; ++round) {
        if (!rules.empty()) {
            std::printf("  %s load %d: threads set: %s\n", label.c_str(), load,
                        applyThreadRules(child->pid, rules).c_str());
        }
        // Located back to the start and stopped there for 2 s.
        for (int i = 0; i < 20; ++i) {
            plugin->sendLine(positionLine(0, false));
            plugin->arrivedLines();
            std::this_thread::sleep_for(100ms);
        }
        rolls.push_back(roll(*plugin, screen, place, cadence));
        printRoll(label, load, round, rolls.back());
        if (!child->alive()) {
            rolls.back().ok = false;
            rolls.back().failure = "the application ended";
            break;
        }
    }
    plugin->close();
    finish();
    return rolls;
}

// ---- The summary ------------------------------------------------------------------------------

struct Worst {
    int rolls = 0;
    double answerWaitMs = 0;
    double answerIntervalMs = 0;
    double presentedGapMs = 0;
    double holdMs = 0;
    std::vector<double> drawn, lag, behind, neverShownPercent;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--app") {
            options.apps.push_back(fs::absolute(value).string());
            options.threadRules.emplace_back();
        }
        if (key == "--rounds") options.rounds = std::max(1, std::atoi(value.c_str()));
        if (key == "--fixtures") options.fixtures = fs::absolute(value).string();
        if (key == "--keep-home") options.keepHome = std::atoi(value.c_str()) != 0;
        if (key == "--silent-clipboard") options.silentClipboard = std::atoi(value.c_str()) != 0;
        if (key == "--threads") {
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                const auto rule = threadRule(item);
                if (!rule) {
                    std::printf("--threads: %s is not PREFIX:batch or PREFIX:nice=N\n",
                                item.c_str());
                    return 2;
                }
                if (options.apps.empty()) {
                    options.apps.push_back(QV_APP_EXECUTABLE);
                    options.threadRules.emplace_back();
                }
                options.threadRules.back().push_back(*rule);
            }
        }
        if (key == "--loads") {
            options.loads.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                options.loads.push_back(std::max(0, std::atoi(item.c_str())));
            }
        }
    }
    if (options.apps.empty()) {
        options.apps.push_back(QV_APP_EXECUTABLE);
        options.threadRules.emplace_back();
    }
    for (const char* movie : {"/host_25_a.mp4", "/host_25_b.mp4"}) {
        if (!fs::exists(options.fixtures + movie)) {
            std::printf("no movie at %s%s (tools/make-fixtures %s)\n", options.fixtures.c_str(),
                        movie, options.fixtures.c_str());
            return 1;
        }
    }
    for (const std::string& app : options.apps) {
        if (::access(app.c_str(), X_OK) != 0) {
            std::printf("no application at %s\n", app.c_str());
            return 1;
        }
    }
    const ScreenReader screen;
    if (!screen.ok()) {
        std::printf("no X display (run it through scripts/with-display)\n");
        return 1;
    }
    // The applications by a short label: app1, app2, ...
    std::vector<std::string> labels;
    std::printf(
        "timekeeping on a %dx%d display, %u cores, %d roll(s) of %.1f s per application "
        "and load, figures from %.0f s into each roll; %s\n",
        screen.width(), screen.height(), std::thread::hardware_concurrency(), options.rounds,
        kRollSeconds, kWarmUpSeconds, qv::bench::loadAverageText().c_str());
    if (options.silentClipboard) {
        std::printf("  beside a program that takes the clipboard every 2 s and never answers\n");
    }
    for (size_t i = 0; i < options.apps.size(); ++i) {
        labels.push_back("app" + std::to_string(i + 1));
        std::printf("  %s: %s\n", labels.back().c_str(), options.apps[i].c_str());
        for (const ThreadRule& rule : options.threadRules[i]) {
            std::printf("    its threads named %s*: %s\n", rule.prefix.c_str(),
                        rule.batch ? "batch policy"
                                   : ("nice " + std::to_string(rule.nice.value_or(0))).c_str());
        }
    }
    std::fflush(stdout);

    std::map<std::pair<int, size_t>, Worst> worst;  // (load, app)
    for (const int load : options.loads) {
        for (size_t a = 0; a < options.apps.size(); ++a) {
            Worst& w = worst[{load, a}];
            for (const RollFigures& f : runApp(screen, options, options.apps[a],
                                               options.threadRules[a], labels[a], load)) {
                if (!f.ok) continue;
                ++w.rolls;
                w.answerWaitMs = std::max(w.answerWaitMs, f.longestAnswerWaitMs);
                w.answerIntervalMs = std::max(w.answerIntervalMs, f.longestAnswerIntervalMs);
                w.presentedGapMs = std::max(w.presentedGapMs, f.longestPresentedGapMs);
                w.drawn.push_back(f.drawnPerSecond);
                if (f.screenReads >= 10) {
                    w.holdMs = std::max(w.holdMs, f.longestHoldMs);
                    w.lag.push_back(f.lagMedianMs);
                    w.behind.push_back(f.behindMedianFrames);
                    w.neverShownPercent.push_back(f.expected > 0 ? 100.0 * f.neverShown / f.expected
                                                                 : 0.0);
                }
            }
        }
    }

    std::printf(
        "the worst of the rolls at each load (drawn, lag, behind and never shown: medians of the "
        "rolls):\n"
        "  %-8s %4s %5s | %21s %21s | %16s %9s | %16s %12s %10s %11s\n",
        "app", "load", "rolls", "main: longest wait ms", "longest interval ms", "preview: gap ms",
        "drawn/s", "screen: hold ms", "never shown", "lag ms", "behind fr");
    for (const int load : options.loads) {
        for (size_t a = 0; a < options.apps.size(); ++a) {
            const Worst& w = worst[{load, a}];
            if (w.rolls == 0) {
                std::printf("  %-8s %4d no roll succeeded\n", labels[a].c_str(), load);
                continue;
            }
            const bool screenRead = !w.lag.empty();
            std::printf("  %-8s %4d %5d | %21.1f %21.1f | %16.1f %9.1f | %16s %12s %10s %11s\n",
                        labels[a].c_str(), load, w.rolls, w.answerWaitMs, w.answerIntervalMs,
                        w.presentedGapMs, qv::bench::median(w.drawn),
                        screenRead ? number(w.holdMs, 1).c_str() : "-",
                        screenRead
                            ? (number(qv::bench::median(w.neverShownPercent), 1) + " %").c_str()
                            : "-",
                        screenRead ? number(qv::bench::median(w.lag), 1).c_str() : "-",
                        screenRead ? number(qv::bench::median(w.behind), 1).c_str() : "-");
        }
    }
    std::printf("%s\n", qv::bench::loadAverageText().c_str());
    return 0;
}
