// The reel router's neighbourhood on 720p movies, on real threads and real time:
// - first frame: from a locate into a reel to the card's first frame of that reel (read from its
//   index strip), for a reel primed one frame before its start (opened, parked, decoding), a
//   parked one (opened, frames released) and one without a pipeline (opened on demand); median
//   of three rounds, each on a fresh router, against the reference taken in turns with them: a
//   bare libav seek to the key frame, decoding forward to the same frame and its conversion to
//   BGRA, with the file already open (for primed and parked reels) or opened first (unopened);
//   the goal is the reference plus one frame period; beside it, the median round broken down by
//   the engine's frame trace (pump woken, seek done, the frame decoded, converted, in the ring,
//   composed, shown), in milliseconds after the locate was asked for;
// - memory: resident set while 23 reels are visited one after the other, so that 20 end up
//   outside the window: at most 16 stay parked, with their frames released;
// - memory and threads with 1, 16 and 64 placed reels, against the process before any reel.
// Each memory case runs in a fresh process of this program: freed heap of an earlier case stays
// with the process and would be counted against (or reused by) the next.
// The process's heap is set up as the application's (engine/base/ProcessHeap).
//
// Movies come from tools/make-fixtures --bench; `cmake --build build --target
// reel_router_bench_run` makes them and runs this. Usage: reel_router_bench [BENCH_FIXTURES_DIR]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cmath>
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
#include "engine/base/FrameTrace.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/ProcessHeap.h"
#include "engine/base/Scheduler.h"
#include "tests/support/IndexStrip.h"
#include "BenchSupport.h"

extern char** environ;

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace qv;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kSpacingSeconds = 20.0;  // 10 s movies with 10 s gaps between them
constexpr double kIntoReel = 0.5;         // locates land half a second into a reel
constexpr int kRounds = 3;
constexpr double kGiveUpMs = 30000.0;

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// The reference of a locate: libav alone seeks to the key frame at or before `seconds`, decodes
// forward to the frame shown then and converts it to BGRA, with the codec's fastest threading.
// Milliseconds from the start (the file's opening included when `withOpen`), or nothing.
class BareLocate {
public:
    explicit BareLocate(std::string path) : path_(std::move(path)) {}
    ~BareLocate() { close(); }

    std::optional<double> ms(double seconds, bool withOpen) {
        if (withOpen) close();
        const int64_t start = HostClock::system().nowNs();
        if (!format_ && !open()) return std::nullopt;
        AVStream* stream = format_->streams[stream_];
        const int64_t target = av_rescale_q(int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q,
                                            stream->time_base);
        if (av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
        avcodec_flush_buffers(codec_);
        bool shown = false;
        bool ended = false;
        while (!shown) {
            const int received = avcodec_receive_frame(codec_, frame_);
            if (received == 0) {
                const int64_t pts = frame_->best_effort_timestamp;
                const int64_t duration = frame_->pkt_duration > 0 ? frame_->pkt_duration : 0;
                if (pts == AV_NOPTS_VALUE || pts + duration > target) {
                    if (!scaler_) {
                        scaler_ = sws_getContext(frame_->width, frame_->height,
                                                 AVPixelFormat(frame_->format), frame_->width,
                                                 frame_->height, AV_PIX_FMT_BGRA, SWS_POINT,
                                                 nullptr, nullptr, nullptr);
                    }
                    uint8_t* planes[4] = {picture_.data(), nullptr, nullptr, nullptr};
                    const int strides[4] = {frame_->width * 4, 0, 0, 0};
                    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes,
                              strides);
                    shown = true;
                }
                av_frame_unref(frame_);
                continue;
            }
            if (received != AVERROR(EAGAIN) || ended) break;
            if (av_read_frame(format_, packet_) < 0) {
                avcodec_send_packet(codec_, nullptr);
                ended = true;
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
        if (!shown) return std::nullopt;
        return double(HostClock::system().nowNs() - start) / 1e6;
    }

private:
    bool open() {
        if (avformat_open_input(&format_, path_.c_str(), nullptr, nullptr) < 0) return false;
        avformat_find_stream_info(format_, nullptr);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || codec == nullptr) return false;
        codec_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
        codec_->thread_count = 0;
        codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        picture_.resize(size_t(codec_->width) * 4 * size_t(codec_->height));
        return true;
    }
    void close() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    std::vector<uint8_t> picture_;
};

// The engine's frame-trace stamps, each with its time and thread, while a round runs.
class StampLog {
public:
    struct Stamp {
        FrameStage stage;
        double seconds;
        int64_t hostNs;
        std::thread::id thread;
    };

    StampLog() {
        clear();
        frameTrace::install(&StampLog::record);
    }
    ~StampLog() { frameTrace::install(nullptr); }
    StampLog(const StampLog&) = delete;
    StampLog& operator=(const StampLog&) = delete;

    static std::vector<Stamp> taken() {
        std::lock_guard lock(mutex_);
        return stamps_;
    }

private:
    static void clear() {
        std::lock_guard lock(mutex_);
        stamps_.clear();
    }
    static void record(FrameStage stage, double seconds, uint64_t /*forHostNs*/) {
        const Stamp stamp{stage, seconds, HostClock::system().nowNs(), std::this_thread::get_id()};
        std::lock_guard lock(mutex_);
        stamps_.push_back(stamp);
    }

    static inline std::mutex mutex_;
    static inline std::vector<Stamp> stamps_;
};

// One locate broken down: milliseconds from the request to each stage of the frame shown.
// A stage that came before the request (a primed reel's frame) is negative; nothing when the
// stage did not happen for that frame (no seek was needed).
struct Breakdown {
    std::optional<double> returned;   // the locate call returned
    std::optional<double> woken;      // first pump tick of the reel at the new playhead
    std::optional<double> sought;     // that pump's seek returned
    std::optional<double> decoded;    // the frame left the codec
    std::optional<double> converted;  // the frame was in BGRA
    std::optional<double> queued;     // the frame was in the pump's ring
    std::optional<double> composed;   // the card frame with it was composed
    double shown = 0;                 // the card frame was read back with its index

    // Stages from the stamps of a round: the reel's pump is the one whose tick first saw the
    // playhead `playhead` after the request; `frameSeconds` is the media time of the frame shown.
    static Breakdown from(const std::vector<StampLog::Stamp>& stamps, int64_t requestNs,
                          int64_t returnedNs, int64_t shownNs, double playhead,
                          double frameSeconds) {
        constexpr double kSame = 1e-3;
        const auto ms = [&](int64_t ns) { return double(ns - requestNs) / 1e6; };
        Breakdown b;
        b.returned = ms(returnedNs);
        b.shown = ms(shownNs);
        const StampLog::Stamp* tick = nullptr;
        for (const auto& s : stamps) {
            if (s.stage == FrameStage::pumpTick && s.hostNs >= requestNs &&
                std::abs(s.seconds - playhead) < kSame) {
                tick = &s;
                break;
            }
        }
        if (!tick) return b;
        b.woken = ms(tick->hostNs);
        const auto onPump = [&](FrameStage stage, bool first, bool ofFrame) {
            std::optional<double> found;
            for (const auto& s : stamps) {
                if (s.stage != stage || s.thread != tick->thread || s.hostNs > shownNs) continue;
                if (ofFrame && std::abs(s.seconds - frameSeconds) >= kSame) continue;
                if (first && s.hostNs < requestNs) continue;
                found = ms(s.hostNs);
                if (first) break;
            }
            return found;
        };
        b.sought = onPump(FrameStage::seekDone, true, false);
        b.decoded = onPump(FrameStage::decoded, false, true);
        b.converted = onPump(FrameStage::converted, false, true);
        b.queued = onPump(FrameStage::queued, false, true);
        for (const auto& s : stamps) {
            if (s.stage == FrameStage::composed && s.hostNs >= requestNs && s.hostNs <= shownNs &&
                std::abs(s.seconds - frameSeconds) < kSame) {
                b.composed = ms(s.hostNs);
                break;
            }
        }
        return b;
    }

    std::string text() const {
        std::string line;
        const auto add = [&](const char* label, std::optional<double> value) {
            char part[48];
            if (value) {
                std::snprintf(part, sizeof part, "%s %.1f", label, *value);
            } else {
                std::snprintf(part, sizeof part, "%s -", label);
            }
            if (!line.empty()) line += " | ";
            line += part;
        };
        add("locate returned", returned);
        add("pump woken", woken);
        add("seek done", sought);
        add("decoded", decoded);
        add("converted", converted);
        add("in ring", queued);
        add("composed", composed);
        add("shown", shown);
        return line;
    }
};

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
        // A card renders from its start: the compositor's first draw, several times slower
        // than the next ones, is no part of a locate.
        router->render(card_.data(), kWidth, kHeight, kWidth * 4,
                       uint64_t(HostClock::system().nowNs()), 0, 0.0);
    }

    // The router's openings post to this rig's main executor: the router goes first.
    ~Rig() { router.reset(); }

    void locate(double seconds) { router->pause(seconds, ExternalSeek::yes); }
    // Host time of the last render that showed the awaited frame.
    int64_t shownNs() const { return shownNs_; }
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
                shownNs_ = HostClock::system().nowNs();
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
    int64_t shownNs_ = 0;
    std::vector<uint8_t> card_ = std::vector<uint8_t>(size_t(kWidth) * 4 * kHeight);
};

enum class Entry { primed, parked, unopened };

// One round on a fresh router with 20 reels: the active first reel and its neighbour open, the
// next 16 parked and the last two closed by the cap.
struct FirstFrame {
    double ms = 0;
    Breakdown breakdown;
};

std::optional<FirstFrame> firstFrame(const std::string& movie, Entry entry) {
    StampLog stamps;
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
    const uint32_t index = uint32_t(kIntoReel * 25.0);
    const int64_t requestNs = HostClock::system().nowNs();
    rig.locate(start + kIntoReel);
    const int64_t returnedNs = HostClock::system().nowNs();
    if (!rig.msToFrame(index)) return std::nullopt;
    // Counted from the request, not from the call's return: parking the reels that the locate
    // leaves happens in the call and is part of its cost.
    const Breakdown breakdown = Breakdown::from(StampLog::taken(), requestNs, returnedNs,
                                                rig.shownNs(), kIntoReel, double(index) / 25.0);
    return FirstFrame{breakdown.shown, breakdown};
}

}  // namespace

// Memory with `count` placed reels, in a process that has held no reel before: the heap of an
// earlier rig (kept by the allocator for reuse) would hide what these reels take.
int placedMemory(const std::string& movie, int count) {
    const double before = residentMiB();
    const int threadsBefore = threadCount();
    Rig placed(movie, count);
    if (!placed.router) return 1;
    placed.locate(placed.reels.front().startSeconds + 1.0);
    placed.msToFrame(25);
    placed.runFor(std::chrono::milliseconds(1500));  // neighbours primed, the rest parked
    std::printf("  %2d placed: %8.1f MiB, %4d threads (%zu open, %zu parked) | process before "
                "any reel %.1f MiB, %d threads\n",
                count, residentMiB(), threadCount(), placed.router->openReelIds().size(),
                placed.router->parkedReelIds().size(), before, threadsBefore);
    return 0;
}

// 23 reels visited in turn, in a process that has held no reel before.
int visitMemory(const std::string& movie) {
    const double baseline = residentMiB();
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
    const double allParked = residentMiB();
    // Against the process before any reel: "placed" already holds the primed neighbours' decoded
    // frames, which parking releases, so a difference from it can come out negative.
    std::printf("  all parked              %8.1f MiB  (%zu parked; %.1f MiB each above the process "
                "before any reel), %d threads\n",
                allParked, parked, (allParked - baseline) / double(std::max<size_t>(1, parked)),
                threadCount());
    return parked <= 16 && parkedAfterVisit <= 16 ? 0 : 1;
}

// Runs this program again with `arguments` and waits for it; its exit status.
int runFresh(const std::vector<std::string>& arguments) {
    std::fflush(stdout);
    std::vector<std::string> args = {"/proc/self/exe"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        return 1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
    processHeap::configure();
    // The decoders open absolute paths only.
    // Usage: reel_router_bench [BENCH_FIXTURES_DIR]; the memory cases run this program again
    // with --placed N or --visit after the folder, each in a process of its own.
    const std::string folder = std::filesystem::absolute(argc > 1 ? argv[1] : QV_BENCH_FIXTURES_DIR);
    const std::string movie = std::filesystem::path(folder) / "bench_h264_720p.mp4";
    if (!std::filesystem::exists(movie)) {
        std::fprintf(stderr, "%s missing: cmake --build build --target bench_fixtures\n",
                     movie.c_str());
        return 1;
    }
    if (!SharedGl::available()) {
        std::fprintf(stderr, "no EGL display with OpenGL ES 3.0\n");
        return 1;
    }
    if (argc > 3 && std::string(argv[2]) == "--placed") {
        return placedMemory(movie, std::atoi(argv[3]));
    }
    if (argc > 2 && std::string(argv[2]) == "--visit") return visitMemory(movie);
    std::printf("reel router, H.264 720p25, %u cores, %s\n", std::thread::hardware_concurrency(),
                bench::loadAverageText().c_str());
    constexpr double kFramePeriodMs = 40.0;

    std::printf("\nfirst card frame after a locate into a reel (median of %d rounds), against a "
                "bare seek + decode to the frame + conversion taken in turns:\n",
                kRounds);
    BareLocate bare(movie);
    const struct {
        Entry entry;
        const char* label;
    } entries[] = {{Entry::unopened, "unopened"}, {Entry::parked, "parked"},
                   {Entry::primed, "primed"}};
    for (const auto& e : entries) {
        std::vector<double> runs;
        std::vector<Breakdown> breakdowns;
        std::vector<double> references;
        const bool withOpen = e.entry == Entry::unopened;
        // The same frame as the router's locate: half a second into the reel's movie.
        for (int round = 0; round < kRounds; ++round) {
            if (const auto ms = bare.ms(kIntoReel, withOpen)) references.push_back(*ms);
            if (const auto frame = firstFrame(movie, e.entry)) {
                runs.push_back(frame->ms);
                breakdowns.push_back(frame->breakdown);
            }
        }
        if (runs.empty() || references.empty()) {
            std::printf("  %-9s no frame\n", e.label);
            continue;
        }
        const double median = bench::median(runs);
        const double reference = bench::median(references);
        std::printf("  %-9s median %8.2f ms  worst %8.2f ms | reference%s %7.2f ms | ratio %.2f | "
                    "goal <= reference + %.0f ms: %s\n",
                    e.label, median, *std::max_element(runs.begin(), runs.end()),
                    withOpen ? " with open" : "", reference, median / reference, kFramePeriodMs,
                    median <= reference + kFramePeriodMs ? "met" : "missed");
        const size_t medianRound =
            size_t(std::find(runs.begin(), runs.end(), median) - runs.begin());
        std::printf("            median round, ms after the locate: %s\n",
                    breakdowns[medianRound].text().c_str());
    }
    std::fflush(stdout);

    std::printf("\nmemory and threads by placed reels, each count in a fresh process:\n");
    int status = 0;
    for (int count : {1, 16, 64}) status |= runFresh({folder, "--placed", std::to_string(count)});

    std::printf("\nresident memory, 23 reels visited in turn, in a fresh process:\n");
    status |= runFresh({folder, "--visit"});
    std::printf("%s\n", bench::loadAverageText().c_str());
    return status;
}
