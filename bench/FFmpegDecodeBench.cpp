// Decode-to-BGRA throughput of the decoder DecoderFactory picks (the production path) and of
// FFmpegDecoder, both with their default settings, against a plain libavcodec + swscale loop over
// the same file with the best threading (the fastest of frame and slice threading for the codec,
// each with the conversion on one thread and on swscale's threads, measured in the same round),
// taken in turns, the ratio being the median of each round's ratio to that round's fastest bare
// loop; the CPU time a frame of each; and FFmpegDecoder's seek latency.
// The movies (H.264 and ProRes at 720p and 1080p, long-GOP H.264 and ProRes 422 HQ at 1080p and
// 2160p) come from tools/make-fixtures --bench, which this program runs first (it keeps files
// already made) unless it is given their folder. Each run decodes the first kFramesPerRun
// frames. Usage: ffmpeg_decode_bench [BENCH_FIXTURES_DIR]

#include "BenchSupport.h"
#include "engine/DecoderFactory.h"
#include "engine/FFmpegDecoder.h"
#include "engine/VideoDecoder.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::FFmpegDecoder;
using qv::HostClock;
using qv::InMemorySettings;
using qv::kNsPerSecond;

struct Movie {
    const char* label;
    const char* fileName;
};

constexpr Movie kMovies[] = {
    {"H.264 720p", "bench_h264_720p.mp4"},
    {"H.264 1080p", "bench_h264_1080p.mp4"},
    {"H.264 long GOP 1080p", "bench_h264_long_1080p.mp4"},
    {"H.264 long GOP 2160p", "bench_h264_long_2160p.mp4"},
    {"ProRes Proxy 720p", "bench_prores_720p.mov"},
    {"ProRes Proxy 1080p", "bench_prores_1080p.mov"},
    {"ProRes 422 HQ 1080p", "bench_prores_hq_1080p.mov"},
    {"ProRes 422 HQ 2160p", "bench_prores_hq_2160p.mov"},
};

constexpr int kFramesPerRun = 150;
constexpr int kRounds = 3;

constexpr int kSeekTargets = 20;

double secondsSince(int64_t startNs) {
    return double(HostClock::system().nowNs() - startNs) / kNsPerSecond;
}

// Wall time and the CPU time of all the process's threads: on a loaded machine the CPU time per
// frame still compares the work done.
struct Run {
    double fps = 0;
    double cpuMsPerFrame = 0;
};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / kNsPerSecond;
}

Run runOf(int frames, int64_t startNs, double startCpu) {
    if (frames == 0) return {};
    return Run{frames / secondsSince(startNs), (processCpuSeconds() - startCpu) * 1000 / frames};
}

// The reference: libavcodec and swscale, nothing else, one reused output picture. The conversion
// runs on `conversionThreads` of swscale's (0: one per core).
Run plainLoop(const std::string& path, int threadType, int conversionThreads) {
    if (!std::filesystem::exists(path)) return {};
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return {};
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    context->thread_count = 0;
    context->thread_type = threadType;
    avcodec_open2(context, codec, nullptr);
    const int width = context->width;
    const int height = context->height;
    const int stride = (width * 4 + 63) / 64 * 64;
    std::vector<uint8_t> picture(size_t(stride) * height + 64);
    AVFrame* output = av_frame_alloc();
    output->format = AV_PIX_FMT_BGRA;
    output->width = width;
    output->height = height;
    output->data[0] = picture.data();
    output->linesize[0] = stride;
    output->buf[0] = av_buffer_create(
        picture.data(), picture.size(), [](void*, uint8_t*) {}, nullptr, 0);
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    int frames = 0;
    bool failed = false;
    const int64_t start = HostClock::system().nowNs();
    const double startCpu = processCpuSeconds();
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (scaler == nullptr) {
                scaler = sws_alloc_context();
                av_opt_set_int(scaler, "srcw", width, 0);
                av_opt_set_int(scaler, "srch", height, 0);
                av_opt_set_int(scaler, "src_format", frame->format, 0);
                av_opt_set_int(scaler, "dstw", width, 0);
                av_opt_set_int(scaler, "dsth", height, 0);
                av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_BGRA, 0);
                av_opt_set_int(scaler, "sws_flags", SWS_POINT, 0);
                av_opt_set_int(scaler, "threads", conversionThreads, 0);
                if (sws_init_context(scaler, nullptr, nullptr) < 0) failed = true;
            }
            if (failed || sws_scale_frame(scaler, output, frame) < 0) {
                failed = true;
                return;
            }
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (!failed && frames < kFramesPerRun && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    if (frames < kFramesPerRun) {
        avcodec_send_packet(context, nullptr);
        drain();
    }
    const Run run = failed ? Run{} : runOf(frames, start, startCpu);

    av_frame_free(&output);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return run;
}

// The decoder's first kFramesPerRun frames from the start of the movie.
Run decoderRun(qv::Result<std::shared_ptr<qv::FrameDecoding>> opened) {
    if (!opened) return {};
    qv::FrameDecoding& decoder = *opened.value();
    if (!decoder.seek(qv::MediaTime::zero())) return {};
    int frames = 0;
    const int64_t start = HostClock::system().nowNs();
    const double startCpu = processCpuSeconds();
    while (frames < kFramesPerRun && decoder.nextFrame()) ++frames;
    return runOf(frames, start, startCpu);
}

// Which decoder DecoderFactory took, and for the platform decoder which path it reads on.
std::string decoderPath(const qv::FrameDecoding& decoder) {
    const auto* platform = dynamic_cast<const qv::VideoDecoder*>(&decoder);
    if (platform == nullptr) return "FFmpegDecoder";
    return platform->readPath() == qv::VideoDecoder::ReadPath::cursor ? "platform, cursor"
                                                                      : "platform, reader";
}

void seekLatency(const std::string& path, const InMemorySettings& settings) {
    auto opened = FFmpegDecoder::open(path, settings);
    if (!opened) return;
    FFmpegDecoder& decoder = *opened.value();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> target(0, decoder.info().durationSeconds);
    std::vector<double> latenciesMs;
    for (int i = 0; i < kSeekTargets; ++i) {
        const int64_t start = HostClock::system().nowNs();
        if (!decoder.seek(qv::MediaTime::fromSeconds(target(random), 600))) continue;
        if (!decoder.nextFrame()) continue;
        latenciesMs.push_back(secondsSince(start) * 1000);
    }
    if (latenciesMs.empty()) return;
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::printf("    seek to first frame over %zu targets: median %.2f ms, worst %.2f ms\n",
                latenciesMs.size(), latenciesMs[latenciesMs.size() / 2], latenciesMs.back());
}

}  // namespace

int main(int argc, char** argv) {
    // A folder given on the command line is read as it is; the default one is made first.
    // The decoders open absolute paths only.
    const std::filesystem::path folder =
        std::filesystem::absolute(argc > 1 ? argv[1] : QV_BENCH_FIXTURES_DIR);
    const std::string generate =
        std::string("'" QV_SOURCE_DIR "/tools/make-fixtures' --bench '") + folder.string() + "'";
    if (argc == 1 && std::system(generate.c_str()) != 0) {
        std::printf("could not make the benchmark movies in %s\n", folder.c_str());
        return 1;
    }
    std::printf("cores: %u, %d frames per run, medians of %d rounds in turns, %s\n",
                std::thread::hardware_concurrency(), kFramesPerRun, kRounds,
                qv::bench::loadAverageText().c_str());

    InMemorySettings defaults;  // no thread setting: each decoder's default
    for (const Movie& movie : kMovies) {
        const std::string path = (folder / movie.fileName).string();
        std::vector<double> frameFps, sliceFps, frameWideFps, sliceWideFps, productionFps,
            ffmpegFps, productionRatios, ffmpegRatios, bestCpu, productionCpu;
        std::string productionPath = "none";
        for (int round = 0; round < kRounds; ++round) {
            const Run bare[] = {plainLoop(path, FF_THREAD_FRAME, 1),
                                plainLoop(path, FF_THREAD_SLICE, 1),
                                plainLoop(path, FF_THREAD_FRAME, 0),
                                plainLoop(path, FF_THREAD_SLICE, 0)};
            frameFps.push_back(bare[0].fps);
            sliceFps.push_back(bare[1].fps);
            frameWideFps.push_back(bare[2].fps);
            sliceWideFps.push_back(bare[3].fps);
            auto opened = qv::DecoderFactory::open(path, defaults);
            if (opened) productionPath = decoderPath(*opened.value());
            const Run production = decoderRun(std::move(opened));
            auto ffmpeg = FFmpegDecoder::open(path, defaults);
            const Run reference = decoderRun(
                ffmpeg ? qv::Result<std::shared_ptr<qv::FrameDecoding>>(ffmpeg.value())
                       : qv::Result<std::shared_ptr<qv::FrameDecoding>>(ffmpeg.error()));
            productionFps.push_back(production.fps);
            ffmpegFps.push_back(reference.fps);
            // Against the fastest bare loop of the same round: the rounds run in turns, so a
            // change of the machine's load touches both sides of each ratio alike, and the
            // best of four noisy medians taken apart no longer favours the bare loop.
            const Run& best = *std::max_element(
                std::begin(bare), std::end(bare),
                [](const Run& a, const Run& b) { return a.fps < b.fps; });
            if (!(best.fps > 0)) continue;
            productionRatios.push_back(production.fps / best.fps);
            ffmpegRatios.push_back(reference.fps / best.fps);
            bestCpu.push_back(best.cpuMsPerFrame);
            productionCpu.push_back(production.cpuMsPerFrame);
        }
        if (productionRatios.empty()) {
            std::printf("%-22s missing or unreadable (%s)\n", movie.label, path.c_str());
            continue;
        }
        const double ratio = qv::bench::median(productionRatios);
        std::printf(
            "%-22s bare loop, conversion on one thread / on swscale's: frame threads "
            "%6.1f / %6.1f fps, slice threads %6.1f / %6.1f fps | production (%s) %6.1f fps, "
            "ratio %.2f (goal >= 0.90: %s), CPU %.1f ms a frame (best bare loop %.1f) | "
            "FFmpegDecoder %6.1f fps, ratio %.2f\n",
            movie.label, qv::bench::median(frameFps), qv::bench::median(frameWideFps),
            qv::bench::median(sliceFps), qv::bench::median(sliceWideFps), productionPath.c_str(),
            qv::bench::median(productionFps), ratio, ratio >= 0.9 ? "met" : "missed",
            qv::bench::median(productionCpu), qv::bench::median(bestCpu),
            qv::bench::median(ffmpegFps), qv::bench::median(ffmpegRatios));
        seekLatency(path, defaults);
        std::fflush(stdout);
    }
    std::printf("%s\n", qv::bench::loadAverageText().c_str());
    return 0;
}
