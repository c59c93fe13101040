// Decode-to-BGRA throughput of FFmpegDecoder against a plain libavcodec + swscale loop over the
// same file with the same threads, in the same run, and the decoder's seek latency.
// The movies (1080p and 720p H.264 and ProRes, 250 frames each) come from
// tools/make-fixtures --bench, which this program runs first (it keeps files already made).

#include "engine/FFmpegDecoder.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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
    {"H.264 1080p", "bench_h264_1080p.mp4"},
    {"H.264 720p", "bench_h264_720p.mp4"},
    {"ProRes 1080p", "bench_prores_1080p.mov"},
    {"ProRes 720p", "bench_prores_720p.mov"},
};

constexpr int kSeekTargets = 50;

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The reference: libavcodec and swscale, nothing else, one reused output picture.
Run plainLoop(const std::string& path, int threadCount, int threadType) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return {};
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    context->thread_count = threadCount;
    context->thread_type = threadType;
    avcodec_open2(context, codec, nullptr);
    const int width = context->width;
    const int height = context->height;
    const int stride = (width * 4 + 63) / 64 * 64;
    std::vector<uint8_t> picture(size_t(stride) * height + 64);
    uint8_t* destination[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {stride, 0, 0, 0};
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    int frames = 0;
    const int64_t start = HostClock::system().nowNs();
    const double startCpu = processCpuSeconds();
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (scaler == nullptr) {
                scaler = sws_getContext(width, height, AVPixelFormat(frame->format), width, height,
                                        AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            }
            sws_scale(scaler, frame->data, frame->linesize, 0, height, destination,
                      destinationStride);
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    const Run run = runOf(frames, start, startCpu);

    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return run;
}

Run decoderRun(const std::string& path, const InMemorySettings& settings) {
    auto opened = FFmpegDecoder::open(path, settings);
    if (!opened) return {};
    FFmpegDecoder& decoder = *opened.value();
    int frames = 0;
    const int64_t start = HostClock::system().nowNs();
    const double startCpu = processCpuSeconds();
    while (decoder.nextFrame()) ++frames;
    return runOf(frames, start, startCpu);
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

int main() {
    const std::filesystem::path folder = QV_BENCH_FIXTURES_DIR;
    const std::string generate =
        std::string("'" QV_SOURCE_DIR "/tools/make-fixtures' --bench '") + folder.string() + "'";
    if (std::system(generate.c_str()) != 0) {
        std::printf("could not make the benchmark movies in %s\n", folder.c_str());
        return 1;
    }
    std::printf("cores: %u\n", std::thread::hardware_concurrency());

    struct Threads {
        int count;
        int type;
        const char* label;
    };
    // The settings' default (FFmpeg's count, slice threading) and frame threading.
    constexpr Threads kThreads[] = {{0, 2, "threads auto, slice"}, {0, 1, "threads auto, frame"}};

    for (const Movie& movie : kMovies) {
        const std::string path = (folder / movie.fileName).string();
        std::printf("%s\n", movie.label);
        for (const Threads& threads : kThreads) {
            InMemorySettings settings;
            settings.set(qv::kDecoderThreadCountKey, int64_t{threads.count});
            settings.set(qv::kDecoderThreadTypeKey, int64_t{threads.type});
            // Alternate the two, so both see the same machine state; medians of five runs.
            std::vector<double> plainFps, oursFps, plainCpu, oursCpu;
            for (int round = 0; round < 5; ++round) {
                const Run plain = plainLoop(path, threads.count, threads.type);
                const Run ours = decoderRun(path, settings);
                plainFps.push_back(plain.fps);
                plainCpu.push_back(plain.cpuMsPerFrame);
                oursFps.push_back(ours.fps);
                oursCpu.push_back(ours.cpuMsPerFrame);
            }
            const double plain = median(plainFps);
            const double ours = median(oursFps);
            std::printf(
                "  %s: FFmpegDecoder %.1f fps, plain loop %.1f fps, ratio %.3f | CPU per "
                "frame %.2f ms against %.2f ms, ratio %.3f\n",
                threads.label, ours, plain, plain > 0 ? ours / plain : 0.0, median(oursCpu),
                median(plainCpu), median(oursCpu) > 0 ? median(plainCpu) / median(oursCpu) : 0.0);
        }
        InMemorySettings settings;
        seekLatency(path, settings);
    }
    return 0;
}
