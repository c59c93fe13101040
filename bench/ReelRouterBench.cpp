// The reel router's neighbourhood on 1080p movies:
// - first frame: work from a locate into a reel to the first card frame of that reel, for a reel
//   primed one frame before its start (opened, parked, decoding), a parked one (opened, frames
//   released) and one without a pipeline (opened on demand); median of five rounds, each on a
//   fresh router, with the primed and parked cases as ratios against the unopened one;
// - memory: resident set while 23 reels are visited one after the other, so that 20 end up
//   outside the window: at most 16 stay parked, their frames released.
//
// Runs on virtual time (a manual scheduler and executor on one virtual clock): decoder openings,
// decode ticks and compositions run on this thread as the clock advances in 5 ms steps, so the
// figures are the work each path needs, without thread hand-offs.
// Movies come from tools/make-fixtures --bench (`cmake --build build --target bench_fixtures`).
// Usage: reel_router_bench [BENCH_FIXTURES_DIR]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ReelRouter.h"
#include "engine/SharedGl.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/IndexStrip.h"

namespace {

using namespace qv;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kSpacingSeconds = 20.0;  // 10 s movies with 10 s gaps between them
constexpr double kIntoReel = 0.5;         // locates land half a second into a reel
constexpr int64_t kTickNs = 5'000'000;
constexpr int kRounds = 5;

double wallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A router on virtual time with `count` reels of one movie, 20 s apart.
class Rig {
public:
    Rig(const std::string& movie, int count) {
        ReelRouter::Environment environment;
        environment.main = &main_;
        environment.scheduler = &scheduler_;
        environment.cardSupersample = 1.0;
        OverlaySources sources;
        sources.amplitude = [](double, int n, double) { return WaveformWindow::uniform(0.5f, n); };
        GlCompositorParams params;
        router = ReelRouter::create(kWidth, kHeight, kWidth, params, sources, environment);
        if (!router) return;
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<VideoOutputPipeline> pipeline;
            router->openForProbe(movie, [&](ReelRouter::PipelineResult result) {
                if (result.ok()) pipeline = result.value();
            });
            clock_.runDue();
            if (!pipeline) {
                router.reset();
                return;
            }
            auto placed = router->commitReel(pipeline, movie, "reel", kSpacingSeconds * i);
            if (!placed.ok()) {
                router.reset();
                return;
            }
            reels.push_back(placed.value());
        }
    }

    void locate(double seconds) {
        router->pause(seconds, ExternalSeek::yes);
        clock_.runDue();
    }
    void advance(int64_t ns) { clock_.advance(ns); }

    // Renders until the card shows frame `index`; the virtual ticks that took, or nothing after
    // two seconds of virtual time.
    std::optional<int> ticksToFrame(uint32_t index) {
        for (int ticks = 0; ticks < 400; ++ticks) {
            if (router->render(card_.data(), kWidth, kHeight, kWidth * 4,
                               uint64_t(clock_.nowNs()), 0, 0.0) &&
                test::readIndexStrip(card_.data(), kWidth, kHeight, kWidth * 4) == index) {
                return ticks;
            }
            clock_.advance(kTickNs);
        }
        return std::nullopt;
    }

    std::shared_ptr<ReelRouter> router;
    std::vector<Reel> reels;

private:
    VirtualClock clock_;
    ManualExecutor main_{clock_};
    ManualScheduler scheduler_{clock_};
    std::vector<uint8_t> card_ = std::vector<uint8_t>(size_t(kWidth) * 4 * kHeight);
};

struct FirstFrame {
    double ms = 0;
    int ticks = 0;
};

enum class Entry { primed, parked, unopened };

// One round on a fresh router: 19 reels, the two last closed by the cap of 16 parked pipelines
// (r17 stays parked).
std::optional<FirstFrame> firstFrame(const std::string& movie, Entry entry) {
    Rig rig(movie, 20);
    if (!rig.router) return std::nullopt;
    const uint32_t index = uint32_t(kIntoReel * 25.0);
    int target = 19;
    if (entry == Entry::parked) target = 17;
    const double start = rig.reels[target].startSeconds;
    if (entry == Entry::primed) {
        rig.locate(start - 0.02);
        rig.advance(200'000'000);  // the primed reel decodes its first frames while parked
    }
    const double before = wallMs();
    rig.locate(start + kIntoReel);
    const auto ticks = rig.ticksToFrame(index);
    const double after = wallMs();
    if (!ticks) return std::nullopt;
    return FirstFrame{after - before, *ticks};
}

FirstFrame median(std::vector<FirstFrame> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const FirstFrame& a, const FirstFrame& b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : QV_BENCH_FIXTURES_DIR;
    const std::string movie = dir + "/bench_h264_1080p.mp4";
    if (!std::filesystem::exists(movie)) {
        std::fprintf(stderr, "%s missing: cmake --build build --target bench_fixtures\n",
                     movie.c_str());
        return 1;
    }
    if (!SharedGl::available()) {
        std::fprintf(stderr, "no EGL display with OpenGL ES 3.0\n");
        return 1;
    }
    std::printf("reel router, H.264 1080p25, %u cores, virtual time (work only)\n",
                std::thread::hardware_concurrency());

    std::printf("\nfirst frame after a locate into a reel (median of %d rounds):\n", kRounds);
    const struct {
        Entry entry;
        const char* label;
    } entries[] = {{Entry::unopened, "unopened"}, {Entry::parked, "parked"},
                   {Entry::primed, "primed"}};
    double unopenedMs = 0;
    for (const auto& e : entries) {
        std::vector<FirstFrame> runs;
        for (int round = 0; round < kRounds; ++round) {
            if (const auto run = firstFrame(movie, e.entry)) runs.push_back(*run);
        }
        if (runs.empty()) {
            std::printf("  %-9s no frame\n", e.label);
            continue;
        }
        const FirstFrame m = median(runs);
        if (e.entry == Entry::unopened) unopenedMs = m.ms;
        std::printf("  %-9s %8.2f ms  %3d ticks of 5 ms  ratio %.3f\n", e.label, m.ms, m.ticks,
                    unopenedMs > 0 ? m.ms / unopenedMs : 0.0);
    }

    std::printf("\nresident memory, 23 reels visited in turn:\n");
    const double baseline = residentMiB();
    Rig rig(movie, 23);
    if (!rig.router) return 1;
    const double placed = residentMiB();
    double peak = placed;
    for (const Reel& reel : rig.reels) {
        rig.locate(reel.startSeconds + 1.0);
        rig.advance(300'000'000);  // the window decodes its lookahead
        rig.ticksToFrame(25);
        peak = std::max(peak, residentMiB());
    }
    const double visited = residentMiB();
    const size_t parked = rig.router->parkedReelIds().size();
    const size_t open = rig.router->openReelIds().size();
    std::printf("  before the router      %8.1f MiB\n", baseline);
    std::printf("  23 reels placed        %8.1f MiB\n", placed);
    std::printf("  peak while visiting    %8.1f MiB\n", peak);
    std::printf("  after the visit        %8.1f MiB  (%zu open, %zu parked, cap 16)\n", visited,
                open, parked);
    // The last window stays open; park it too and see what 16 parked pipelines hold.
    rig.locate(rig.reels.back().startSeconds + 30.0);
    rig.advance(50'000'000);
    std::printf("  all parked (%zu)        %8.1f MiB  (%.1f MiB per parked reel above placing)\n",
                rig.router->parkedReelIds().size(), residentMiB(),
                (residentMiB() - placed) / double(std::max<size_t>(1, rig.router->parkedReelIds().size())));
    return parked <= 16 ? 0 : 1;
}
