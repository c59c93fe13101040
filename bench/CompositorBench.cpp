// Composition time of GlCompositor at 1920x1080 and 3840x2160 (median and 99th percentile)
// against a bare textured-quad blit of the same frame through the same context in the same run:
// upload, one draw, read-back. The read-back (GPU to a CPU PixelBuffer through a pixel pack
// buffer) is also timed on its own.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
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

Figures measure(int warmUp, int runs, const std::function<bool()>& step) {
    for (int i = 0; i < warmUp; ++i) step();
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const int64_t t0 = HostClock::system().nowNs();
        if (!step()) {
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

    const Figures compose = measure(5, runs, [&] {
        return bool(compositor->composite(video, window, params, window,
                                          GlCompositor::ColourConversion::None, true));
    });
    const Figures bare = measure(5, runs, [&] { return bareBlit(*compositor, video, output); });
    const Figures readBack = measure(5, runs, [&] { return readBackOnly(*compositor, output); });
    std::printf(
        "%4dx%-4d  compose median %7.2f ms  p99 %7.2f ms | bare blit median %7.2f ms  "
        "p99 %7.2f ms | ratio %.2f | read-back median %6.2f ms  p99 %6.2f ms\n",
        width, height, compose.medianMs, compose.p99Ms, bare.medianMs, bare.p99Ms,
        bare.medianMs > 0 ? compose.medianMs / bare.medianMs : 0.0, readBack.medianMs,
        readBack.p99Ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    if (!qv::SharedGl::available()) {
        std::printf("no EGL display with OpenGL ES 3.0\n");
        return 1;
    }
    std::printf("renderer: %s, %u cores, %d runs per figure\n",
                qv::SharedGl::rendererName().c_str(), std::thread::hardware_concurrency(), runs);
    run(1920, 1080, runs);
    run(3840, 2160, runs);
    return 0;
}
