// The reel router's neighbourhood on 720p movies, on real threads and real time:
// - first frame: from a locate into a reel to the card's first frame of that reel (read from its
//   index strip), for a reel primed one frame before its start (opened, parked, decoding), a
//   parked one (opened, frames released) and one without a pipeline (opened on demand); median
//   of three rounds, each on a fresh router, as ratios against the unopened reel;
// - memory: resident set while 23 reels are visited one after the other, so that 20 end up
//   outside the window: at most 16 stay parked, with their frames released.
// Large buffers are kept out of the heap (mallopt), so that what the pipelines free shows in
// the resident set.
//
// Movies come from tools/make-fixtures --bench; `cmake --build build --target
// reel_router_bench_run` makes them and runs this. Usage: reel_router_bench [BENCH_FIXTURES_DIR]

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ReelRouter.h"
#include "engine/SharedGl.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "tests/support/IndexStrip.h"

namespace {

using namespace qv;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kSpacingSeconds = 20.0;  // 10 s movies with 10 s gaps between them
constexpr double kIntoReel = 0.5;         // locates land half a second into a reel
constexpr int kRounds = 3;
constexpr double kGiveUpMs = 30000.0;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The bench's thread plays the main thread: posted tasks run when it drains them.
class BenchMainExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override { postAfter(0, std::move(task)); }
    TaskHandle postAfter(int64_t delayNs, std::function<void()> task) override {
        auto [handle, wrapped] = cancellable(std::move(task));
        std::lock_guard lock(mutex_);
        tasks_.push_back({now() + std::max<int64_t>(delayNs, 0), std::move(wrapped)});
        return handle;
    }
    int64_t now() const override { return HostClock::system().nowNs(); }
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs the tasks that are due.
    void drain() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(mutex_);
            const int64_t t = now();
            for (auto it = tasks_.begin(); it != tasks_.end();) {
                if (it->dueNs <= t) {
                    due.push_back(std::move(it->run));
                    it = tasks_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& task : due) task();
    }

private:
    struct Task {
        int64_t dueNs;
        std::function<void()> run;
    };
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::deque<Task> tasks_;
};

// A router with `count` reels of one movie, 20 s apart, on the system's threads.
class Rig {
public:
    Rig(const std::string& movie, int count) {
        ReelRouter::Environment environment;
        environment.main = &main_;
        environment.cardSupersample = 1.0;
        OverlaySources sources;
        sources.amplitude = [](double, int n, double) { return WaveformWindow::uniform(0.5f, n); };
        router = ReelRouter::create(kWidth, kHeight, kWidth, GlCompositorParams{}, sources,
                                    environment);
        if (!router) return;
        for (int i = 0; i < count; ++i) {
            std::optional<ReelRouter::PipelineResult> opened;
            router->openForProbe(movie, [&](ReelRouter::PipelineResult r) { opened = r; });
            while (!opened) wait();
            if (!opened->ok()) {
                std::fprintf(stderr, "%s: %s\n", movie.c_str(), opened->error().message.c_str());
                router.reset();
                return;
            }
            auto placed = router->commitReel(opened->value(), movie, "reel", kSpacingSeconds * i);
            if (!placed.ok()) {
                router.reset();
                return;
            }
            reels.push_back(placed.value());
        }
    }

    // The router's openings post to this rig's main executor: the router goes first.
    ~Rig() { router.reset(); }

    void locate(double seconds) { router->pause(seconds, ExternalSeek::yes); }
    // Lets posted tasks run for a while.
    void runFor(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) wait();
    }
    // Renders until the card shows frame `index`; the milliseconds that took, or nothing after
    // kGiveUpMs.
    std::optional<double> msToFrame(uint32_t index) {
        const auto start = std::chrono::steady_clock::now();
        const auto elapsedMs = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                .count();
        };
        while (elapsedMs() < kGiveUpMs) {
            main_.drain();
            if (router->render(card_.data(), kWidth, kHeight, kWidth * 4,
                               uint64_t(HostClock::system().nowNs()), 0, 0.0) &&
                test::readIndexStrip(card_.data(), kWidth, kHeight, kWidth * 4) == index) {
                return elapsedMs();
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<ReelRouter> router;
    std::vector<Reel> reels;

private:
    void wait() {
        main_.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    BenchMainExecutor main_;
    std::vector<uint8_t> card_ = std::vector<uint8_t>(size_t(kWidth) * 4 * kHeight);
};

enum class Entry { primed, parked, unopened };

// One round on a fresh router with 20 reels: the active first reel and its neighbour open, the
// next 16 parked and the last two closed by the cap.
std::optional<double> firstFrameMs(const std::string& movie, Entry entry) {
    Rig rig(movie, 20);
    if (!rig.router) return std::nullopt;
    const int target = entry == Entry::parked ? 17 : 19;
    const double start = rig.reels[target].startSeconds;
    if (entry == Entry::primed) {
        rig.locate(start - 0.02);
        rig.runFor(std::chrono::milliseconds(1500));  // opened and decoding while parked
    } else {
        rig.runFor(std::chrono::milliseconds(300));
    }
    rig.locate(start + kIntoReel);
    return rig.msToFrame(uint32_t(kIntoReel * 25.0));
}

}  // namespace

int main(int argc, char** argv) {
    // Frame buffers stay out of the heap, so what is freed leaves the resident set.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The decoders open absolute paths only.
    const std::string movie =
        std::filesystem::absolute(argc > 1 ? argv[1] : QV_BENCH_FIXTURES_DIR) /
        "bench_h264_720p.mp4";
    if (!std::filesystem::exists(movie)) {
        std::fprintf(stderr, "%s missing: cmake --build build --target bench_fixtures\n",
                     movie.c_str());
        return 1;
    }
    if (!SharedGl::available()) {
        std::fprintf(stderr, "no EGL display with OpenGL ES 3.0\n");
        return 1;
    }
    std::printf("reel router, H.264 720p25, %u cores\n", std::thread::hardware_concurrency());
    const double baseline = residentMiB();

    std::printf("\nfirst card frame after a locate into a reel (median of %d rounds):\n", kRounds);
    const struct {
        Entry entry;
        const char* label;
    } entries[] = {{Entry::unopened, "unopened"}, {Entry::parked, "parked"},
                   {Entry::primed, "primed"}};
    double unopenedMs = 0;
    for (const auto& e : entries) {
        std::vector<double> runs;
        for (int round = 0; round < kRounds; ++round) {
            if (const auto ms = firstFrameMs(movie, e.entry)) runs.push_back(*ms);
        }
        if (runs.empty()) {
            std::printf("  %-9s no frame\n", e.label);
            continue;
        }
        std::sort(runs.begin(), runs.end());
        const double median = runs[runs.size() / 2];
        if (e.entry == Entry::unopened) unopenedMs = median;
        std::printf("  %-9s median %8.2f ms  worst %8.2f ms  ratio to unopened %.3f\n", e.label,
                    median, runs.back(), unopenedMs > 0 ? median / unopenedMs : 0.0);
    }
    std::fflush(stdout);

    std::printf("\nresident memory, 23 reels visited in turn:\n");
    Rig rig(movie, 23);
    if (!rig.router) return 1;
    rig.runFor(std::chrono::milliseconds(500));
    const double placed = residentMiB();
    double peak = placed;
    for (const Reel& reel : rig.reels) {
        rig.locate(reel.startSeconds + 1.0);
        rig.msToFrame(25);
        rig.runFor(std::chrono::milliseconds(300));  // the window decodes its lookahead
        peak = std::max(peak, residentMiB());
    }
    const double visited = residentMiB();
    const size_t parkedAfterVisit = rig.router->parkedReelIds().size();
    std::printf("  at start                %8.1f MiB\n", baseline);
    std::printf("  23 reels placed         %8.1f MiB\n", placed);
    std::printf("  peak while visiting     %8.1f MiB\n", peak);
    std::printf("  after the visit         %8.1f MiB  (%zu open, %zu parked, cap 16)\n", visited,
                rig.router->openReelIds().size(), parkedAfterVisit);
    // Past the last reel: its window parks too.
    rig.locate(rig.reels.back().startSeconds + 30.0);
    rig.runFor(std::chrono::milliseconds(500));
    const size_t parked = rig.router->parkedReelIds().size();
    std::printf("  all parked              %8.1f MiB  (%zu parked; %.1f MiB each above placing)\n",
                residentMiB(), parked, (residentMiB() - placed) / double(std::max<size_t>(1, parked)));
    return parked <= 16 && parkedAfterVisit <= 16 ? 0 : 1;
}
