// The sync coordinator on 1080p movies, on real threads and real time:
// - steady play: the pump's own statistics (smallest lookahead margin, decode time per frame,
//   saturated ticks) read back from its diagnostic lines, frames a 60 Hz output missed, and the
//   frames and bytes the coordinator holds (ring and idle pool buffers), at peak and after parking;
//   a first pass shows the pools' allocations, a second the steady state;
// - locate: time from a locate to the first correct frame (read from the frame's index strip)
//   over 30 random targets, against FFmpegDecoder's bare seek and decode to the same targets.
//
// Movies come from tools/make-fixtures --bench; `cmake --build build --target sync_bench_run`
// makes them and runs this. Usage: sync_bench [BENCH_FIXTURES_DIR]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/FFmpegDecoder.h"
#include "engine/ScrubDiagLog.h"
#include "engine/SyncCoordinator.h"
#include "engine/TransportClock.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "tests/support/IndexStrip.h"

namespace {

using namespace qv;

constexpr double kRate = 25.0;
constexpr double kPlaySeconds = 8.0;  // of the 10 s movies, leaving the lookahead inside them
constexpr int kLocates = 30;

struct Movie {
    const char* label;
    const char* fileName;
};
constexpr Movie kMovies[] = {
    {"H.264 1080p25", "bench_h264_1080p.mp4"},
    {"ProRes 1080p25", "bench_prores_1080p.mov"},
};

uint64_t nowNs() { return uint64_t(HostClock::system().nowNs()); }
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::optional<uint32_t> indexOf(const PixelBuffer& picture) {
    return test::readIndexStrip(picture.data(), picture.width(), picture.height(),
                                picture.bytesPerRow());
}
// The frame due at a time, with the ring's lookup tolerance.
uint32_t dueIndex(double seconds) {
    return uint32_t((seconds + FrameRingBuffer::kLookupToleranceSeconds) * kRate + 1e-6);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::shared_ptr<FFmpegDecoder> openMovie(const std::string& path, const EngineSettings& s) {
    Result<std::shared_ptr<FFmpegDecoder>> opened = FFmpegDecoder::open(path, s);
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), opened.error().message.c_str());
        std::exit(1);
    }
    return opened.value();
}

struct Steady {
    double marginMinSeconds = 1e9;
    double decodeMeanMs = 0;
    double decodeMaxMs = 0;
    int saturated = 0;
    int pumps = 0;
    int requests = 0;
    int misses = 0;  // no frame
    int late = 0;    // an older frame, within the age window
    int wrong = 0;   // a newer frame, or no index strip
    int peakFrames = 0;
};

// Sums the pump's statistics lines, leaving out the first period (the play's start).
void readStatistics(Steady& out) {
    std::ifstream in(ScrubDiagLog::path());
    double decodeSumMs = 0;
    int frames = 0;
    bool first = true;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("DECODE ");
        if (at == std::string::npos) continue;
        if (first) {
            first = false;
            continue;
        }
        double period = 0, fps = 0, margin = 0, target = 0, mean = 0, max = 0, seekMean = 0,
               seekMax = 0;
        int pumps = 0, n = 0, saturated = 0, seeks = 0;
        if (std::sscanf(line.c_str() + at,
                        "DECODE %lfs | pumps=%d frames=%d (%lf/s) satures=%d | marge_min=%lfs "
                        "(vise %lfs) | decode moy=%lfms max=%lfms | seeks=%d moy=%lfms max=%lfms",
                        &period, &pumps, &n, &fps, &saturated, &margin, &target, &mean, &max,
                        &seeks, &seekMean, &seekMax) != 12) {
            continue;
        }
        out.pumps += pumps;
        out.saturated += saturated;
        out.marginMinSeconds = std::min(out.marginMinSeconds, margin);
        out.decodeMaxMs = std::max(out.decodeMaxMs, max);
        decodeSumMs += mean * n;
        frames += n;
    }
    out.decodeMeanMs = frames > 0 ? decodeSumMs / frames : 0;
}

int residentFrames(const SyncCoordinator& sync) {
    return sync.bufferStats().count + int(sync.poolIdleCount());
}

// Stopped at a position until the card gets the frame due there; false after 5 s.
bool settleAt(SyncCoordinator& sync, TransportClock& transport, double position) {
    const uint64_t startNs = nowNs();
    transport.update(false, position, 1.0, startNs, ExternalSeek::no);
    while (nowNs() - startNs < 5 * uint64_t(kNsPerSecond)) {
        const OutputFrame f = sync.outputFrame(nowNs(), 0, 0.0, OutputID::Card);
        if (f.buffer && indexOf(f.buffer) == dueIndex(position)) return true;
        sleepMs(1);
    }
    return false;
}

// kPlaySeconds of play from 0, a 60 Hz output asking for frames all along.
Steady play(SyncCoordinator& sync, TransportClock& transport) {
    Steady out;
    settleAt(sync, transport, 0.0);
    ScrubDiagLog::clear();
    const uint64_t startNs = nowNs();
    transport.update(true, 0.0, 1.0, startNs, ExternalSeek::no);
    while (nowNs() - startNs < uint64_t(kPlaySeconds * 1e9)) {
        const OutputFrame f = sync.outputFrame(nowNs(), 0, 0.0, OutputID::ConsolePreview);
        ++out.requests;
        if (!f.buffer) {
            ++out.misses;
        } else {
            const std::optional<uint32_t> index = indexOf(f.buffer);
            if (!index || *index > dueIndex(f.targetTime)) {
                ++out.wrong;
            } else if (*index < dueIndex(f.targetTime)) {
                ++out.late;
            }
        }
        out.peakFrames = std::max(out.peakFrames, residentFrames(sync));
        std::this_thread::sleep_for(std::chrono::microseconds(16'667));
    }
    readStatistics(out);
    return out;
}

struct Locates {
    std::vector<double> syncMs;
    std::vector<double> bareMs;
    int timeouts = 0;
};

std::vector<double> locateTargets() {
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> pick(0.2, 9.5);
    std::vector<double> targets(kLocates);
    for (double& t : targets) t = pick(random);
    return targets;
}

Locates locates(SyncCoordinator& sync, TransportClock& transport, const std::string& path,
                const EngineSettings& settings) {
    Locates out;
    const std::vector<double> targets = locateTargets();
    for (double target : targets) {
        const uint64_t startNs = nowNs();
        if (settleAt(sync, transport, target)) {
            out.syncMs.push_back(double(nowNs() - startNs) / 1e6);
        } else {
            ++out.timeouts;
        }
        sleepMs(300);  // let the ring settle, and keep locates apart (no scrub stream)
    }

    std::shared_ptr<FFmpegDecoder> bare = openMovie(path, settings);
    for (double target : targets) {
        const uint64_t startNs = nowNs();
        if (!bare->seek(MediaTime::fromSeconds(target, 600)).ok()) continue;
        while (std::optional<DecodedFrame> frame = bare->nextFrame()) {
            if (dueIndex(frame->timeSeconds()) >= dueIndex(target)) break;
        }
        out.bareMs.push_back(double(nowNs() - startNs) / 1e6);
    }
    return out;
}

void printSteady(const char* label, const char* pass, const Steady& s, std::size_t frameBytes) {
    char shown[48];
    char peak[32];
    std::snprintf(shown, sizeof shown, "%d/%d/%d/%d", s.misses, s.late, s.wrong, s.requests);
    std::snprintf(peak, sizeof peak, "%d / %.0f", s.peakFrames,
                  double(s.peakFrames) * double(frameBytes) / (1 << 20));
    std::printf("%-15s %-5s | %9.3fs | %9.2f | %8.2f | %9s | %19s | %15s\n", label, pass,
                s.marginMinSeconds, s.decodeMeanMs, s.decodeMaxMs,
                (std::to_string(s.saturated) + "/" + std::to_string(s.pumps)).c_str(), shown, peak);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "bench-fixtures";
    // The pump's statistics lines go to a log of our own, not the user's.
    char logHome[] = "/tmp/sync-bench-XXXXXX";
    if (!mkdtemp(logHome)) return 1;
    setenv("XDG_STATE_HOME", logHome, 1);
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    EngineSettings::install(settings);

    const std::size_t frameBytes = PixelBuffer::bytesPerRowFor(1920) * 1080;
    std::printf(
        "sync coordinator, %u cores, decoder threads: automatic; cold = first pass "
        "(the pools allocate), warm = second pass\n",
        std::thread::hardware_concurrency());
    std::printf("%-21s | %10s | %9s | %8s | %9s | %19s | %15s\n", "steady play", "margin min",
                "decode ms", "max ms", "saturated", "miss/late/wrong/reqs", "peak frames/MiB");
    struct Row {
        const Movie* movie;
        Locates locates;
        int parkedFrames;
        std::size_t poolMinimum;
    };
    std::vector<Row> rows;
    for (const Movie& movie : kMovies) {
        const std::string path = std::filesystem::absolute(folder / movie.fileName).string();
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "missing %s: build the target bench_fixtures\n", path.c_str());
            return 1;
        }
        auto transport = std::make_shared<TransportClock>(GentleAbsorption::off);
        SyncCoordinator sync(openMovie(path, *settings), transport, 1.5, 1.5, std::nullopt, 16);
        sync.start(0.005);
        printSteady(movie.label, "cold", play(sync, *transport), frameBytes);
        printSteady(movie.label, "warm", play(sync, *transport), frameBytes);
        Locates l = locates(sync, *transport, path, *settings);
        sync.park();
        rows.push_back({&movie, std::move(l), residentFrames(sync), *sync.poolMinimum()});
    }
    std::printf("\n%-15s | %-27s | %-27s | %s\n", "locate (30)", "first correct frame ms",
                "bare decoder seek+decode ms", "after park: frames held (pool minimum)");
    std::printf("%-15s | %12s %14s | %12s %14s |\n", "", "median", "worst", "median", "worst");
    for (const Row& r : rows) {
        std::printf("%-15s | %12.1f %14.1f | %12.1f %14.1f | %d (%zu)%s\n", r.movie->label,
                    median(r.locates.syncMs), worst(r.locates.syncMs), median(r.locates.bareMs),
                    worst(r.locates.bareMs), r.parkedFrames, r.poolMinimum,
                    r.locates.timeouts ? "  timeouts!" : "");
    }
    std::filesystem::remove_all(logHome);
    return 0;
}
