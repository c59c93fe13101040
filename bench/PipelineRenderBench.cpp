// End-to-end card render of the output pipeline on the 1080p25 benchmark movie: the movie plays
// on the pipeline's clock with its decode pump running, and the card's frame is rendered every
// 40 ms (compose with the waveform band, playhead and timecode box, read-back, copy into a
// card-sized buffer). Render times, median and worst, against the card's frame period; the
// reference in the same run is a plain copy of one 1080p frame into the card buffer.
//
// Then frame-request regularity: the preview requests frames at the display's 60 Hz for a few
// seconds (composed at 960x540 by a preview compositor of its own): each request's composition
// time against the 60 Hz period, then the pipeline's own waveform-advance statistics
// ("AVANCE-WAVEFORM" lines of the engine log), or a line saying why there are none.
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
#include <limits>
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
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("load average at start: %s\n", load.c_str());
    std::printf("cores: %u | renderer: %s | card compositor: render %dx%d, output %dx%d\n",
                std::thread::hardware_concurrency(), qv::SharedGl::rendererName().c_str(),
                compositor.width(), compositor.height(), compositor.outputWidth(),
                compositor.outputHeight());

    std::vector<uint8_t> card(size_t(kCardRowBytes) * kCardHeight);
    const Figures reference = copyReference(card);

    pipeline->startDecoding(0.005);
    const double periodMs = double(kCardPeriodNs) / 1e6;
    const int64_t leadNs = 2 * kCardPeriodNs;

    // Warm-up while stopped: the first compositions build the renderer's programs.
    pipeline->updateFromProTools(false, 0.0, 1.0, uint64_t(now()), qv::ExternalSeek::yes);
    int warm = 0;
    for (int64_t until = now() + 10 * qv::kNsPerSecond; warm < 10 && now() < until;) {
        if (pipeline->render(card.data(), kCardWidth, kCardHeight, kCardRowBytes, uint64_t(now()),
                             0, 0.0)) {
            ++warm;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (warm == 0) {
        std::printf("no card frame could be rendered\n");
        return 1;
    }

    // Card renders paced at the frame period. A call that wrote no frame is a miss: it counts
    // as a render longer than any period (shown as "inf" when it sets a figure).
    const auto paced = [&](const char* label, int frames) {
        std::vector<double> renderMs;
        int failures = 0;
        int64_t next = now();
        for (int i = 0; i < frames; ++i) {
            sleepUntil(next);
            const int64_t t0 = now();
            const bool ok = pipeline->render(card.data(), kCardWidth, kCardHeight, kCardRowBytes,
                                             uint64_t(t0), uint64_t(leadNs), 0.0);
            if (ok) {
                renderMs.push_back(double(now() - t0) / 1e6);
            } else {
                renderMs.push_back(std::numeric_limits<double>::infinity());
                ++failures;
            }
            next += kCardPeriodNs;
        }
        if (failures == frames) {
            std::printf("%s: no card frame was rendered (%d calls)\n", label, frames);
            return;
        }
        const Figures f = figuresOf(renderMs, periodMs);
        std::printf("%s, %d frames: median %.2f ms, p90 %.2f ms, worst %.2f ms | period %.1f ms: "
                    "median %.0f%%, worst %.0f%%, %d over the period | %d of them calls without a "
                    "frame | goal: median within the period: %s | render / reference copy "
                    "(median) %.0f\n",
                    label, int(renderMs.size()), f.medianMs, f.p90Ms, f.worstMs, periodMs,
                    f.medianMs / periodMs * 100.0, f.worstMs / periodMs * 100.0, f.overPeriod,
                    failures, f.medianMs <= periodMs ? "met" : "missed",
                    f.medianMs / reference.medianMs);
    };
    std::printf("reference copy of one 1080p frame into the card buffer: median %.3f ms, worst "
                "%.3f ms\n",
                reference.medianMs, reference.worstMs);
    // The compositor alone on the same card compositor (one 1080p picture, same overlay, waiting
    // for the read-back), plus the copy: what the pipeline adds is the rest.
    {
        const qv::PixelBuffer picture = qv::PixelBuffer::create(kCardWidth, kCardHeight);
        std::memset(picture.data(), 0x60, picture.byteCount());
        const qv::OverlaySources overlay = sources();
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            const int64_t t0 = now();
            const qv::PixelBuffer out = overlay.compose(
                *pipeline->compositor(), picture, 2.0 + i * 0.04, 5.0, cardParams(),
                qv::GlCompositor::ColourConversion::None, true);
            qv::copyFrameToBuffer(out, card.data(), kCardWidth, kCardHeight, kCardRowBytes);
            ms.push_back(double(now() - t0) / 1e6);
        }
        const Figures f = figuresOf(ms, periodMs);
        std::printf("reference composition alone + copy (no decoding, no pipeline), 30 frames: "
                    "median %.2f ms, worst %.2f ms\n",
                    f.medianMs, f.worstMs);
    }
    pipeline->updateFromProTools(false, 2.0, 1.0, uint64_t(now()), qv::ExternalSeek::yes);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    paced("card render 1080p25, picture held (compose, read-back, copy)", 100);
    pipeline->updateFromProTools(true, 0.0, 1.0, uint64_t(now()), qv::ExternalSeek::yes);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    paced("card render 1080p25, playing (decode pump beside it)", 200);  // 8 s of the 10 s movie

    // Regularity: the preview at 60 Hz, the statistics written to the engine log.
    settings->set(qv::kDiagnosticLoggingEnabledKey, true);
    qv::ScrubDiagLog::clear();
    pipeline->updateFromProTools(true, 1.0, 1.0, uint64_t(now()), qv::ExternalSeek::yes);
    int64_t next = now() + 300 * kNsPerMs;
    // A preview compositor the size of a console pane, as the router would share.
    const std::shared_ptr<qv::GlCompositor> preview = qv::GlCompositor::create(960, 540);
    std::vector<double> previewMs;
    int previewMisses = 0;
    for (int i = 0; i < 60 * 7; ++i) {
        sleepUntil(next);
        const int64_t t0 = now();
        const qv::PixelBuffer frame = pipeline->previewFrame(
            uint64_t(t0), qv::OutputID::ConsolePreview, preview.get(), false);
        if (frame) {
            previewMs.push_back(double(now() - t0) / 1e6);
        } else {
            ++previewMisses;
        }
        next += kPreviewPeriodNs;
    }
    pipeline->stopDecoding();
    const double previewPeriodMs = double(kPreviewPeriodNs) / 1e6;
    std::printf("preview requests at 60 Hz (960x540), %d calls:\n", 60 * 7);
    if (previewMs.empty()) {
        std::printf("  no preview frame was composed (%d calls without a frame)\n", previewMisses);
    } else {
        const Figures f = figuresOf(previewMs, previewPeriodMs);
        std::printf("  composition per request: median %.2f ms, p90 %.2f ms, worst %.2f ms | %d "
                    "over the %.1f ms period | %d calls without a frame\n",
                    f.medianMs, f.p90Ms, f.worstMs, f.overPeriod, previewPeriodMs, previewMisses);
    }
    // The pipeline writes a statistics line every 2 s of intervals under 40 ms; requests that
    // take longer (a loaded machine) write none, which is said rather than left blank.
    std::ifstream log(qv::ScrubDiagLog::path());
    std::string line;
    int statistics = 0;
    std::printf("  the pipeline's waveform-advance statistics (the first may still hold the card's "
                "40 ms intervals):\n");
    while (std::getline(log, line)) {
        if (line.find("AVANCE-WAVEFORM") == std::string::npos) continue;
        std::printf("    %s\n", line.c_str());
        ++statistics;
    }
    if (statistics == 0) {
        std::printf("    none written: fewer than 21 request intervals under 40 ms in any 2 s\n");
    }
    std::ifstream loadAfter("/proc/loadavg");
    std::getline(loadAfter, load);
    std::printf("load average at the end: %s\n", load.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
