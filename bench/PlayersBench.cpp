// Playing a movie as a user sees it: Quorvelle Pro against two video players (mpv and xjadeo,
// Debian packages), in turns on the same X display, each playing the 1080p25 long-GOP H.264
// benchmark movie (60 s, a key frame every 250 frames). What reaches the screen is read back
// from the display every 5 ms (XGetImage of the frame index strip that every benchmark frame
// carries along its top edge) and is the one measure of what is shown:
//   never shown   frames between the first and the last one read that were never read
//   held          how long each frame stayed on screen, median (40 ms at 25 fps)
//   cpu           the player's CPU time per second of playing, from /proc/PID/stat (all threads)
//   rss, threads  at the end of the run, from /proc/PID/status
// Quorvelle Pro follows a rolling DAW: this program stands in for the plug-in over the
// application's socket (session rate, the timecode box, waveforms for both bands, the movie as
// the session's reel at 0 s, then positions while playing) and the console's preview is read.
// mpv plays the movie on its own; xjadeo follows seeks to the current frame sent on its remote
// control (its standard input), as it follows a DAW. Both get a window of the preview's size.
//
// Needs an X display (run it through scripts/with-display, or `players_bench_run`). A player
// that is not installed is left out with a line saying so.
// Usage: players_bench [--seconds S] [--rounds N] [--movie PATH] [--app PATH] [--keep-logs 1]
// With --keep-logs 1 the application writes its diagnostic logs (the preview's CADENCE lines
// among them) and its home is kept; its path is printed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "plugin/core/IPCClient.h"
#include "tests/support/AppProcess.h"
#include "tests/support/IndexStrip.h"

namespace {

namespace fs = std::filesystem;
using qv::test::onPath;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kMovieRate = 25.0;
constexpr auto kSamplePeriod = 5ms;
constexpr const char* kPersistentCache = QV_BENCH_FIXTURES_DIR "/players-bench-cache";
// Skipped at the start of each run: the player's start-up, first decode and window mapping.
constexpr double kWarmUpSeconds = 3.0;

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

// ---- The screen ---------------------------------------------------------------------------

struct StripPlace {
    int x = 0;
    int y = 0;
    int block = 0;  // the strip's square blocks, in screen pixels
};

uint8_t lumaOf(const uint8_t* bgra) {
    return uint8_t((19 * bgra[0] + 183 * bgra[1] + 54 * bgra[2]) >> 8);
}

class ScreenReader {
public:
    ScreenReader() : display_(XOpenDisplay(nullptr)) {
        if (display_ != nullptr) {
            root_ = DefaultRootWindow(display_);
            width_ = DisplayWidth(display_, DefaultScreen(display_));
            height_ = DisplayHeight(display_, DefaultScreen(display_));
        }
    }
    ~ScreenReader() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The BGRA pixels of a rectangle of the screen (32 bits a pixel on a 24-bit display).
    struct Picture {
        std::vector<uint8_t> bytes;
        int width = 0;
        int height = 0;
        size_t rowBytes = 0;
    };
    std::optional<Picture> grab(int x, int y, int w, int h) const {
        XImage* image = XGetImage(display_, root_, x, y, unsigned(w), unsigned(h), AllPlanes,
                                  ZPixmap);
        if (image == nullptr) return std::nullopt;
        std::optional<Picture> picture;
        if (image->bits_per_pixel == 32) {
            picture = Picture{};
            picture->width = w;
            picture->height = h;
            picture->rowBytes = size_t(image->bytes_per_line);
            picture->bytes.assign(image->data, image->data + picture->rowBytes * size_t(h));
        }
        XDestroyImage(image);
        return picture;
    }

    // Finds the index strip of a playing picture anywhere on the screen: pixels seen both dark
    // and light over a few grabs are the strip's changing blocks (the lowest bits change every
    // frame or two), the topmost long run of them is the strip's first blocks, and its height is
    // the block size. Checked by reading an index where it was found.
    std::optional<StripPlace> locateStrip(double timeoutSeconds) const {
        const auto start = Clock::now();
        std::vector<uint8_t> dark(size_t(width_) * size_t(height_), 0);
        std::vector<uint8_t> light(dark.size(), 0);
        int grabs = 0;
        while (secondsSince(start) < timeoutSeconds) {
            const auto picture = grab(0, 0, width_, height_);
            std::this_thread::sleep_for(37ms);
            if (!picture) continue;
            ++grabs;
            for (int y = 0; y < height_; ++y) {
                const uint8_t* row = picture->bytes.data() + picture->rowBytes * size_t(y);
                for (int x = 0; x < width_; ++x) {
                    const uint8_t l = lumaOf(row + 4 * x);
                    const size_t i = size_t(y) * size_t(width_) + size_t(x);
                    if (l < 48) dark[i] = 1;
                    if (l > 208) light[i] = 1;
                }
            }
            lastScreen_ = *picture;
            if (grabs < 8) continue;
            if (auto place = stripIn(dark, light);
                place && readsAt(*picture, *place) && advancesAt(*place)) {
                return place;
            }
        }
        return std::nullopt;
    }

    // The last screen that locateStrip() looked at, as a PPM picture (to see why it failed).
    bool saveLastScreen(const std::string& path) const {
        if (lastScreen_.bytes.empty()) return false;
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << lastScreen_.width << ' ' << lastScreen_.height << "\n255\n";
        for (int y = 0; y < lastScreen_.height; ++y) {
            const uint8_t* row = lastScreen_.bytes.data() + lastScreen_.rowBytes * size_t(y);
            for (int x = 0; x < lastScreen_.width; ++x) {
                const char rgb[3] = {char(row[4 * x + 2]), char(row[4 * x + 1]), char(row[4 * x])};
                out.write(rgb, 3);
            }
        }
        return bool(out);
    }

    std::optional<uint32_t> readIndex(const StripPlace& place) const {
        const auto picture = grab(place.x, place.y, place.block * qv::test::kIndexStripBits,
                                  place.block);
        if (!picture) return std::nullopt;
        const qv::test::IndexStripGeometry geometry{0, 0, double(place.block),
                                                    double(place.block)};
        return qv::test::readIndexStrip(picture->bytes.data(), picture->width, picture->height,
                                        picture->rowBytes, geometry);
    }

private:
    std::optional<StripPlace> stripIn(const std::vector<uint8_t>& dark,
                                      const std::vector<uint8_t>& light) const {
        constexpr int kMinRun = 40;  // two blocks of the smallest preview read
        auto changing = [&](int x, int y) {
            const size_t i = size_t(y) * size_t(width_) + size_t(x);
            return dark[i] != 0 && light[i] != 0;
        };
        for (int y = 0; y < height_; ++y) {
            int runStart = -1;
            for (int x = 0; x <= width_; ++x) {
                if (x < width_ && changing(x, y)) {
                    if (runStart < 0) runStart = x;
                    continue;
                }
                if (runStart >= 0 && x - runStart >= kMinRun) {
                    // Rows below that still change at the run's first columns: the block height.
                    const int probe = runStart + 3;
                    int rows = 0;
                    while (y + rows < height_ && changing(probe, y + rows)) ++rows;
                    if (rows >= 16 && runStart + 16 * rows <= width_ + 2) {
                        return StripPlace{runStart, y, rows};
                    }
                }
                runStart = -1;
            }
        }
        return std::nullopt;
    }

    // Over half a second a playing strip reads most of the time and moves on by a few frames:
    // a place that does not is something else that changes (or a strip found misaligned).
    bool advancesAt(const StripPlace& place) const {
        std::vector<uint32_t> reads;
        for (int i = 0; i < 50; ++i) {
            if (auto index = readIndex(place)) reads.push_back(*index);
            std::this_thread::sleep_for(10ms);
        }
        if (reads.size() < 30) return false;
        const auto [low, high] = std::minmax_element(reads.begin(), reads.end());
        return *high - *low >= 4 && *high - *low <= 40;
    }

    bool readsAt(const Picture& picture, const StripPlace& place) const {
        const qv::test::IndexStripGeometry geometry{double(place.x), double(place.y),
                                                    double(place.block), double(place.block)};
        return qv::test::readIndexStrip(picture.bytes.data(), picture.width, picture.height,
                                        picture.rowBytes, geometry)
            .has_value();
    }

    mutable Picture lastScreen_;
    Display* display_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// ---- One run ------------------------------------------------------------------------------

struct RunResult {
    bool ok = false;
    std::string failure;
    int videoWidth = 0;  // the picture's width on screen
    int expected = 0;
    int neverShown = 0;
    double heldMedianMs = 0;
    double heldP90Ms = 0;
    double cores = 0;
    double cpuMsPerShownFrame = 0;
    double rssMiB = 0;
    long threads = 0;
};

// Reads the strip every 5 ms for `seconds` while the player plays, and the player's figures.
RunResult watch(const ScreenReader& screen, const StripPlace& place, pid_t pid, double seconds) {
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
    const double wall = secondsSince(start);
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
        const bool torn = i > 0 && i + 1 < reads.size() &&
                          reads[i].second != reads[i - 1].second &&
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
    result.rssMiB = after->rssMiB;
    result.threads = after->threads;
    result.ok = true;
    return result;
}

// ---- The players --------------------------------------------------------------------------

struct Options {
    double seconds = 60 - kWarmUpSeconds - 2;
    int rounds = 3;
    std::string movie;
    // xjadeo's copy: xjadeo refuses to index a 60 s movie with a key frame every 250 frames
    // ("Index Error. File is not suitable."), so it plays the same pictures with one every 25
    // (it decodes the frames it is sent one after the other either way).
    std::string xjadeoMovie;
    std::string app;
    bool keepLogs = false;
};

RunResult stripNotFound(const ScreenReader& screen, const char* player) {
    const std::string path = std::string("/tmp/players-bench-") + player + ".ppm";
    RunResult result;
    result.failure = "no index strip on the screen";
    if (screen.saveLastScreen(path)) result.failure += " (the screen: " + path + ")";
    return result;
}

// Quorvelle Pro in a home of its own, driven by a stand-in plug-in that plays the movie.
RunResult runOurs(const ScreenReader& screen, const Options& options, int* videoWidth) {
    RunResult result;
    char home[] = "/tmp/qv-players.XXXXXX";
    if (mkdtemp(home) == nullptr) {
        result.failure = "no temporary home";
        return result;
    }
    const std::string base = home;
    // Caches outlive the run, as a user's do: the shaders that Qt and Mesa's software renderer
    // compile on first use are not compiled again in every run.
    const std::map<std::string, std::string> env =
        qv::test::appHomeEnvironment(base, kPersistentCache);
    // A user who plays a movie has launched before: no Getting Started window over the preview.
    qv::test::writeFirstLaunchDone(base, options.keepLogs);
    auto app = qv::test::spawnChild({options.app}, {env, false, {}});
    if (!app) {
        result.failure = "could not start " + options.app;
        return result;
    }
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
    client.setTrackName("Audio 1");
    const auto start = Clock::now();
    while (secondsSince(start) < 60 && app->alive()) {
        if (fs::exists(base + "/data/Quorvelle/pro_ipc.sock")) break;
        std::this_thread::sleep_for(100ms);
    }
    client.connect();
    while (secondsSince(start) < 60 && app->alive() && !client.isConnectedToPro()) {
        std::this_thread::sleep_for(50ms);
    }
    if (!client.isConnectedToPro()) {
        result.failure = "the plug-in link did not connect";
        app->stop();
        return result;
    }
    const double movieSeconds = 60.0;
    client.updatePosition(0.0, false, 0.0, 1.0, 0, false);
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
    // The reel opens while the transport stands.
    std::this_thread::sleep_for(4s);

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
    // The console comes up slowly on a loaded machine: the strip is looked for a while longer.
    const auto place = screen.locateStrip(kWarmUpSeconds + 40);
    std::this_thread::sleep_until(playStart + std::chrono::duration<double>(kWarmUpSeconds));
    if (place) {
        *videoWidth = place->block * qv::test::kIndexStripBits;
        result = watch(screen, *place, app->pid, options.seconds);
    } else {
        result = stripNotFound(screen, "quorvelle");
    }
    rolling = false;
    daw.join();
    client.disconnect();
    app->stop();
    if (options.keepLogs) {
        std::printf("  the application's home (logs under state/): %s\n", base.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    return result;
}

RunResult runMpv(const ScreenReader& screen, const Options& options, int videoWidth) {
    RunResult result;
    const int width = videoWidth;
    const int height = videoWidth * 9 / 16;
    auto mpv = qv::test::spawnChild(
        {"mpv", "--no-config", "--really-quiet", "--no-audio", "--no-osc", "--no-border",
         "--geometry=" + std::to_string(width) + "x" + std::to_string(height) + "+0+0",
         "--length=" + std::to_string(int(options.seconds + kWarmUpSeconds + 8)), options.movie},
        {});
    if (!mpv) {
        result.failure = "could not start mpv";
        return result;
    }
    const auto playStart = Clock::now();
    const auto place = screen.locateStrip(kWarmUpSeconds + 10);
    std::this_thread::sleep_until(playStart + std::chrono::duration<double>(kWarmUpSeconds));
    result = place ? watch(screen, *place, mpv->pid, options.seconds)
                   : stripNotFound(screen, "mpv");
    mpv->stop();
    return result;
}

RunResult runXjadeo(const ScreenReader& screen, const Options& options, int videoWidth) {
    RunResult result;
    auto xjadeo = qv::test::spawnChild({"xjadeo", "-R", "-S", "-q", options.xjadeoMovie},
                                      {{}, true, {}});
    if (!xjadeo) {
        result.failure = "could not start xjadeo";
        return result;
    }
    xjadeo->writeLine("window resize " + std::to_string(videoWidth) + "x" +
                      std::to_string(videoWidth * 9 / 16));
    xjadeo->writeLine("window position 0x0");
    std::this_thread::sleep_for(1s);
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
    result = place ? watch(screen, *place, xjadeo->pid, options.seconds)
                   : stripNotFound(screen, "xjadeo");
    rolling = false;
    daw.join();
    xjadeo->stop();
    return result;
}

void print(const char* name, int round, const RunResult& r) {
    if (!r.ok) {
        std::printf("  round %d %-13s failed: %s\n", round, name, r.failure.c_str());
        return;
    }
    std::printf("  round %d %-13s picture %4d px | never shown %4d of %4d (%5.1f %%) | held "
                "median %5.1f ms, p90 %5.1f ms | cpu %.2f cores, %.1f ms per frame shown | rss "
                "%6.0f MiB | %ld threads\n",
                round, name, r.videoWidth, r.neverShown, r.expected,
                r.expected > 0 ? 100.0 * r.neverShown / r.expected : 0.0, r.heldMedianMs,
                r.heldP90Ms, r.cores, r.cpuMsPerShownFrame, r.rssMiB, r.threads);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.movie = QV_BENCH_FIXTURES_DIR "/bench_h264_long_1080p.mp4";
    options.xjadeoMovie = QV_BENCH_FIXTURES_DIR "/bench_h264_gop25_60s_1080p.mp4";
    options.app = QV_APP_EXECUTABLE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--seconds") options.seconds = std::max(2.0, std::atof(argv[i + 1]));
        if (key == "--rounds") options.rounds = std::max(1, std::atoi(argv[i + 1]));
        if (key == "--movie") {
            options.movie = fs::absolute(argv[i + 1]).string();
            options.xjadeoMovie = options.movie;
        }
        if (key == "--app") options.app = argv[i + 1];
        if (key == "--keep-logs") options.keepLogs = std::atoi(argv[i + 1]) != 0;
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
    const bool haveMpv = onPath("mpv");
    const bool haveXjadeo = onPath("xjadeo");
    std::printf("players on a %dx%d display, %.0f s of %s a run after %.0f s of start, %d "
                "rounds in turns, %s\n",
                screen.width(), screen.height(), options.seconds,
                fs::path(options.movie).filename().c_str(), kWarmUpSeconds, options.rounds,
                qv::bench::loadAverageText().c_str());
    if (!haveMpv) std::printf("  mpv is not installed: left out (apt-get install mpv)\n");
    if (!haveXjadeo) std::printf("  xjadeo is not installed: left out (apt-get install xjadeo)\n");
    if (haveXjadeo && options.xjadeoMovie != options.movie) {
        std::printf("  xjadeo plays %s (the same pictures, a key frame every 25)\n",
                    fs::path(options.xjadeoMovie).filename().c_str());
    }
    std::fflush(stdout);

    std::map<std::string, std::vector<RunResult>> all;
    for (int round = 1; round <= options.rounds; ++round) {
        int videoWidth = 960;
        const RunResult ours = runOurs(screen, options, &videoWidth);
        print("Quorvelle Pro", round, ours);
        all["Quorvelle Pro"].push_back(ours);
        if (haveMpv) {
            const RunResult r = runMpv(screen, options, videoWidth);
            print("mpv", round, r);
            all["mpv"].push_back(r);
        }
        if (haveXjadeo) {
            const RunResult r = runXjadeo(screen, options, videoWidth);
            print("xjadeo", round, r);
            all["xjadeo"].push_back(r);
        }
        std::printf("  %s\n", qv::bench::loadAverageText().c_str());
    }
    std::printf("medians over the rounds:\n");
    for (const auto& [name, runs] : all) {
        std::vector<double> never, held, cores, perFrame, rss;
        for (const RunResult& r : runs) {
            if (!r.ok) continue;
            never.push_back(r.expected > 0 ? 100.0 * r.neverShown / r.expected : 0.0);
            held.push_back(r.heldMedianMs);
            cores.push_back(r.cores);
            perFrame.push_back(r.cpuMsPerShownFrame);
            rss.push_back(r.rssMiB);
        }
        if (never.empty()) {
            std::printf("  %-13s no run succeeded\n", name.c_str());
            continue;
        }
        std::printf("  %-13s never shown %5.1f %% | held %5.1f ms | cpu %.2f cores, %.1f ms per "
                    "frame shown | rss %6.0f MiB\n",
                    name.c_str(), qv::bench::median(never), qv::bench::median(held),
                    qv::bench::median(cores), qv::bench::median(perFrame),
                    qv::bench::median(rss));
    }
    std::printf("goal: never shown at most 2 %%, cpu per frame shown and memory no more than "
                "mpv's | %s\n",
                qv::bench::loadAverageText().c_str());
    return 0;
}
