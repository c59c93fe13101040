// Composition time of GlCompositor at 1280x720, 1920x1080 and 3840x2160 (median and 99th
// percentile): the full composition (two bands of bars with outlines, background, playhead and a
// timecode box whose text changes every frame) against a bare textured-quad blit of the same frame
// through the same context, taken in turns: upload, one draw, read-back. The read-back (GPU to a
// CPU PixelBuffer through a pixel pack buffer) is also timed on its own.
//
// `compositor_bench --pictures DIR` writes a set of compositions as raw BGRA files instead, and
// `compositor_bench --compare DIR` composes them again and reports how far each pixel moved from
// the written ones: a change of the drawing code must keep the pictures.
// `compositor_bench --breakdown [RUNS]` shows where the full composition's time goes, its steps
// added one by one, each against the bare blit.
//
// Then the same three sizes with a 2.39:1 film letterboxed in the frame (the compositor draws
// it, as it does every video that does not fill the frame), against an independent letterboxed
// blit on a context of its own: upload, clear, one textured draw into the video's viewport,
// read-back.
//
// Then a minute of steady play at 1080p and 25 frames per second: the full composition (two
// bands, band 1 from tiles or from bars, background, playhead and a timecode box whose text
// changes every frame) against the bare blit, beside the bare composition (the video alone) and
// the steps between, with the tiles rendered and the playhead overlay redrawn during that minute.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/Timecode.h"
#include "engine/base/HostClock.h"
#include "engine/gl/GlCompositorImpl.h"
#include "engine/gl/GlContext.h"

namespace {

using qv::GlCompositor;
using qv::HostClock;
using qv::PixelBuffer;

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
};

// Durations of repeated runs of one step, in milliseconds.
struct Samples {
    std::vector<double> ms;

    // Runs `step` once and keeps its duration; false when it failed.
    bool time(const std::function<bool()>& step) {
        const int64_t t0 = HostClock::system().nowNs();
        if (!step()) {
            std::fprintf(stderr, "a step failed\n");
            return false;
        }
        ms.push_back(double(HostClock::system().nowNs() - t0) / 1e6);
        return true;
    }

    Figures figures() {
        if (ms.empty()) return {};
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) {
            return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
        };
        return {at(0.5), at(0.99)};
    }
};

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
    gl.BindFramebuffer(GL_FRAMEBUFFER, d.frameTarget.framebuffer);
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

// The full composition of a frame: both bands as bars with outlines, background, playhead, and
// a timecode box showing `frame`.
struct FullComposition {
    GlCompositor::Params params;
    qv::WaveformWindow bars;

    FullComposition(int width, float ratio)
        : params(ratio, 0.08f, {0.3f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.2f, 1.0f}, 0.0f, 0.72f,
                 0.0f, 0.8f, 0.6f, true,
                 GlCompositor::Params::SecondBand{{1.0f, 0.5f, 0.2f, 1.0f}, 0.88f, 0.06f}) {
        params.timecode = GlCompositor::Params::TimecodeSpec{"", 0.5f, 0.08f, 0.06f, 0.6f};
        bars.values.resize(size_t(width));
        for (int k = 0; k < width; ++k) {
            const double t = double(k) / width;
            bars.values[size_t(k)] =
                float(0.5 + 0.45 * std::sin(t * 200.0) * std::sin(t * 7.0 + 0.3));
        }
        bars.firstOffsetFraction = 0.5f / float(width);
        bars.stepFraction = 1.0f / float(width);
    }

    PixelBuffer compose(GlCompositor& compositor, const PixelBuffer& video, int frame,
                        bool band1FromTiles = false) {
        GlCompositor::Params p = params;
        p.timecode->text = qv::Timecode::string(3600.0 + frame / 25.0, 25, false, false);
        const auto none = GlCompositor::ColourConversion::None;
        if (band1FromTiles) {
            static const qv::WaveformTileSource source = syntheticSource();
            return compositor.composite(video, qv::WaveformTileContext{3600.0, 5.0, source}, p,
                                        bars, none, true);
        }
        return compositor.composite(video, bars, p, bars, none, true);
    }
};

// A compositor of one size with what a measurement composes and reads back with it.
struct Setup {
    std::shared_ptr<GlCompositor> compositor;
    PixelBuffer video;
    PixelBuffer output;
    FullComposition full;
};

std::optional<Setup> setUp(int width, int height) {
    auto compositor = GlCompositor::create(width, height);
    if (!compositor) {
        std::printf("%dx%d: no compositor\n", width, height);
        return std::nullopt;
    }
    return Setup{std::move(compositor), testFrame(width, height),
                 PixelBuffer::create(width, height), FullComposition(width, 0.4f)};
}

void run(int width, int height, int runs) {
    std::optional<Setup> setup = setUp(width, height);
    if (!setup) return;
    const std::shared_ptr<GlCompositor>& compositor = setup->compositor;
    const PixelBuffer& video = setup->video;
    const PixelBuffer& output = setup->output;
    FullComposition& full = setup->full;
    for (int i = 0; i < 5; ++i) {
        full.compose(*compositor, video, i);
        bareBlit(*compositor, video, output);
    }
    Samples compose = {};
    Samples bare = {};
    Samples readBack = {};
    // In turns, so that a change of the machine's load touches both alike.
    for (int i = 0; i < runs; ++i) {
        if (!compose.time([&] { return bool(full.compose(*compositor, video, i)); })) return;
        if (!bare.time([&] { return bareBlit(*compositor, video, output); })) return;
        if (!readBack.time([&] { return readBackOnly(*compositor, output); })) return;
    }
    const Figures c = compose.figures();
    const Figures b = bare.figures();
    const Figures r = readBack.figures();
    const double ratio = b.medianMs > 0 ? c.medianMs / b.medianMs : 0.0;
    std::printf(
        "%4dx%-4d  full composition median %7.2f ms  p99 %7.2f ms | bare blit median %7.2f ms  "
        "p99 %7.2f ms | ratio %.2f (goal <= 1.50: %s) | read-back median %6.2f ms\n",
        width, height, c.medianMs, c.p99Ms, b.medianMs, b.p99Ms, ratio,
        ratio <= 1.5 ? "met" : "missed", r.medianMs);
}

// The reference of the letterboxed rows, independent of the compositor: its own context, a
// texture, a framebuffer and a one-triangle program of its own. Per frame: upload the video,
// clear the frame to black, draw the video into the letterboxed viewport, read the frame back.
class IndependentBlit {
public:
    static std::unique_ptr<IndependentBlit> create(int width, int height, int videoWidth,
                                                   int videoHeight) {
        auto context = qv::GlContext::create();
        if (!context) return nullptr;
        std::unique_ptr<IndependentBlit> blit(
            new IndependentBlit(std::move(context), width, height, videoWidth, videoHeight));
        return blit->setUp() ? std::move(blit) : nullptr;
    }

    ~IndependentBlit() {
        qv::GlCurrentScope current(*context_);
        if (!current.isCurrent()) return;
        const qv::GlFunctions& gl = context_->gl();
        gl.DeleteProgram(program_);
        gl.DeleteFramebuffers(1, &framebuffer_);
        gl.DeleteTextures(1, &target_);
        gl.DeleteTextures(1, &video_);
        gl.DeleteVertexArrays(1, &vertexArray_);
    }

    bool draw(const PixelBuffer& video, const PixelBuffer& output) {
        qv::GlCurrentScope current(*context_);
        if (!current.isCurrent()) return false;
        const qv::GlFunctions& gl = context_->gl();
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(video.bytesPerRow() / 4));
        gl.BindTexture(GL_TEXTURE_2D, video_);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, videoWidth_, videoHeight_, GL_RGBA,
                         GL_UNSIGNED_BYTE, video.data());
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.Viewport(0, 0, width_, height_);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        const int top = (height_ - videoHeight_) / 2;
        gl.Viewport(0, top, width_, videoHeight_);
        gl.UseProgram(program_);
        gl.BindVertexArray(vertexArray_);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, video_);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(output.bytesPerRow() / 4));
        gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, output.data());
        gl.BindVertexArray(0);
        return gl.GetError() == GL_NO_ERROR;
    }

private:
    IndependentBlit(std::unique_ptr<qv::GlContext> context, int width, int height, int videoWidth,
                    int videoHeight)
        : context_(std::move(context)),
          width_(width),
          height_(height),
          videoWidth_(videoWidth),
          videoHeight_(videoHeight) {}

    GLuint shader(GLenum type, const char* source) const {
        const qv::GlFunctions& gl = context_->gl();
        const GLuint id = gl.CreateShader(type);
        gl.ShaderSource(id, 1, &source, nullptr);
        gl.CompileShader(id);
        GLint ok = 0;
        gl.GetShaderiv(id, GL_COMPILE_STATUS, &ok);
        return ok ? id : 0;
    }

    bool setUp() {
        qv::GlCurrentScope current(*context_);
        if (!current.isCurrent()) return false;
        const qv::GlFunctions& gl = context_->gl();
        const GLuint vertex = shader(GL_VERTEX_SHADER, R"(#version 300 es
out vec2 uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = (p + 1.0) * 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
})");
        const GLuint fragment = shader(GL_FRAGMENT_SHADER, R"(#version 300 es
precision mediump float;
in vec2 uv;
uniform sampler2D picture;
out vec4 colour;
void main() { colour = texture(picture, uv); })");
        if (vertex == 0 || fragment == 0) return false;
        program_ = gl.CreateProgram();
        gl.AttachShader(program_, vertex);
        gl.AttachShader(program_, fragment);
        gl.LinkProgram(program_);
        gl.DeleteShader(vertex);
        gl.DeleteShader(fragment);
        GLint linked = 0;
        gl.GetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        gl.UseProgram(program_);
        gl.Uniform1i(gl.GetUniformLocation(program_, "picture"), 0);
        gl.GenVertexArrays(1, &vertexArray_);
        gl.GenTextures(1, &video_);
        gl.BindTexture(GL_TEXTURE_2D, video_);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, videoWidth_, videoHeight_);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.GenTextures(1, &target_);
        gl.BindTexture(GL_TEXTURE_2D, target_);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width_, height_);
        gl.GenFramebuffers(1, &framebuffer_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
               gl.GetError() == GL_NO_ERROR;
    }

    std::unique_ptr<qv::GlContext> context_;
    int width_;
    int height_;
    int videoWidth_;
    int videoHeight_;
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint video_ = 0;
    GLuint target_ = 0;
    GLuint framebuffer_ = 0;
};

// A 2.39:1 film letterboxed in the 16:9 frame (two bars), fully composed, against the
// independent blit of the same letterboxed picture, taken in turns. Here the compositor draws
// the video as a blit would, so the ratio bounds what the bands, playhead and box cost.
void runLetterboxed(int width, int height, int runs) {
    const int videoHeight = int(std::lround(width / 2.39)) & ~1;
    const auto compositor = GlCompositor::create(width, height);
    const auto blit = IndependentBlit::create(width, height, width, videoHeight);
    if (!compositor || !blit) {
        std::printf("%dx%d letterboxed: no compositor or no blit context\n", width, height);
        return;
    }
    const PixelBuffer video = testFrame(width, videoHeight);
    const PixelBuffer output = PixelBuffer::create(width, height);
    FullComposition full(width, 0.4f);
    for (int i = 0; i < 5; ++i) {
        full.compose(*compositor, video, i);
        blit->draw(video, output);
    }
    Samples compose = {};
    Samples bare = {};
    for (int i = 0; i < runs; ++i) {
        if (!compose.time([&] { return bool(full.compose(*compositor, video, i)); })) return;
        if (!bare.time([&] { return blit->draw(video, output); })) return;
    }
    const Figures c = compose.figures();
    const Figures b = bare.figures();
    const double ratio = b.medianMs > 0 ? c.medianMs / b.medianMs : 0.0;
    std::printf(
        "%4dx%-4d  letterboxed %dx%d: full composition median %7.2f ms  p99 %7.2f ms | "
        "independent letterboxed blit median %7.2f ms  p99 %7.2f ms | ratio %.2f (goal <= 1.50: "
        "%s)\n",
        width, height, width, videoHeight, c.medianMs, c.p99Ms, b.medianMs, b.p99Ms, ratio,
        ratio <= 1.5 ? "met" : "missed");
}

// Where a full composition's time goes: the same frame composed with each of its steps added
// in turn, each step against the bare blit, all taken in turns. The playhead does not move, so
// its overlay is drawn once; the last step changes the timecode text every frame.
void breakdown(int width, int height, int runs) {
    std::optional<Setup> setup = setUp(width, height);
    if (!setup) return;
    const std::shared_ptr<GlCompositor>& compositor = setup->compositor;
    const PixelBuffer& video = setup->video;
    const PixelBuffer& output = setup->output;
    FullComposition& full = setup->full;
    const auto none = GlCompositor::ColourConversion::None;
    const auto withoutBox = [&] {
        GlCompositor::Params p = full.params;
        p.timecode.reset();
        return p;
    };
    struct Step {
        const char* name;
        std::function<PixelBuffer()> compose;
    };
    int frame = 0;
    Step steps[] = {
        {"video alone",
         [&] {
             GlCompositor::Params p = withoutBox();
             p.waveformVisible = false;
             return compositor->composite(video, qv::WaveformWindow{}, p, std::nullopt, none, true);
         }},
        {"+ background, playhead",
         [&] {
             return compositor->composite(video, qv::WaveformWindow{}, withoutBox(), std::nullopt,
                                          none, true);
         }},
        {"+ band 1 (bars)",
         [&] {
             return compositor->composite(video, full.bars, withoutBox(), std::nullopt, none, true);
         }},
        {"+ band 2 (bars)",
         [&] {
             return compositor->composite(video, full.bars, withoutBox(), full.bars, none, true);
         }},
        {"+ timecode box", [&] { return full.compose(*compositor, video, ++frame); }},
    };
    std::vector<Samples> samples(std::size(steps));
    Samples bare;
    for (int i = 0; i < runs + 5; ++i) {
        for (size_t k = 0; k < std::size(steps); ++k) {
            const Step& step = steps[k];
            const int64_t t0 = HostClock::system().nowNs();
            if (!step.compose()) {
                std::fprintf(stderr, "%s failed\n", step.name);
                return;
            }
            // The first runs warm the caches and the shader variants up.
            if (i >= 5) samples[k].ms.push_back(double(HostClock::system().nowNs() - t0) / 1e6);
        }
        if (!bare.time([&] { return bareBlit(*compositor, video, output); })) return;
    }
    const double bareMs = bare.figures().medianMs;
    std::printf("%dx%d, bare blit median %.2f ms:\n", width, height, bareMs);
    double before = 0.0;
    for (size_t k = 0; k < std::size(steps); ++k) {
        const double ms = samples[k].figures().medianMs;
        std::printf("  %-24s median %7.2f ms  ratio %.2f  (step %+.2f)\n", steps[k].name, ms,
                    ms / bareMs, (ms - before) / bareMs);
        before = ms;
    }
}

// The compositions whose pictures a change of the drawing code must keep.
struct PictureCase {
    const char* name;
    int width;
    int height;
    int videoWidth;
    int videoHeight;
    std::optional<int> outputWidth;
    std::optional<int> outputHeight;
};

constexpr PictureCase kPictureCases[] = {
    {"full_720p", 1280, 720, 1280, 720, std::nullopt, std::nullopt},
    {"full_1080p", 1920, 1080, 1920, 1080, std::nullopt, std::nullopt},
    {"full_letterbox_1080p", 1920, 1080, 1440, 1080, std::nullopt, std::nullopt},
    {"full_downscaled_2160p", 3840, 2160, 1920, 1080, 1920, 1080},
};

// Writes (or, with `compare`, checks against) the pictures of kPictureCases in `folder`.
int pictures(const std::filesystem::path& folder, bool compare) {
    std::filesystem::create_directories(folder);
    int status = 0;
    for (const PictureCase& c : kPictureCases) {
        auto compositor = GlCompositor::create(c.width, c.height, c.outputWidth, c.outputHeight);
        if (!compositor) {
            std::printf("%s: no compositor\n", c.name);
            return 1;
        }
        const PixelBuffer video = testFrame(c.videoWidth, c.videoHeight);
        for (const auto& [ratio, tiles] : {std::pair{0.4f, false}, std::pair{0.537f, true}}) {
            FullComposition full(c.width, ratio);
            full.params.playheadThickness = 1.7f;
            const PixelBuffer out = full.compose(*compositor, video, 17, tiles);
            if (!out) {
                std::printf("%s: composition failed\n", c.name);
                return 1;
            }
            const std::filesystem::path path =
                folder / (std::string(c.name) + "_" + std::to_string(int(ratio * 1000)) + ".bgra");
            const size_t rowBytes = size_t(out.width()) * 4;
            std::vector<uint8_t> now(rowBytes * size_t(out.height()));
            for (int y = 0; y < out.height(); ++y) {
                std::copy_n(out.row(y), rowBytes, now.begin() + std::ptrdiff_t(rowBytes * y));
            }
            if (!compare) {
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(now.data()), std::streamsize(now.size()));
                continue;
            }
            std::ifstream file(path, std::ios::binary);
            std::vector<uint8_t> before((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
            if (before.size() != now.size()) {
                std::printf("%s: no picture to compare with\n", path.c_str());
                status = 1;
                continue;
            }
            int maxDiff = 0;
            size_t beyondOne = 0;
            size_t changed = 0;
            for (size_t i = 0; i < now.size(); i += 4) {
                int pixelDiff = 0;
                for (size_t k = 0; k < 3; ++k) {
                    pixelDiff = std::max(pixelDiff, std::abs(int(now[i + k]) - int(before[i + k])));
                }
                maxDiff = std::max(maxDiff, pixelDiff);
                if (pixelDiff > 0) ++changed;
                if (pixelDiff > 1) ++beyondOne;
            }
            std::printf(
                "%-40s pixels changed %8zu, by more than one level %6zu (%.4f%%), "
                "largest change %3d\n",
                path.filename().c_str(), changed, beyondOne,
                100.0 * double(beyondOne) / double(now.size() / 4), maxDiff);
        }
    }
    return status;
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

// One way of composing the frames of steady play, on a compositor of its own so that its
// playhead overlay and tiles are its own.
struct PlayVariant {
    const char* name;
    std::function<PixelBuffer(GlCompositor&, int frame)> compose;
    std::shared_ptr<GlCompositor> compositor = nullptr;
    Samples samples = {};
};

void steadyPlay(int frames) {
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    constexpr double kFps = 25.0;
    constexpr double kSpanSeconds = 5.0;
    constexpr float kRatio = 0.4f;
    const PixelBuffer video = testFrame(kWidth, kHeight);
    const PixelBuffer blitOutput = PixelBuffer::create(kWidth, kHeight);
    const qv::WaveformTileSource source = syntheticSource();

    GlCompositor::Params full(
        kRatio, 0.08f, {0.3f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.2f, 1.0f}, 0.0f, 0.72f, 0.0f, 0.8f,
        0.6f, true, GlCompositor::Params::SecondBand{{1.0f, 0.5f, 0.2f, 1.0f}, 0.88f, 0.06f});
    full.timecode = GlCompositor::Params::TimecodeSpec{"", 0.5f, 0.08f, 0.06f, 0.6f};
    const auto at = [&](int frame) { return 3600.0 + frame / kFps; };
    // The timecode of each frame, as the output pipeline sets it.
    const auto withText = [&](int frame) {
        GlCompositor::Params p = full;
        p.timecode->text = qv::Timecode::string(at(frame), 25, false, false);
        return p;
    };
    const auto bars = [&](int frame) {
        return barsAt(source, at(frame), kSpanSeconds, kRatio, kWidth);
    };
    const auto tiles = [&](int frame) {
        return qv::WaveformTileContext{at(frame), kSpanSeconds, source};
    };
    const auto none = GlCompositor::ColourConversion::None;

    PlayVariant variants[] = {
        {"bare blit",
         [&](GlCompositor& c, int) {
             return bareBlit(c, video, blitOutput) ? blitOutput : PixelBuffer{};
         }},
        {"bare composition (video alone)",
         [&](GlCompositor& c, int) {
             return c.composite(video, qv::WaveformWindow{}, GlCompositor::Params{}, std::nullopt,
                                none, true);
         }},
        {"full, band 1 as bars",
         [&](GlCompositor& c, int frame) {
             return c.composite(video, bars(frame), withText(frame), bars(frame), none, true);
         }},
        {"full, band 1 from tiles",
         [&](GlCompositor& c, int frame) {
             return c.composite(video, tiles(frame), withText(frame), bars(frame), none, true);
         }},
        {"  tiles, no timecode box",
         [&](GlCompositor& c, int frame) {
             GlCompositor::Params p = full;
             p.timecode.reset();
             return c.composite(video, tiles(frame), p, bars(frame), none, true);
         }},
        {"  tiles, one timecode text",
         [&](GlCompositor& c, int frame) {
             return c.composite(video, tiles(frame), withText(0), bars(frame), none, true);
         }},
        {"  bare + playhead",
         [&](GlCompositor& c, int) {
             GlCompositor::Params p = full;
             p.timecode.reset();
             p.primaryBandVisible = true;
             p.backgroundOpacity = 0;
             return c.composite(video, qv::WaveformWindow{}, p, std::nullopt, none, true);
         }},
        {"  bare + background",
         [&](GlCompositor& c, int) {
             GlCompositor::Params p = full;
             p.timecode.reset();
             p.playheadColor.a = 0;
             return c.composite(video, qv::WaveformWindow{}, p, std::nullopt, none, true);
         }},
    };
    for (PlayVariant& v : variants) {
        v.compositor = GlCompositor::create(kWidth, kHeight);
        if (!v.compositor) {
            std::printf("steady play: no compositor\n");
            return;
        }
        // Warm-up: the playhead overlay and the first tiles are drawn here.
        for (int frame = -10; frame < 0; ++frame) v.compose(*v.compositor, frame);
    }
    GlCompositor::Impl& tileImpl = qv::glCompositorImpl(*variants[3].compositor);
    const uint64_t rendersBefore = tileImpl.tileCache ? tileImpl.tileCache->renderCount() : 0;
    const uint64_t overlayBefore = tileImpl.playheadOverlayDraws;

    // Frame by frame in turn, so that a change of the machine's load touches every variant alike.
    for (int frame = 0; frame < frames; ++frame) {
        for (PlayVariant& v : variants) {
            if (!v.samples.time([&] { return bool(v.compose(*v.compositor, frame)); })) return;
        }
    }

    const uint64_t tileRenders =
        (tileImpl.tileCache ? tileImpl.tileCache->renderCount() : 0) - rendersBefore;
    const uint64_t overlayRedraws = tileImpl.playheadOverlayDraws - overlayBefore;
    const double minutes = frames / kFps / 60.0;
    std::printf("steady play 1920x1080, %d frames at 25 fps (%.2f min), span %.0f s:\n", frames,
                minutes, kSpanSeconds);
    const Figures blit = variants[0].samples.figures();
    for (PlayVariant& v : variants) {
        const Figures f = v.samples.figures();
        std::printf("  %-32s median %7.2f ms  p99 %7.2f ms | ratio to the blit %.2f\n", v.name,
                    f.medianMs, f.p99Ms, blit.medianMs > 0 ? f.medianMs / blit.medianMs : 0.0);
    }
    std::printf("  goal: full composition at most 1.50 times the bare blit\n");
    std::printf("  tile renders %llu (%.1f per minute; a new 2048-pixel stretch every %.2f s)\n",
                static_cast<unsigned long long>(tileRenders), tileRenders / minutes,
                qv::WaveformTileCache::kTileWidth / (kWidth / kSpanSeconds));
    std::printf("  playhead overlay redraws %llu\n",
                static_cast<unsigned long long>(overlayRedraws));
}

}  // namespace

int main(int argc, char** argv) {
    if (!qv::SharedGl::available()) {
        std::printf("no EGL display with OpenGL ES 3.0\n");
        return 1;
    }
    if (argc > 2 && (std::string(argv[1]) == "--pictures" || std::string(argv[1]) == "--compare")) {
        return pictures(argv[2], std::string(argv[1]) == "--compare");
    }
    if (argc > 1 && std::string(argv[1]) == "--breakdown") {
        const int runs = argc > 2 ? std::max(10, std::atoi(argv[2])) : 100;
        std::printf("renderer: %s, %u cores, %d runs per figure, %s\n",
                    qv::SharedGl::rendererName().c_str(), std::thread::hardware_concurrency(), runs,
                    qv::bench::loadAverageText().c_str());
        breakdown(1280, 720, runs);
        breakdown(1920, 1080, runs);
        breakdown(3840, 2160, runs);
        std::printf("%s\n", qv::bench::loadAverageText().c_str());
        return 0;
    }
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const int steadyFrames = argc > 2 ? std::max(25, std::atoi(argv[2])) : 25 * 60;
    std::printf("renderer: %s, %u cores, %d runs per figure, %s\n",
                qv::SharedGl::rendererName().c_str(), std::thread::hardware_concurrency(), runs,
                qv::bench::loadAverageText().c_str());
    run(1280, 720, runs);
    run(1920, 1080, runs);
    run(3840, 2160, runs);
    runLetterboxed(1280, 720, runs);
    runLetterboxed(1920, 1080, runs);
    runLetterboxed(3840, 2160, runs);
    steadyPlay(steadyFrames);
    std::printf("%s\n", qv::bench::loadAverageText().c_str());
    return 0;
}
