// Composition time of GlCompositor at 1920x1080 and 3840x2160 (median and 99th percentile)
// against a bare textured-quad blit of the same frame through the same context in the same run:
// upload, one draw, read-back. The read-back (GPU to a CPU PixelBuffer through a pixel pack
// buffer) is also timed on its own.
//
// Then a minute of steady play at 1080p and 25 frames per second: the full composition (two
// bands, band 1 from tiles or from bars, background, playhead and a timecode box whose text
// changes every frame) against the bare composition (the video alone) of the same compositor,
// with the tiles rendered and the playhead overlay redrawn during that minute.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/Timecode.h"
#include "engine/base/HostClock.h"
#include "engine/gl/GlCompositorImpl.h"

namespace {

using qv::GlCompositor;
using qv::HostClock;
using qv::PixelBuffer;

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
};

// `step` is called with the run's index, warm-up runs first (negative indices).
Figures measure(int warmUp, int runs, const std::function<bool(int)>& step) {
    for (int i = -warmUp; i < 0; ++i) step(i);
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const int64_t t0 = HostClock::system().nowNs();
        if (!step(i)) {
            std::fprintf(stderr, "a step failed\n");
            return {};
        }
        ms.push_back(double(HostClock::system().nowNs() - t0) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
    return {at(0.5), at(0.99)};
}

PixelBuffer testFrame(int width, int height) {
    PixelBuffer frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.row(y);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = uint8_t(x);
            row[x * 4 + 1] = uint8_t(y);
            row[x * 4 + 2] = uint8_t(x + y);
            row[x * 4 + 3] = 255;
        }
    }
    return frame;
}

// The least work that shows a frame: upload it, draw it once as a textured quad into a plain
// target of the same size, read it back.
bool bareBlit(GlCompositor& compositor, const PixelBuffer& video, const PixelBuffer& output) {
    GlCompositor::Impl& d = qv::glCompositorImpl(compositor);
    std::lock_guard lock(d.compositeLock);
    qv::GlCurrentScope current(*d.context);
    if (!current.isCurrent() || !d.uploadVideo(video)) return false;
    const qv::GlFunctions& gl = d.gl();
    gl.BindVertexArray(d.vertexArray);
    gl.BindFramebuffer(GL_FRAMEBUFFER, d.resolveTarget.framebuffer);
    gl.Viewport(0, 0, d.width, d.height);
    d.blitPipeline.use(gl);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, d.videoTexture);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    const bool ok = d.readBack(output);
    gl.BindVertexArray(0);
    return ok;
}

bool readBackOnly(GlCompositor& compositor, const PixelBuffer& output) {
    GlCompositor::Impl& d = qv::glCompositorImpl(compositor);
    std::lock_guard lock(d.compositeLock);
    qv::GlCurrentScope current(*d.context);
    return current.isCurrent() && d.readBack(output);
}

void run(int width, int height, int runs) {
    auto compositor = GlCompositor::create(width, height);
    if (!compositor) {
        std::printf("%dx%d: no compositor\n", width, height);
        return;
    }
    const PixelBuffer video = testFrame(width, height);
    const PixelBuffer output = PixelBuffer::create(width, height);
    GlCompositor::Params params;
    params.waveformVisible = true;
    params.backgroundOpacity = 0.5f;
    params.bandCenterY = 0.8f;
    params.maxHeightFraction = 0.1f;
    params.secondBand = GlCompositor::Params::SecondBand{{}, 0.2f, 0.1f};
    const qv::WaveformWindow window = qv::WaveformWindow::uniform(0.5f, width);

    const Figures compose = measure(5, runs, [&](int) {
        return bool(compositor->composite(video, window, params, window,
                                          GlCompositor::ColourConversion::None, true));
    });
    const Figures bare =
        measure(5, runs, [&](int) { return bareBlit(*compositor, video, output); });
    const Figures readBack =
        measure(5, runs, [&](int) { return readBackOnly(*compositor, output); });
    std::printf(
        "%4dx%-4d  compose median %7.2f ms  p99 %7.2f ms | bare blit median %7.2f ms  "
        "p99 %7.2f ms | ratio %.2f | read-back median %6.2f ms  p99 %6.2f ms\n",
        width, height, compose.medianMs, compose.p99Ms, bare.medianMs, bare.p99Ms,
        bare.medianMs > 0 ? compose.medianMs / bare.medianMs : 0.0, readBack.medianMs,
        readBack.p99Ms);
}

// A band's sample store: a slowly beating tone, samples that never change.
qv::WaveformTileSource syntheticSource() {
    qv::WaveformTileSource source;
    source.generation = [] { return std::optional<int64_t>(1); };
    source.slice = [](double start, double step, int count) {
        std::vector<float> values(size_t(std::max(count, 0)));
        for (int k = 0; k < count; ++k) {
            const double t = start + k * step;
            values[size_t(k)] = float(0.5 + 0.45 * std::sin(t * 40.0) * std::sin(t * 0.7));
        }
        return values;
    };
    return source;
}

// The bars of the same store for one frame: one value per render pixel.
qv::WaveformWindow barsAt(const qv::WaveformTileSource& source, double center, double span,
                          float ratio, int count) {
    qv::WaveformWindow window;
    window.values = source.slice(center - span * ratio + 0.5 * span / count, span / count, count);
    window.firstOffsetFraction = 0.5f / float(count);
    window.stepFraction = 1.0f / float(count);
    return window;
}

void steadyPlay(int frames) {
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    constexpr double kFps = 25.0;
    constexpr double kSpanSeconds = 5.0;
    auto compositor = GlCompositor::create(kWidth, kHeight);
    if (!compositor) {
        std::printf("steady play: no compositor\n");
        return;
    }
    GlCompositor::Impl& d = qv::glCompositorImpl(*compositor);
    const PixelBuffer video = testFrame(kWidth, kHeight);
    const qv::WaveformTileSource source = syntheticSource();

    GlCompositor::Params full(
        0.4f, 0.08f, {0.3f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.2f, 1.0f}, 0.0f, 0.72f, 0.0f, 0.8f,
        0.6f, true, GlCompositor::Params::SecondBand{{1.0f, 0.5f, 0.2f, 1.0f}, 0.88f, 0.06f});
    full.timecode = GlCompositor::Params::TimecodeSpec{"", 0.5f, 0.08f, 0.06f, 0.6f};
    GlCompositor::Params bare;  // the video alone

    const auto at = [&](int frame) { return 3600.0 + frame / kFps; };
    const auto withText = [&](int frame) {
        GlCompositor::Params p = full;
        p.timecode->text = qv::Timecode::string(at(frame), 25, false, false);
        return p;
    };
    const auto none = GlCompositor::ColourConversion::None;
    const qv::WaveformWindow empty;

    const Figures bareFigures = measure(10, frames, [&](int) {
        return bool(compositor->composite(video, empty, bare, std::nullopt, none, true));
    });
    const Figures barFigures = measure(10, frames, [&](int frame) {
        const double t = at(frame);
        return bool(compositor->composite(
            video, barsAt(source, t, kSpanSeconds, 0.4f, kWidth), withText(frame),
            barsAt(source, t, kSpanSeconds, 0.4f, kWidth), none, true));
    });
    // Counted from the first frame of the minute on: the warm-up has drawn the playhead and the
    // tiles of the start.
    uint64_t rendersBefore = 0;
    uint64_t overlayBefore = 0;
    const Figures tileFigures = measure(10, frames, [&](int frame) {
        if (frame == 0) {
            rendersBefore = d.tileCache ? d.tileCache->renderCount() : 0;
            overlayBefore = d.playheadOverlayDraws;
        }
        const double t = at(frame);
        const qv::WaveformTileContext tiles{t, kSpanSeconds, source};
        return bool(compositor->composite(video, tiles, withText(frame),
                                          barsAt(source, t, kSpanSeconds, 0.4f, kWidth), none,
                                          true));
    });
    const uint64_t tileRenders = (d.tileCache ? d.tileCache->renderCount() : 0) - rendersBefore;
    const uint64_t overlayRedraws = d.playheadOverlayDraws - overlayBefore;
    const double minutes = frames / kFps / 60.0;

    const auto line = [&](const char* name, const Figures& f) {
        std::printf("  %-34s median %7.2f ms  p99 %7.2f ms | ratio to bare %.2f (goal <= 1.50)\n",
                    name, f.medianMs, f.p99Ms,
                    bareFigures.medianMs > 0 ? f.medianMs / bareFigures.medianMs : 0.0);
    };
    std::printf("steady play 1920x1080, %d frames at 25 fps (%.2f min), span %.0f s:\n", frames,
                minutes, kSpanSeconds);
    line("bare composition (video alone)", bareFigures);
    line("full, band 1 as bars", barFigures);
    line("full, band 1 from tiles", tileFigures);
    std::printf("  tile renders %llu (%.1f per minute; a new 2048-pixel stretch every %.2f s)\n",
                static_cast<unsigned long long>(tileRenders), tileRenders / minutes,
                qv::WaveformTileCache::kTileWidth / (kWidth / kSpanSeconds));
    std::printf("  playhead overlay redraws %llu\n",
                static_cast<unsigned long long>(overlayRedraws));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const int steadyFrames = argc > 2 ? std::max(25, std::atoi(argv[2])) : 25 * 60;
    if (!qv::SharedGl::available()) {
        std::printf("no EGL display with OpenGL ES 3.0\n");
        return 1;
    }
    std::printf("renderer: %s, %u cores, %d runs per figure\n",
                qv::SharedGl::rendererName().c_str(), std::thread::hardware_concurrency(), runs);
    run(1920, 1080, runs);
    run(3840, 2160, runs);
    steadyPlay(steadyFrames);
    return 0;
}
