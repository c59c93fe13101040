// End-to-end card render of the output pipeline on the 1080p25 benchmark movie: the movie plays
// on the pipeline's clock with its decode pump running, and the card's frame is rendered every
// 40 ms (compose with the waveform band, playhead and timecode box, read-back, copy into a
// card-sized buffer). Render times, median and worst, against the card's frame period; the
// reference in the same run is a plain copy of one 1080p frame into the card buffer.
//
// Then frame-request regularity: the preview requests frames at the display's 60 Hz for a few
// seconds and the pipeline's own waveform-advance statistics ("AVANCE-WAVEFORM" lines of the
// engine log) are printed. At 25 Hz the card's 40 ms intervals fall outside the statistics
// (40 ms or more are not counted), so the preview's pace is the one measured.
//
// Movies come from tools/make-fixtures --bench, which this program runs first.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/CardFrameCopy.h"
#include "engine/GlCompositor.h"
#include "engine/ScrubDiagLog.h"
#include "engine/SharedGl.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"

namespace {

using qv::HostClock;
using qv::kNsPerMs;
using qv::VideoOutputPipeline;

constexpr int kCardWidth = 1920;
constexpr int kCardHeight = 1080;
constexpr int kCardRowBytes = kCardWidth * 4;
constexpr int64_t kCardPeriodNs = 40 * kNsPerMs;  // 1080p25
constexpr int64_t kPreviewPeriodNs = 16'666'667;  // 60 Hz display

int64_t now() { return HostClock::system().nowNs(); }

void sleepUntil(int64_t hostNs) {
    const int64_t wait = hostNs - now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

struct Figures {
    double medianMs = 0;
    double p90Ms = 0;
    double worstMs = 0;
    int overPeriod = 0;
};

Figures figuresOf(std::vector<double> ms, double periodMs) {
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.medianMs = ms[ms.size() / 2];
    f.p90Ms = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    f.worstMs = ms.back();
    f.overPeriod = int(std::count_if(ms.begin(), ms.end(), [&](double d) { return d > periodMs; }));
    return f;
}

qv::GlCompositorParams cardParams() {
    qv::GlCompositorParams params(0.5f, 0.12f, {0.2f, 0.8f, 1.0f, 1.0f}, {1, 0.2f, 0.2f, 1}, 0.0f,
                                  0.8f, 0.04f, 0.6f, 0.5f, true, std::nullopt);
    params.timecode = qv::GlCompositorParams::TimecodeSpec{"", 0.5f, 0.9f, 0.06f, 0.6f};
    return params;
}

qv::OverlaySources sources() {
    qv::OverlaySources s;
    s.amplitude = [](double seconds, int count, double span) {
        qv::WaveformWindow window = qv::WaveformWindow::uniform(0.0f, count);
        for (int i = 0; i < count; ++i) {
            window.values[size_t(i)] =
                0.5f + 0.4f * float(std::sin((seconds + i * span / count) * 9.0));
        }
        return window;
    };
    s.timecodeText = [](double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "00:00:%02d:%02d", int(seconds) % 60,
                      int(seconds * 25) % 25);
        return std::string(text);
    };
    return s;
}

// The reference: one 1080p frame copied row by row into the card buffer.
Figures copyReference(std::vector<uint8_t>& card) {
    const qv::PixelBuffer frame = qv::PixelBuffer::create(kCardWidth, kCardHeight);
    std::memset(frame.data(), 0x40, frame.byteCount());
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        const int64_t t0 = now();
        qv::copyFrameToBuffer(frame, card.data(), kCardWidth, kCardHeight, kCardRowBytes);
        ms.push_back(double(now() - t0) / 1e6);
    }
    return figuresOf(ms, 40.0);
}

}  // namespace

int main() {
    char home[] = "/tmp/qvbench.XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("XDG_STATE_HOME", home, 1);
    auto settings = std::make_shared<qv::InMemorySettings>();
    qv::EngineSettings::install(settings);

    const std::filesystem::path folder = QV_BENCH_FIXTURES_DIR;
    const std::string generate =
        std::string("'" QV_SOURCE_DIR "/tools/make-fixtures' --bench '") + folder.string() + "'";
    if (std::system(generate.c_str()) != 0) {
        std::printf("could not make the benchmark movies in %s\n", folder.c_str());
        return 1;
    }
    if (!qv::SharedGl::available()) {
        std::printf("no EGL display with OpenGL ES 3.0\n");
        return 1;
    }

    VideoOutputPipeline::Setup setup;
    setup.cardMaxLongEdge = kCardWidth;
    setup.params = cardParams();
    setup.sources = sources();
    auto opened = VideoOutputPipeline::open((folder / "bench_h264_1080p.mp4").string(), setup);
    if (!opened.ok()) {
        std::printf("could not open the movie: %s\n", opened.error().message.c_str());
        return 1;
    }
    const std::shared_ptr<VideoOutputPipeline> pipeline = opened.value();
    const auto& compositor = *pipeline->compositor();
    std::printf("cores: %u | renderer: %s | card compositor: render %dx%d, output %dx%d\n",
                std::thread::hardware_concurrency(), qv::SharedGl::rendererName().c_str(),
                compositor.width(), compositor.height(), compositor.outputWidth(),
                compositor.outputHeight());

    std::vector<uint8_t> card(size_t(kCardRowBytes) * kCardHeight);
    const Figures reference = copyReference(card);

    // Play from 0 with the pump running; warm up for half a second.
    pipeline->updateFromProTools(true, 0.0, 1.0, uint64_t(now()), qv::ExternalSeek::yes);
    pipeline->startDecoding(0.005);
    const int64_t leadNs = 2 * kCardPeriodNs;
    int64_t next = now() + 500 * kNsPerMs;
    const int frames = 200;  // 8 s of the 10 s movie
    std::vector<double> renderMs;
    int failures = 0;
    for (int i = 0; i < frames + 12; ++i) {
        sleepUntil(next);
        const int64_t t0 = now();
        const bool ok = pipeline->render(card.data(), kCardWidth, kCardHeight, kCardRowBytes,
                                         uint64_t(t0), uint64_t(leadNs), 0.0);
        const double ms = double(now() - t0) / 1e6;
        if (i >= 12) {  // the first frames wait for the first seek
            if (ok) {
                renderMs.push_back(ms);
            } else {
                ++failures;
            }
        }
        next += kCardPeriodNs;
    }
    const double periodMs = double(kCardPeriodNs) / 1e6;
    if (renderMs.empty()) {
        std::printf("no card frame was rendered (decoding did not keep up?)\n");
        return 1;
    }
    const Figures render = figuresOf(renderMs, periodMs);
    std::printf(
        "card render 1080p25 (compose, read-back, copy), %d frames: median %.2f ms, p90 %.2f "
        "ms, worst %.2f ms; period %.1f ms: median %.0f%% of the period, worst %.0f%%, %d over "
        "the period, %d calls without a frame (not timed)\n",
        int(renderMs.size()), render.medianMs, render.p90Ms, render.worstMs, periodMs,
        render.medianMs / periodMs * 100.0, render.worstMs / periodMs * 100.0, render.overPeriod,
        failures);
    std::printf("reference copy of one 1080p frame: median %.3f ms, worst %.3f ms; render / copy "
                "median ratio %.0f\n",
                reference.medianMs, reference.worstMs, render.medianMs / reference.medianMs);

    // Regularity: the preview at 60 Hz, the statistics written to the engine log.
    settings->set(qv::kDiagnosticLoggingEnabledKey, true);
    qv::ScrubDiagLog::clear();
    pipeline->updateFromProTools(true, 1.0, 1.0, uint64_t(now()), qv::ExternalSeek::yes);
    next = now() + 300 * kNsPerMs;
    for (int i = 0; i < 60 * 7; ++i) {
        sleepUntil(next);
        pipeline->previewFrame(uint64_t(now()), qv::OutputID::ConsolePreview, nullptr, false);
        next += kPreviewPeriodNs;
    }
    pipeline->stopDecoding();
    std::ifstream log(qv::ScrubDiagLog::path());
    std::string line;
    std::printf("preview requests at 60 Hz, the pipeline's statistics:\n");
    while (std::getline(log, line)) {
        if (line.find("AVANCE-WAVEFORM") != std::string::npos) std::printf("  %s\n", line.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
