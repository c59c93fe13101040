// Random-access latency of the platform decoder's cursor path against the FFmpeg decoder on the
// same intra-frame movie, in the same run: each seek to a random frame followed by the first
// frame out. The movies are the benchmark fixtures (`cmake --build build --target
// bench_fixtures`); the folder is the first argument (default: the build tree's).

#include "engine/FFmpegDecoder.h"
#include "engine/VideoDecoder.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using qv::FrameDecoding;
using qv::HostClock;
using qv::MediaTime;

struct Movie {
    const char* label;
    const char* fileName;
    int frames;
    int rate;
};

constexpr Movie kMovies[] = {
    {"ProRes 422 Proxy 1080p", "bench_prores_1080p.mov", 250, 25},
    {"ProRes 422 Proxy 720p", "bench_prores_720p.mov", 250, 25},
    {"DNxHR LB 1080p", "bench_dnxhr_1080p.mov", 250, 25},
    {"ProRes 422 HQ 1080p", "bench_prores_hq_1080p.mov", 1500, 25},
    {"ProRes 422 HQ 2160p", "bench_prores_hq_2160p.mov", 1500, 25},
};

constexpr int kSeeks = 100;

struct Latency {
    double medianMs = 0;
    double meanMs = 0;
    double p95Ms = 0;
    int missed = 0;
};

// Seek, then the first frame, for each target, the two decoders in turns so that a change of
// the machine's load touches both alike; the first seek (cold caches) is not counted.
std::pair<Latency, Latency> measure(FrameDecoding& first, FrameDecoding& second,
                                    const std::vector<int>& targets, int rate) {
    std::vector<double> ms[2];
    Latency result[2];
    FrameDecoding* decoders[2] = {&first, &second};
    for (size_t i = 0; i < targets.size(); ++i) {
        for (int d = 0; d < 2; ++d) {
            const int64_t start = HostClock::system().nowNs();
            const bool sought = decoders[d]->seek(MediaTime(targets[i], rate)).ok();
            const bool framed = sought && decoders[d]->nextFrame().has_value();
            const double elapsed = double(HostClock::system().nowNs() - start) / 1e6;
            if (!framed) ++result[d].missed;
            if (i > 0) ms[d].push_back(elapsed);
        }
    }
    for (int d = 0; d < 2; ++d) {
        std::sort(ms[d].begin(), ms[d].end());
        result[d].medianMs = ms[d][ms[d].size() / 2];
        result[d].meanMs = std::accumulate(ms[d].begin(), ms[d].end(), 0.0) / double(ms[d].size());
        result[d].p95Ms = ms[d][ms[d].size() * 95 / 100];
    }
    return {result[0], result[1]};
}

}  // namespace

int main(int argc, char** argv) {
    // The decoders open absolute paths only.
    const std::filesystem::path folder =
        std::filesystem::absolute(argc > 1 ? argv[1] : QV_BENCH_FIXTURES_DIR);
    qv::InMemorySettings settings;  // FFmpeg's default threads
    std::printf("random seek + first frame, %d seeks per run (ms: median / mean / p95), %s\n",
                kSeeks, qv::bench::loadAverageText().c_str());
    int status = 0;
    for (const Movie& movie : kMovies) {
        const std::string path = (folder / movie.fileName).string();
        auto platform = qv::VideoDecoder::open(path);
        auto ffmpeg = qv::FFmpegDecoder::open(path, settings);
        if (!platform.ok() || !ffmpeg.ok()) {
            std::printf("%-24s cannot open %s (make it with the bench_fixtures target)\n",
                        movie.label, path.c_str());
            status = 1;
            continue;
        }
        std::mt19937 random(7);
        std::uniform_int_distribution<int> anyFrame(0, movie.frames - 1);
        std::vector<int> targets(kSeeks + 1);
        for (int& target : targets) target = anyFrame(random);

        const auto [cursor, reference] =
            measure(*platform.value(), *ffmpeg.value(), targets, movie.rate);
        std::printf(
            "%-24s cursor path %6.2f / %6.2f / %6.2f   FFmpeg %6.2f / %6.2f / %6.2f   "
            "FFmpeg/cursor (median) %.2fx%s\n",
            movie.label, cursor.medianMs, cursor.meanMs, cursor.p95Ms, reference.medianMs,
            reference.meanMs, reference.p95Ms, reference.medianMs / cursor.medianMs,
            cursor.missed + reference.missed > 0 ? "  (some seeks gave no frame)" : "");
        if (platform.value()->readPath() != qv::VideoDecoder::ReadPath::cursor) {
            std::printf("%-24s warning: the platform decoder did not take the cursor path\n",
                        movie.label);
        }
    }
    std::printf("%s\n", qv::bench::loadAverageText().c_str());
    return status;
}
