// What the application costs as a user runs it, against two video players (mpv and xjadeo,
// Debian packages) in turns on the same X display. Each round starts Quorvelle Pro in a fresh
// home (its diagnostic logs on) and puts it through three states; each player goes through the
// two that it has:
//   idle      the console shown, no reel, no plug-in, nothing changing (a player: paused on the
//             frame the transport stands on below)
//   stopped   this program stands in for the plug-in over the application's socket (hello,
//             session rate, the timecode box, waveforms for both bands, the movie as the
//             session's reel at 0 s) and sends the transport's stopped position, at each of a
//             few rates in turn (0.5 to 94 a second)
//   playing   the 1080p25 long-GOP H.264 benchmark movie (60 s, a key frame every 250 frames)
//             along a rolling plug-in; mpv plays it on its own, xjadeo follows seeks to the
//             current frame sent on its remote control (its standard input), as it follows a DAW
// Figures of each state, over its window:
//   cpu           CPU time per second, from /proc/PID/stat (all threads)
//   rss, threads  at the window's end, from /proc/PID/status
//   composed      the preview pictures the application composed a second, and those presented
//                 (reached its window), from the counter lines its previews write to its trace
//                 log every 2 s while they draw
// Playing, what reaches the screen is read back from the display every 5 ms (XGetImage of the
// frame index strip that every benchmark frame carries along its top edge):
//   never shown   frames between the first and the last one read that were never read
//   shown         distinct frames read a second (25 for a player that keeps up with the movie)
//   held          how long each frame stayed on screen, median (40 ms at 25 fps)
// The players get a window of the preview's size.
//
// Needs an X display (run it through scripts/with-display, or `players_bench_run`). A player
// that is not installed is left out with a line saying so.
// Usage: players_bench [--seconds S] [--idle-seconds S] [--rounds N] [--movie PATH] [--app PATH]
//                      [--keep-home 1] [--app-output FILE] [--players ours,mpv,xjadeo]
// --seconds: playing; --idle-seconds: each still state. With --keep-home 1 the application's home
// (its logs under state/) is kept and its path printed; with --app-output its standard output and
// error are appended to FILE (QSG_RENDER_TIMING=1 in the environment: Qt Quick's render timing).

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "plugin/core/IPCClient.h"
#include "tests/support/AppProcess.h"
#include "tests/support/IndexStrip.h"
#include "tests/support/ScreenReader.h"

namespace {

namespace fs = std::filesystem;
using qv::test::ScreenReader;
using qv::test::StripPlace;
using qv::test::onPath;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kMovieRate = 25.0;
constexpr auto kSamplePeriod = 5ms;
constexpr const char* kPersistentCache = QV_BENCH_FIXTURES_DIR "/players-bench-cache";
// Skipped at the start of each run: the player's start-up, first decode and window mapping.
constexpr double kWarmUpSeconds = 3.0;
// Before the idle console is measured: its preview has shown (a minute at most: it comes up
// slowly on a loaded machine) and its first pictures are drawn. Before the stopped states: the
// reel opens. Before a paused player is measured: its window shows and its frame is decoded.
constexpr double kConsoleShowsSeconds = 60;
constexpr auto kConsoleSettles = 3s;
constexpr auto kReelOpensSeconds = 6s;
constexpr auto kPlayerShowsSeconds = 6s;
constexpr const char* kIdleLabel = "idle";
// What the console's preview writes to the trace log when its window shows.
constexpr const char* kConsoleShownLine =
    "PreviewMTKView[console] updateRenderState | isWindowVisible=true";

// The goals: still, a small share of one core; playing, the pictures of the ring (1.5 s either
// side of the playhead at 1080p25, 8-bit BGRA) and at most this much beside them.
constexpr double kStillCpuGoal = 0.02;
constexpr double kRingMiB = 75.0 * 1920 * 1080 * 4 / (1024 * 1024);
constexpr double kBeyondRingMiB = 250.0;

std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- /proc --------------------------------------------------------------------------------

struct ProcessFigures {
    double cpuSeconds = 0;  // user + system, all threads
    long threads = 0;
    double rssMiB = 0;
};

std::optional<ProcessFigures> processFigures(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // The command name may hold spaces: fields are counted after its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string word; fields >> word;) f.push_back(word);
    // f[0] is field 3 (state): utime is field 14, stime 15, num_threads 20.
    if (f.size() < 18) return std::nullopt;
    const double tick = double(sysconf(_SC_CLK_TCK));
    ProcessFigures figures;
    figures.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / tick;
    figures.threads = std::stol(f[17]);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) figures.rssMiB = std::stod(line.substr(6)) / 1024.0;
    }
    return figures;
}

// ---- The application's preview counters -----------------------------------------------------

// The application's trace log, read every 250 ms on a thread of its own: the lines that its
// previews write every 2 s while they draw, the composition counts ("COMPOSITION[...]
// composees=": pictures composed; a draw whose picture is shown already composes none) and the
// cadence lines ("presentes=": pictures that reached the window), each noted with the time this
// program first read it, and whether the console's preview has been shown. The log is cut to its
// last 1 MiB when it passes 2 MiB (a new file renamed over it); a line read before a cut is not
// counted again after it.
class AppTraceLog {
public:
    struct Counts {
        long composed = 0;
        long presented = 0;
        int lines = 0;
    };

    explicit AppTraceLog(std::string path) : tail_(std::move(path)) {
        reader_ = std::thread([this] {
            while (!stop_) {
                readNew();
                std::this_thread::sleep_for(250ms);
            }
        });
    }
    ~AppTraceLog() {
        stop_ = true;
        reader_.join();
    }
    AppTraceLog(const AppTraceLog&) = delete;
    AppTraceLog& operator=(const AppTraceLog&) = delete;

    // The lines first read in (from, to], once the reader has had its turn after `to`.
    Counts between(Clock::time_point from, Clock::time_point to) const {
        std::this_thread::sleep_until(to + 300ms);
        std::lock_guard lock(mutex_);
        Counts counts;
        for (const Entry& e : entries_) {
            if (e.readAt <= from || e.readAt > to) continue;
            counts.composed += e.composed;
            counts.presented += e.presented;
            ++counts.lines;
        }
        return counts;
    }

    // Waits until the console's preview has said that its window is visible; false after
    // `seconds` without.
    bool waitForConsoleShown(double seconds) const {
        const auto start = Clock::now();
        while (!consoleShown_) {
            if (secondsSince(start) >= seconds) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // The number after `key` in a counter line ("composees=", "presentes="), or -1.
    static long countAfter(const std::string& line, const std::string& key) {
        const auto at = line.find(key);
        if (at == std::string::npos) return -1;
        return std::strtol(line.c_str() + at + key.size(), nullptr, 10);
    }

private:
    struct Entry {
        Clock::time_point readAt;
        long composed = 0;
        long presented = 0;
    };

    void readNew() {
        const std::vector<std::string> lines = tail_.newLines();
        const auto now = Clock::now();
        for (const std::string& line : lines) {
            if (line.find(kConsoleShownLine) != std::string::npos) consoleShown_ = true;
            const bool cadence = line.find("CADENCE[") != std::string::npos;
            if (!cadence && line.find("COMPOSITION[") == std::string::npos) continue;
            if (!seen_.insert(line).second) continue;
            const long composed = cadence ? 0 : countAfter(line, " composees=");
            const long presented = cadence ? countAfter(line, " presentes=") : 0;
            std::lock_guard lock(mutex_);
            entries_.push_back({now, std::max(0L, composed), std::max(0L, presented)});
        }
    }

    // the reader's own
    qv::bench::LogTail tail_;
    std::set<std::string> seen_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // under mutex_
    std::atomic<bool> consoleShown_{false};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// ---- One state ------------------------------------------------------------------------------

struct StateFigures {
    bool ok = false;
    std::string failure;
    double cores = 0;  // CPU seconds a second, all threads
    double rssMiB = 0;
    long threads = 0;
    // From the application's cadence lines; the players have none.
    std::optional<double> composedPerSecond;
    std::optional<double> presentedPerSecond;
};

// The process's figures over `seconds` from now, with the preview's counters when there is a log.
StateFigures measureState(pid_t pid, double seconds, const AppTraceLog* log) {
    StateFigures figures;
    const auto before = processFigures(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
    const auto end = Clock::now();
    const auto after = processFigures(pid);
    if (!before || !after) {
        figures.failure = "the program ended during the run";
        return figures;
    }
    const double wall = std::chrono::duration<double>(end - start).count();
    figures.cores = (after->cpuSeconds - before->cpuSeconds) / wall;
    figures.rssMiB = after->rssMiB;
    figures.threads = after->threads;
    if (log != nullptr) {
        const AppTraceLog::Counts counts = log->between(start, end);
        figures.composedPerSecond = double(counts.composed) / wall;
        figures.presentedPerSecond = double(counts.presented) / wall;
    }
    figures.ok = true;
    return figures;
}

// ---- Playing --------------------------------------------------------------------------------

struct RunResult {
    bool ok = false;
    std::string failure;
    int videoWidth = 0;  // the picture's width on screen
    int expected = 0;
    int neverShown = 0;
    double heldMedianMs = 0;
    double heldP90Ms = 0;
    // Distinct frames shown a second: 25 for a player that keeps up with the movie, fewer for one
    // that falls behind it (and then shows every frame late) instead of leaving frames out.
    double shownPerSecond = 0;
    double cores = 0;
    double cpuMsPerShownFrame = 0;
    double rssMiB = 0;
    long threads = 0;
    std::optional<double> composedPerSecond;
    std::optional<double> presentedPerSecond;
};

// Reads the strip every 5 ms for `seconds` while the player plays, and the player's figures.
RunResult watch(const ScreenReader& screen, const StripPlace& place, pid_t pid, double seconds,
                const AppTraceLog* log) {
    RunResult result;
    result.videoWidth = place.block * qv::test::kIndexStripBits;
    const auto before = processFigures(pid);
    const auto start = Clock::now();
    std::vector<std::pair<double, uint32_t>> reads;
    auto next = start;
    while (secondsSince(start) < seconds) {
        next += kSamplePeriod;
        if (auto index = screen.readIndex(place)) reads.emplace_back(secondsSince(start), *index);
        std::this_thread::sleep_until(next);
    }
    const auto end = Clock::now();
    const double wall = std::chrono::duration<double>(end - start).count();
    const auto after = processFigures(pid);
    if (!before || !after) {
        result.failure = "the player ended during the run";
        return result;
    }
    if (reads.size() < 10) {
        result.failure = "the strip could not be read";
        return result;
    }
    // A read that differs from both neighbours is a picture caught while it was being replaced
    // (a torn read): it is not counted as shown.
    std::vector<std::pair<double, uint32_t>> steady;
    for (size_t i = 0; i < reads.size(); ++i) {
        const bool torn = i > 0 && i + 1 < reads.size() && reads[i].second != reads[i - 1].second &&
                          reads[i].second != reads[i + 1].second &&
                          reads[i - 1].second == reads[i + 1].second;
        if (!torn) steady.push_back(reads[i]);
    }
    uint32_t first = steady.front().second;
    uint32_t last = steady.front().second;
    std::vector<bool> seen;
    for (const auto& [t, index] : steady) {
        first = std::min(first, index);
        last = std::max(last, index);
    }
    // The movie's indices only; a wild read past the movie's end is not a frame.
    last = std::min<uint32_t>(last, first + uint32_t(seconds * kMovieRate * 2));
    seen.assign(size_t(last - first + 1), false);
    std::vector<double> holds;
    double changedAt = -1;
    uint32_t shown = steady.front().second;
    for (const auto& [t, index] : steady) {
        if (index >= first && index <= last) seen[size_t(index - first)] = true;
        if (index != shown) {
            if (changedAt >= 0) holds.push_back((t - changedAt) * 1000.0);
            changedAt = t;
            shown = index;
        }
    }
    result.expected = int(seen.size());
    result.neverShown = int(std::count(seen.begin(), seen.end(), false));
    result.heldMedianMs = qv::bench::median(holds);
    result.heldP90Ms = qv::bench::quantile(holds, 0.9);
    const double cpu = after->cpuSeconds - before->cpuSeconds;
    result.cores = cpu / wall;
    const int shownFrames = result.expected - result.neverShown;
    result.cpuMsPerShownFrame = shownFrames > 0 ? cpu * 1000.0 / shownFrames : 0;
    result.shownPerSecond = double(shownFrames) / wall;
    result.rssMiB = after->rssMiB;
    result.threads = after->threads;
    if (log != nullptr) {
        const AppTraceLog::Counts counts = log->between(start, end);
        result.composedPerSecond = double(counts.composed) / wall;
        result.presentedPerSecond = double(counts.presented) / wall;
    }
    result.ok = true;
    return result;
}

// ---- What is printed as it is measured ------------------------------------------------------

std::string previewCounts(const std::optional<double>& composed,
                          const std::optional<double>& presented) {
    if (!composed) return "";
    char text[96];
    std::snprintf(text, sizeof text, " | preview composed %5.1f/s, presented %5.1f/s", *composed,
                  presented.value_or(0));
    return text;
}

void printState(const char* name, int round, const std::string& state, const StateFigures& f) {
    if (!f.ok) {
        std::printf("  round %d %-13s %-22s failed: %s\n", round, name, state.c_str(),
                    f.failure.c_str());
        return;
    }
    std::printf("  round %d %-13s %-22s cpu %6.1f %% of a core | rss %6.0f MiB | %3ld threads%s\n",
                round, name, state.c_str(), 100.0 * f.cores, f.rssMiB, f.threads,
                previewCounts(f.composedPerSecond, f.presentedPerSecond).c_str());
    std::fflush(stdout);
}

void printPlaying(const char* name, int round, const RunResult& r) {
    if (!r.ok) {
        std::printf("  round %d %-13s %-22s failed: %s\n", round, name, "playing",
                    r.failure.c_str());
        return;
    }
    std::printf(
        "  round %d %-13s %-22s picture %4d px | never shown %4d of %4d (%5.1f %%) | shown "
        "%4.1f/s, held median %5.1f ms, p90 %5.1f ms | cpu %.2f cores, %.1f ms per frame shown "
        "| rss %6.0f MiB | %ld threads%s\n",
        round, name, "playing", r.videoWidth, r.neverShown, r.expected,
        r.expected > 0 ? 100.0 * r.neverShown / r.expected : 0.0, r.shownPerSecond,
        r.heldMedianMs, r.heldP90Ms,
        r.cores, r.cpuMsPerShownFrame, r.rssMiB, r.threads,
        previewCounts(r.composedPerSecond, r.presentedPerSecond).c_str());
    std::fflush(stdout);
}

std::string stoppedLabel(double rate) {
    char text[48];
    std::snprintf(text, sizeof text, "stopped, %g pos/s", rate);
    return text;
}

// ---- The players --------------------------------------------------------------------------

struct Options {
    double seconds = 50;      // playing
    double idleSeconds = 15;  // each still state
    int rounds = 3;
    std::string movie;
    // xjadeo's copy: xjadeo refuses to index a 60 s movie with a key frame every 250 frames
    // ("Index Error. File is not suitable."), so it plays the same pictures with one every 25
    // (it decodes the frames it is sent one after the other either way).
    std::string xjadeoMovie;
    std::string app;
    bool keepHome = false;
    // The application's standard output and error (Qt's render timing among them, with
    // QSG_RENDER_TIMING=1 in this program's environment), or nowhere.
    std::string appOutput;
    // Which players run, by name ("ours", "mpv", "xjadeo"): all of them unless told.
    std::string players = "ours,mpv,xjadeo";
    bool runs(std::string_view player) const {
        return ("," + players + ",").find("," + std::string(player) + ",") != std::string::npos;
    }
};

// The stopped positions' rates, a second: a plug-in in a host that sends rarely, one that sends
// at its UI timer's rate, one that sends with every audio block.
constexpr double kStoppedRates[] = {0.5, 10.0, 94.0};
// Where the transport stands, seconds into the reel.
constexpr double kStoppedAt = 12.0;
// Left after each change before a still state is measured: the change is drawn.
constexpr auto kSettle = 2s;

// One round's figures of one player in each state it was put in.
struct Round {
    std::optional<StateFigures> idle;                      // console shown or picture paused
    std::vector<std::pair<double, StateFigures>> stopped;  // by position rate
    RunResult playing;
};

RunResult stripNotFound(const ScreenReader& screen, const char* player) {
    const std::string path = std::string("/tmp/players-bench-") + player + ".ppm";
    RunResult result;
    result.failure = "no index strip on the screen";
    if (screen.saveLastScreen(path)) result.failure += " (the screen: " + path + ")";
    return result;
}

// Sends the transport's stopped position at `rate` a second until destroyed.
class StoppedPositions {
public:
    StoppedPositions(quorvelle::IPCClient& client, double rate)
        : thread_([this, &client, rate] {
              const auto period = std::chrono::duration<double>(1.0 / rate);
              auto next = Clock::now();
              while (!stop_) {
                  client.updatePosition(kStoppedAt, false, 0.0, 1.0, 0, false);
                  next += std::chrono::duration_cast<Clock::duration>(period);
                  while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~StoppedPositions() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Quorvelle Pro in a fresh home of its own with its diagnostic logs on, first alone with its
// console, then driven by a stand-in plug-in: the reel placed and the transport stopped, then
// rolling.
Round runOurs(const ScreenReader& screen, const Options& options, int number, int* videoWidth) {
    const char* name = "Quorvelle Pro";
    Round round;
    auto fail = [&](std::string why) {
        round.playing.failure = std::move(why);
        printPlaying(name, number, round.playing);
        return round;
    };
    char home[] = "/tmp/qv-players.XXXXXX";
    if (mkdtemp(home) == nullptr) return fail("no temporary home");
    const std::string base = home;
    // Caches outlive the run, as a user's do: the shaders that Qt and Mesa's software renderer
    // compile on first use are not compiled again in every run.
    const std::map<std::string, std::string> env =
        qv::test::appHomeEnvironment(base, kPersistentCache);
    // A user who plays a movie has launched before: no Getting Started window over the preview.
    qv::test::writeFirstLaunchDone(base, true);
    auto app = qv::test::spawnChild({options.app}, {env, false, options.appOutput});
    if (!app) return fail("could not start " + options.app);
    const AppTraceLog cadence(base + "/state/Quorvelle Pro/logs/sync_debug_pro.log");
    auto finish = [&] {
        app->stop();
        if (options.keepHome) {
            std::printf("  the application's home (logs under state/): %s\n", base.c_str());
        } else {
            std::error_code ignored;
            fs::remove_all(base, ignored);
        }
    };

    // The console alone.
    if (!cadence.waitForConsoleShown(kConsoleShowsSeconds)) {
        finish();
        return fail("the console's preview did not show");
    }
    std::this_thread::sleep_for(kConsoleSettles);
    round.idle = measureState(app->pid, options.idleSeconds, &cadence);
    printState(name, number, kIdleLabel, *round.idle);

    // The plug-in's side finds the application's socket from the same variables; they are put
    // back once it has, so that the other players run in the bench's own environment.
    std::map<std::string, std::optional<std::string>> saved;
    for (const auto& [key, value] : env) {
        const char* old = std::getenv(key.c_str());
        saved[key] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(key.c_str(), value.c_str(), 1);
    }
    quorvelle::IPCClient client(quorvelle::IPCClient::socketPaths());
    for (const auto& [key, value] : saved) {
        if (value) {
            setenv(key.c_str(), value->c_str(), 1);
        } else {
            unsetenv(key.c_str());
        }
    }
    // Its hello goes out on connecting.
    client.setTrackName("Audio 1");
    client.connect();
    const auto connecting = Clock::now();
    while (secondsSince(connecting) < 30 && app->alive() && !client.isConnectedToPro()) {
        std::this_thread::sleep_for(50ms);
    }
    if (!client.isConnectedToPro()) {
        finish();
        return fail("the plug-in link did not connect");
    }
    const double movieSeconds = 60.0;
    client.updatePosition(kStoppedAt, false, 0.0, 1.0, 0, false);
    client.sendRaw(R"({"type":"session_rate","base":25,"drop":false,"pull":false})");
    client.sendRaw(R"({"type":"tc_settings","on":true,"x":0.5,"y":0.88,"size":0.06,"bg":0.6})");
    // Both bands carry a waveform, 100 values a second over the whole movie.
    std::vector<float> samples(size_t(movieSeconds * 100));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(0.5 + 0.45 * std::sin(double(i) * 0.21) * std::sin(double(i) * 0.013));
    }
    client.sendWaveformCache(samples, 100.0, 0.0, 1);
    client.sendWaveformCache(samples, 100.0, 0.0, 2);
    client.sendRaw(R"({"type":"restore_reels","reels":[{"path":")" + options.movie +
                   R"(","startSeconds":0,"durationSeconds":60}]})");
    client.sendRaw(R"({"type":"show_ui"})");
    // The reel opens and its stopped picture is drawn.
    std::this_thread::sleep_for(kReelOpensSeconds);
    for (const double rate : kStoppedRates) {
        const StoppedPositions positions(client, rate);
        std::this_thread::sleep_for(kSettle);
        round.stopped.emplace_back(rate, measureState(app->pid, options.idleSeconds, &cadence));
        printState(name, number, stoppedLabel(rate), round.stopped.back().second);
    }

    std::atomic<bool> rolling{true};
    const auto playStart = Clock::now();
    std::thread daw([&] {
        auto next = Clock::now();
        while (rolling) {
            client.updatePosition(secondsSince(playStart), true, 0.0, 1.0, 0, false);
            next += 2ms;
            std::this_thread::sleep_until(next);
        }
        client.updatePosition(secondsSince(playStart), false, 0.0, 1.0, 0, false);
    });
    // The strip is looked for a while longer on a loaded machine.
    const auto place = screen.locateStrip(kWarmUpSeconds + 40);
    std::this_thread::sleep_until(playStart + std::chrono::duration<double>(kWarmUpSeconds));
    if (place) {
        *videoWidth = place->block * qv::test::kIndexStripBits;
        round.playing = watch(screen, *place, app->pid, options.seconds, &cadence);
    } else {
        round.playing = stripNotFound(screen, "quorvelle");
    }
    rolling = false;
    daw.join();
    client.disconnect();
    finish();
    printPlaying(name, number, round.playing);
    return round;
}

// A window of the preview's size at the screen's top left corner for the players.
std::string geometryOf(int videoWidth) {
    return std::to_string(videoWidth) + "x" + std::to_string(videoWidth * 9 / 16);
}

Round runMpv(const ScreenReader& screen, const Options& options, int number, int videoWidth) {
    const char* name = "mpv";
    Round round;
    // Paused on the reel's stopped frame.
    {
        const std::string at = std::to_string(kStoppedAt);
        auto mpv =
            qv::test::spawnChild({"mpv", "--no-config", "--really-quiet", "--no-audio", "--no-osc",
                                  "--no-border", "--pause", "--keep-open=yes", "--start=" + at,
                                  "--geometry=" + geometryOf(videoWidth) + "+0+0", options.movie},
                                 {});
        if (!mpv) {
            round.playing.failure = "could not start mpv";
            printPlaying(name, number, round.playing);
            return round;
        }
        std::this_thread::sleep_for(kPlayerShowsSeconds);
        round.idle = measureState(mpv->pid, options.idleSeconds, nullptr);
        printState(name, number, kIdleLabel, *round.idle);
        mpv->stop();
    }
    auto mpv = qv::test::spawnChild(
        {"mpv", "--no-config", "--really-quiet", "--no-audio", "--no-osc", "--no-border",
         "--geometry=" + geometryOf(videoWidth) + "+0+0",
         "--length=" + std::to_string(int(options.seconds + kWarmUpSeconds + 8)), options.movie},
        {});
    if (!mpv) {
        round.playing.failure = "could not start mpv";
        printPlaying(name, number, round.playing);
        return round;
    }
    const auto playStart = Clock::now();
    const auto place = screen.locateStrip(kWarmUpSeconds + 10);
    std::this_thread::sleep_until(playStart + std::chrono::duration<double>(kWarmUpSeconds));
    round.playing = place ? watch(screen, *place, mpv->pid, options.seconds, nullptr)
                          : stripNotFound(screen, "mpv");
    mpv->stop();
    printPlaying(name, number, round.playing);
    return round;
}

Round runXjadeo(const ScreenReader& screen, const Options& options, int number,
                int videoWidth) {
    const char* name = "xjadeo";
    Round round;
    auto xjadeo =
        qv::test::spawnChild({"xjadeo", "-R", "-S", "-q", options.xjadeoMovie}, {{}, true, {}});
    if (!xjadeo) {
        round.playing.failure = "could not start xjadeo";
        printPlaying(name, number, round.playing);
        return round;
    }
    xjadeo->writeLine("window resize " + geometryOf(videoWidth));
    xjadeo->writeLine("window position 0x0");
    // Paused on the reel's stopped frame, as it stands while its DAW is stopped.
    xjadeo->writeLine("seek " + std::to_string(long(kStoppedAt * kMovieRate)));
    std::this_thread::sleep_for(kPlayerShowsSeconds);
    round.idle = measureState(xjadeo->pid, options.idleSeconds, nullptr);
    printState(name, number, kIdleLabel, *round.idle);
    // The DAW rolls: the current frame, sent as it changes.
    std::atomic<bool> rolling{true};
    const auto playStart = Clock::now();
    std::thread daw([&] {
        long sent = -1;
        auto next = Clock::now();
        while (rolling) {
            const long frame = long(secondsSince(playStart) * kMovieRate);
            if (frame != sent) {
                xjadeo->writeLine("seek " + std::to_string(frame));
                sent = frame;
            }
            next += 2ms;
            std::this_thread::sleep_until(next);
        }
    });
    const auto place = screen.locateStrip(kWarmUpSeconds + 10);
    std::this_thread::sleep_until(playStart + std::chrono::duration<double>(kWarmUpSeconds));
    round.playing = place ? watch(screen, *place, xjadeo->pid, options.seconds, nullptr)
                          : stripNotFound(screen, "xjadeo");
    rolling = false;
    daw.join();
    xjadeo->stop();
    printPlaying(name, number, round.playing);
    return round;
}

// Medians over the rounds of one player's still state.
struct StillMedians {
    int runs = 0;
    double cores = 0;
    double rssMiB = 0;
    double threads = 0;
    std::optional<double> composedPerSecond;
};

StillMedians stillMedians(const std::vector<StateFigures>& runs) {
    std::vector<double> cores, rss, threads, composed;
    for (const StateFigures& f : runs) {
        if (!f.ok) continue;
        cores.push_back(f.cores);
        rss.push_back(f.rssMiB);
        threads.push_back(double(f.threads));
        if (f.composedPerSecond) composed.push_back(*f.composedPerSecond);
    }
    StillMedians m;
    m.runs = int(cores.size());
    m.cores = qv::bench::median(cores);
    m.rssMiB = qv::bench::median(rss);
    m.threads = qv::bench::median(threads);
    if (!composed.empty()) m.composedPerSecond = qv::bench::median(composed);
    return m;
}

struct PlayingMedians {
    int runs = 0;
    double neverShownPercent = 0;
    double heldMs = 0;
    double shownPerSecond = 0;
    double cores = 0;
    double msPerShownFrame = 0;
    double rssMiB = 0;
    double threads = 0;
    std::optional<double> composedPerSecond;
};

PlayingMedians playingMedians(const std::vector<RunResult>& runs) {
    std::vector<double> never, held, shown, cores, perFrame, rss, threads, composed;
    for (const RunResult& r : runs) {
        if (!r.ok) continue;
        never.push_back(r.expected > 0 ? 100.0 * r.neverShown / r.expected : 0.0);
        held.push_back(r.heldMedianMs);
        shown.push_back(r.shownPerSecond);
        cores.push_back(r.cores);
        perFrame.push_back(r.cpuMsPerShownFrame);
        rss.push_back(r.rssMiB);
        threads.push_back(double(r.threads));
        if (r.composedPerSecond) composed.push_back(*r.composedPerSecond);
    }
    PlayingMedians m;
    m.runs = int(never.size());
    m.neverShownPercent = qv::bench::median(never);
    m.heldMs = qv::bench::median(held);
    m.shownPerSecond = qv::bench::median(shown);
    m.cores = qv::bench::median(cores);
    m.msPerShownFrame = qv::bench::median(perFrame);
    m.rssMiB = qv::bench::median(rss);
    m.threads = qv::bench::median(threads);
    if (!composed.empty()) m.composedPerSecond = qv::bench::median(composed);
    return m;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.movie = QV_BENCH_FIXTURES_DIR "/bench_h264_long_1080p.mp4";
    options.xjadeoMovie = QV_BENCH_FIXTURES_DIR "/bench_h264_gop25_60s_1080p.mp4";
    options.app = QV_APP_EXECUTABLE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--seconds") options.seconds = std::max(2.0, std::atof(argv[i + 1]));
        if (key == "--idle-seconds") options.idleSeconds = std::max(2.0, std::atof(argv[i + 1]));
        if (key == "--rounds") options.rounds = std::max(1, std::atoi(argv[i + 1]));
        if (key == "--movie") {
            options.movie = fs::absolute(argv[i + 1]).string();
            options.xjadeoMovie = options.movie;
        }
        if (key == "--app") options.app = argv[i + 1];
        if (key == "--keep-home") options.keepHome = std::atoi(argv[i + 1]) != 0;
        if (key == "--app-output") options.appOutput = fs::absolute(argv[i + 1]).string();
        if (key == "--players") options.players = argv[i + 1];
    }
    for (const std::string& movie : {options.movie, options.xjadeoMovie}) {
        if (!fs::exists(movie)) {
            std::printf("no movie at %s (cmake --build build --target bench_fixtures)\n",
                        movie.c_str());
            return 1;
        }
    }
    const ScreenReader screen;
    if (!screen.ok()) {
        std::printf("no X display (run it through scripts/with-display)\n");
        return 1;
    }
    const bool haveMpv = options.runs("mpv") && onPath("mpv");
    const bool haveXjadeo = options.runs("xjadeo") && onPath("xjadeo");
    std::printf("the application and two players on a %dx%d display, %d rounds in turns, %s\n",
                screen.width(), screen.height(), options.rounds,
                qv::bench::loadAverageText().c_str());
    std::printf(
        "  still states %.0f s each (stopped: after %lld s of positions), playing %.0f s "
        "of %s after %.0f s of start\n",
        options.idleSeconds, static_cast<long long>(kSettle.count()), options.seconds,
        fs::path(options.movie).filename().c_str(), kWarmUpSeconds);
    std::printf("  %s: the console shown, no reel, no plug-in (the players: paused on a frame)\n",
                kIdleLabel);
    std::printf(
        "  stopped: the reel placed, both bands learned, the timecode box on, the "
        "transport stopped at %.0f s, positions sent at the rate shown\n",
        kStoppedAt);
    if (options.runs("mpv") && !haveMpv) {
        std::printf("  mpv is not installed: left out (apt-get install mpv)\n");
    }
    if (options.runs("xjadeo") && !haveXjadeo) {
        std::printf("  xjadeo is not installed: left out (apt-get install xjadeo)\n");
    }
    if (haveXjadeo && options.xjadeoMovie != options.movie) {
        std::printf("  xjadeo plays %s (the same pictures, a key frame every 25)\n",
                    fs::path(options.xjadeoMovie).filename().c_str());
    }
    std::fflush(stdout);

    std::vector<std::string> names;
    std::map<std::string, std::vector<Round>> all;
    auto keep = [&](const std::string& name, Round round) {
        if (all.find(name) == all.end()) names.push_back(name);
        all[name].push_back(std::move(round));
    };
    for (int number = 1; number <= options.rounds; ++number) {
        int videoWidth = 960;
        if (options.runs("ours")) {
            keep("Quorvelle Pro", runOurs(screen, options, number, &videoWidth));
        }
        if (haveMpv) keep("mpv", runMpv(screen, options, number, videoWidth));
        if (haveXjadeo) keep("xjadeo", runXjadeo(screen, options, number, videoWidth));
        std::printf("  %s\n", qv::bench::loadAverageText().c_str());
    }

    std::printf("medians over the rounds:\n");
    std::map<std::string, StillMedians> idle;
    std::map<std::string, std::vector<StillMedians>> stopped;
    std::map<std::string, PlayingMedians> playing;
    auto printStill = [](const std::string& name, const std::string& state, const StillMedians& m) {
        if (m.runs == 0) {
            std::printf("  %-13s %-22s no run succeeded\n", name.c_str(), state.c_str());
            return;
        }
        std::printf("  %-13s %-22s cpu %6.1f %% of a core | rss %6.0f MiB | %3.0f threads%s\n",
                    name.c_str(), state.c_str(), 100.0 * m.cores, m.rssMiB, m.threads,
                    m.composedPerSecond
                        ? (" | preview composed " + fixed(*m.composedPerSecond, 2) + "/s").c_str()
                        : "");
    };
    for (const std::string& name : names) {
        const std::vector<Round>& rounds = all[name];
        std::vector<StateFigures> idleRuns;
        std::vector<RunResult> playingRuns;
        for (const Round& r : rounds) {
            if (r.idle) idleRuns.push_back(*r.idle);
            playingRuns.push_back(r.playing);
        }
        if (!idleRuns.empty()) {
            idle[name] = stillMedians(idleRuns);
            printStill(name, kIdleLabel, idle[name]);
        }
        for (size_t i = 0; i < std::size(kStoppedRates); ++i) {
            std::vector<StateFigures> runs;
            for (const Round& r : rounds) {
                if (i < r.stopped.size()) runs.push_back(r.stopped[i].second);
            }
            if (runs.empty()) continue;
            stopped[name].push_back(stillMedians(runs));
            printStill(name, stoppedLabel(kStoppedRates[i]), stopped[name].back());
        }
        const PlayingMedians p = playingMedians(playingRuns);
        playing[name] = p;
        if (p.runs == 0) {
            std::printf("  %-13s %-22s no run succeeded\n", name.c_str(), "playing");
            continue;
        }
        std::printf(
            "  %-13s %-22s never shown %5.1f %% | shown %4.1f/s, held %5.1f ms | cpu %.2f cores, "
            "%.1f ms per frame shown | rss %6.0f MiB | %.0f threads%s\n",
            name.c_str(), "playing", p.neverShownPercent, p.shownPerSecond, p.heldMs, p.cores,
            p.msPerShownFrame,
            p.rssMiB, p.threads,
            p.composedPerSecond
                ? (" | preview composed " + fixed(*p.composedPerSecond, 1) + "/s").c_str()
                : "");
    }

    // The goals, on the medians.
    std::printf("goals:\n");
    const std::string ours = "Quorvelle Pro";
    auto peersStill = [&](const std::map<std::string, StillMedians>& by) {
        std::string text;
        for (const std::string& name : names) {
            if (name == ours || by.count(name) == 0 || by.at(name).runs == 0) continue;
            text += ", " + name + " paused " + fixed(100.0 * by.at(name).cores, 1) + " %";
        }
        return text;
    };
    if (idle.count(ours) != 0 && idle[ours].runs > 0) {
        const StillMedians& m = idle[ours];
        const double composed = m.composedPerSecond.value_or(0);
        std::printf(
            "  idle console: at most %.0f %% of a core, 0 preview compositions a second | "
            "Quorvelle Pro %.1f %%, %.2f/s%s: %s\n",
            100.0 * kStillCpuGoal, 100.0 * m.cores, composed, peersStill(idle).c_str(),
            verdict(m.cores <= kStillCpuGoal && composed == 0));
    }
    if (!stopped[ours].empty()) {
        // The worst of the rates.
        double cores = 0;
        double composed = 0;
        for (const StillMedians& m : stopped[ours]) {
            cores = std::max(cores, m.cores);
            composed = std::max(composed, m.composedPerSecond.value_or(0));
        }
        std::printf(
            "  reel placed, stopped: at most %.0f %% of a core, 0 preview compositions a "
            "second at every rate | Quorvelle Pro at worst %.1f %%, %.2f/s%s: %s\n",
            100.0 * kStillCpuGoal, 100.0 * cores, composed, peersStill(idle).c_str(),
            verdict(cores <= kStillCpuGoal && composed == 0));
    }
    const PlayingMedians& ourPlay = playing[ours];
    const bool mpvPlayed = playing.count("mpv") != 0 && playing["mpv"].runs > 0;
    if (ourPlay.runs > 0 && mpvPlayed) {
        const PlayingMedians& mpv = playing["mpv"];
        std::printf(
            "  playing, cpu per frame shown at most 2x mpv's | Quorvelle Pro %.1f ms, mpv "
            "%.1f ms (%.1fx): %s\n",
            ourPlay.msPerShownFrame, mpv.msPerShownFrame,
            mpv.msPerShownFrame > 0 ? ourPlay.msPerShownFrame / mpv.msPerShownFrame : 0.0,
            verdict(ourPlay.msPerShownFrame <= 2 * mpv.msPerShownFrame));
        std::printf(
            "  playing, frames never shown at most mpv's plus one point | Quorvelle Pro "
            "%.1f %%, mpv %.1f %%: %s\n",
            ourPlay.neverShownPercent, mpv.neverShownPercent,
            verdict(ourPlay.neverShownPercent <= mpv.neverShownPercent + 1.0));
    } else if (ourPlay.runs > 0) {
        std::printf(
            "  playing: no mpv run to compare the cpu per frame and the frames never "
            "shown with\n");
    }
    if (ourPlay.runs > 0) {
        std::printf(
            "  playing, resident memory at most the ring (%.0f MiB) + %.0f MiB | Quorvelle "
            "Pro %.0f MiB: %s\n",
            kRingMiB, kBeyondRingMiB, ourPlay.rssMiB,
            verdict(ourPlay.rssMiB <= kRingMiB + kBeyondRingMiB));
    }
    std::printf("%s\n", qv::bench::loadAverageText().c_str());
    return 0;
}
