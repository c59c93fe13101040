/*
 * Renders one movie frame at a time: a decoded picture, darkened strips behind the waveform bands,
 * the bands, the playhead and the timecode, composed on the GPU and read back into a pooled pixel
 * buffer. Creation builds the context, programs and targets up front and gives null if a required
 * one fails, so composition only has to deal with errors of the moment. Both public composition
 * calls meet in one private routine that holds a lock from start to end, because they share the
 * context, the textures and the transfer buffers. Within it, off-screen passes come first, then
 * the video, then the layers back to front, then scaling and read-back. Marker inflation and the
 * duration average have small locks of their own, so other threads can use them while a frame is
 * being composed.
 */
#include "engine/GlCompositor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ScrubDiagLog.h"
#include "engine/base/Checked.h"
#include "engine/base/EngineSettings.h"
#include "engine/gl/GlCompositorImpl.h"

namespace qv {
namespace {

// Only the playhead overlay is multisampled: it is drawn again only when the playhead changes.
// A frame is drawn at one sample per pixel, its edges weighed by their coverage in the shaders.
constexpr int kOverlaySamples = 2;
constexpr int kOutputPoolMinimum = 6;
// Limits only what is reported: the running average behind it keeps its real value, so an average
// of 42 ms is announced as 30 ms.
constexpr uint64_t kPredictedDurationCapNs = 30'000'000;

// The automatic long-edge cap: a software renderer composes at most 1080p, a GPU 2160p.
double maxLongEdgeFor(bool softwareRenderer) { return softwareRenderer ? 1920.0 : 3840.0; }

// The casts to unsigned char matter: tolower is undefined for negative values, which a plain char
// takes for bytes above 127 on many platforms.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// ---- Construction ----

std::shared_ptr<GlCompositor> GlCompositor::create(int width, int height,
                                                   std::optional<int> outputWidth,
                                                   std::optional<int> outputHeight, GlGroup group,
                                                   const HostClock& clock) {
    // A missing output size falls back to the render size, and either way at least 2 pixels are
    // kept. A render 1 pixel wide without an output size thus gets an output of 2, which differs
    // from it and brings in the scaling pass below.
    const int outW = std::max(outputWidth.value_or(width), 2);
    const int outH = std::max(outputHeight.value_or(height), 2);

    std::unique_ptr<GlContext> context;
    // An unusable size never reaches context creation; it leaves the pointer null, so it shares
    // the log line and the null return with a context that could not be made.
    if (width >= 1 && height >= 1) context = GlContext::create();
    if (!context) {
        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("GlCompositor init ÉCHEC : préconditions non réunies (rendu " +
                              sizeText(width, height) + ", GL device " +
                              (SharedGl::available() ? "ok" : "ABSENT") + ")");
        }
        return nullptr;
    }

    // From here the context and all GL objects belong to Impl, so an early return cleans up by
    // itself. The current-context scope below is declared after it and therefore ends first,
    // before Impl's destructor opens its own.
    auto d = std::make_unique<Impl>(clock, std::move(context));
    d->width = width;
    d->height = height;
    d->outputWidth = outW;
    d->outputHeight = outH;
    d->playheadOverlayBounds = {0, 0, width, height};
    d->group = group;
    d->rendererName = d->context->info().renderer;
    d->readsBgra = d->context->info().readsBgra;

    GlCurrentScope current(*d->context);
    if (!current.isCurrent()) return nullptr;
    const GlFunctions& gl = d->gl();
    gl.GenVertexArrays(1, &d->vertexArray);
    gl.GenBuffers(1, &d->uploadBuffer);
    gl.GenBuffers(1, &d->readBuffer);

    std::string error;
    std::optional<GlShaderModule> library = GlShaderModule::compile(gl, error);
    if (!library) {
        ScrubDiagLog::log(
            "GlCompositor init ÉCHEC : compilation de la bibliothèque de "
            "shaders refusée par le GPU (" +
            d->rendererName + ") : " + error);
        return nullptr;
    }
    auto pipeline = [&](std::string_view vertex, std::string_view fragment, GlBlend blend,
                        GlWriteMask mask = GlWriteMask::All) {
        return library->makePipeline(vertex, fragment, blend, mask, d->rendererName);
    };
    // In the order of the pipeline table; only the P3 conversion may be missing. Whatever was
    // made before a failure is deleted by Impl's destructor.
    d->videoP3Pipeline = pipeline("blit_vertex", "video_p3d65_to_rec709_fragment", GlBlend::Off);
    // Each row names the field to fill, so a program is owned by Impl as soon as it exists. Edges
    // and columns share a fragment shader but not a blend: the column pass overwrites its target,
    // while the edges are laid over the picture. The two tile programs write different channels,
    // red for the fill and green for the outline, so that one texture can carry both.
    const struct {
        GlPipeline* field;
        const char* vertex;
        const char* fragment;
        GlBlend blend;
        GlWriteMask mask;
    } required[] = {
        {&d->blitPipeline, "blit_vertex", "blit_fragment", GlBlend::Off, GlWriteMask::All},
        {&d->videoPipeline, "blit_vertex", "video_fragment", GlBlend::Off, GlWriteMask::All},
        {&d->barPipelines.edges, "bar_edge_vertex", "bar_fragment", GlBlend::Premultiplied,
         GlWriteMask::All},
        {&d->barPipelines.columns, "blit_vertex", "bar_fragment", GlBlend::Off, GlWriteMask::All},
        {&d->fewBarPipelines.edges, "bar_edge_vertex", "bar_few_fragment", GlBlend::Premultiplied,
         GlWriteMask::All},
        {&d->fewBarPipelines.columns, "blit_vertex", "bar_few_fragment", GlBlend::Off,
         GlWriteMask::All},
        {&d->barBodyPipeline, "bar_body_vertex", "bar_body_fragment", GlBlend::Premultiplied,
         GlWriteMask::All},
        {&d->solidPipeline, "solid_vertex", "solid_fragment", GlBlend::StraightAlpha,
         GlWriteMask::All},
        {&d->triPipeline, "tri_vertex", "solid_fragment", GlBlend::StraightAlpha, GlWriteMask::All},
        {&d->overlayBlitPipeline, "blit_vertex", "blit_fragment", GlBlend::Premultiplied,
         GlWriteMask::All},
        {&d->tileBarFillPipeline, "tilebar_vertex", "tilebar_fragment", GlBlend::Off,
         GlWriteMask::RedOnly},
        {&d->tileBarOutlinePipeline, "tilebar_vertex", "tilebar_fragment", GlBlend::Off,
         GlWriteMask::GreenOnly},
        {&d->tileBlitPipeline, "tileblit_vertex", "tileblit_fragment", GlBlend::StraightAlpha,
         GlWriteMask::All},
        {&d->rectBlitPipeline, "rectblit_vertex", "rectblit_fragment", GlBlend::Premultiplied,
         GlWriteMask::All},
        {&d->backgroundPipeline, "coverage_rect_vertex", "solid_coverage_fragment",
         GlBlend::StraightAlpha, GlWriteMask::All},
        {&d->dimPipeline, "solid_vertex", "solid_fragment", GlBlend::StraightAlpha,
         GlWriteMask::Colour},
    };
    for (const auto& r : required) {
        std::optional<GlPipeline> made = pipeline(r.vertex, r.fragment, r.blend, r.mask);
        if (!made) return nullptr;
        *r.field = *made;
    }
    // Looked up once because the playhead overlay sets these two for every rectangle it draws.
    d->solidRectUniform = d->solidPipeline.uniform(gl, "u_rect");
    d->solidColorUniform = d->solidPipeline.uniform(gl, "u_color");

    auto overlayMs = makeMultisampleTarget(gl, GL_RGBA8, kOverlaySamples, width, height);
    auto overlay = makeTextureTarget(gl, GL_RGBA8, width, height);
    // In the order of the video's and the output's bytes where the context can render so.
    auto frame = makeBgraTextureTarget(gl, width, height);
    // Remembered because it decides later whether a video of the render size can be uploaded
    // straight into the frame's texture, without being drawn.
    d->framesHoldBgra = frame.has_value();
    if (!frame) frame = makeTextureTarget(gl, GL_RGBA8, width, height);
    // One texel per frame column and one row per band: row 0 for the primary band, row 1 for the
    // second.
    auto barColumns = makeTextureTarget(gl, GL_RGBA8, width, 2);
    // The targets that were made are handed to Impl before the joint check, so that its destructor
    // deletes them when one of the others failed.
    if (overlayMs) d->playheadOverlayMsTarget = *overlayMs;
    if (overlay) d->playheadOverlayTarget = *overlay;
    if (frame) d->frameTarget = *frame;
    if (barColumns) d->barColumnTarget = *barColumns;
    if (!overlayMs || !overlay || !frame || !barColumns) return nullptr;
    // One texel per strip of bars and one row per band. The four floats are the strip's first row,
    // the start and end of its solid body, and its end row.
    d->barStripRowsTexture = makeTexture(gl, GL_RGBA32F, d->barStripCount(), 2);
    if (d->barStripRowsTexture == 0) return nullptr;
    // Float textures cannot be filtered: nearest keeps the texture complete.
    gl.BindTexture(GL_TEXTURE_2D, d->barStripRowsTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    d->outputPool = PixelBufferPool::create(outW, outH, kOutputPoolMinimum);
    if (!d->outputPool) return nullptr;

    // With equal sizes both optionals stay empty, which is how the scaling pass knows to do
    // nothing and the read-back to take the frame itself.
    if (outW != width || outH != height) {
        d->downscaleTarget = makeTextureTarget(gl, GL_RGBA8, outW, outH);
        if (!d->downscaleTarget) return nullptr;
        d->downscalePipeline = pipeline("blit_vertex", "downscale_fragment", GlBlend::Off);
        if (!d->downscalePipeline) return nullptr;
        d->downscaleTexelUniform = d->downscalePipeline->uniform(gl, "u_srcTexel");
    }

    // The overlay starts fully transparent: no playhead until one is drawn.
    gl.BindFramebuffer(GL_FRAMEBUFFER, d->playheadOverlayTarget.framebuffer);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL keeps an error flag until it is asked for, so this one check also catches failures of
    // earlier setup calls that return nothing.
    if (gl.GetError() != GL_NO_ERROR) return nullptr;

    return std::shared_ptr<GlCompositor>(new GlCompositor(std::move(d)));
}

GlCompositor::GlCompositor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defaulted here rather than in a header because unique_ptr needs the complete Impl type to delete
// it.
GlCompositor::~GlCompositor() = default;

// Also runs for a half-built object when creation fails, so it must cope with members that were
// never filled. Optional parts are tested first, and GL ignores a request to delete program 0.
GlCompositor::Impl::~Impl() {
    GlCurrentScope current(*context);
    if (!current.isCurrent()) return;  // the context's objects go with it
    const GlFunctions& gl = this->gl();
    for (const GlPipeline* p :
         {&blitPipeline, &videoPipeline, &barPipelines.edges, &barPipelines.columns,
          &fewBarPipelines.edges, &fewBarPipelines.columns, &barBodyPipeline, &solidPipeline,
          &triPipeline, &overlayBlitPipeline, &tileBarFillPipeline, &tileBarOutlinePipeline,
          &tileBlitPipeline, &rectBlitPipeline, &backgroundPipeline, &dimPipeline}) {
        gl.DeleteProgram(p->program);
    }
    if (videoP3Pipeline) gl.DeleteProgram(videoP3Pipeline->program);
    if (downscalePipeline) gl.DeleteProgram(downscalePipeline->program);
    deleteTarget(gl, frameTarget);
    deleteTarget(gl, barColumnTarget);
    if (downscaleTarget) deleteTarget(gl, *downscaleTarget);
    deleteTarget(gl, playheadOverlayMsTarget);
    deleteTarget(gl, playheadOverlayTarget);
    if (videoTexture != 0) gl.DeleteTextures(1, &videoTexture);
    if (barStripRowsTexture != 0) gl.DeleteTextures(1, &barStripRowsTexture);
    timecodeOverlay.release(gl);
    if (tileCache) tileCache->release(gl);
    for (GLuint& texture : amplitudeTextures) {
        if (texture != 0) gl.DeleteTextures(1, &texture);
    }
    if (vertexArray != 0) gl.DeleteVertexArrays(1, &vertexArray);
    if (uploadBuffer != 0) gl.DeleteBuffers(1, &uploadBuffer);
    if (readBuffer != 0) gl.DeleteBuffers(1, &readBuffer);
}

// ---- Accessors ----

int GlCompositor::width() const { return impl_->width; }
int GlCompositor::height() const { return impl_->height; }
int GlCompositor::outputWidth() const { return impl_->outputWidth; }
int GlCompositor::outputHeight() const { return impl_->outputHeight; }
GlGroup GlCompositor::group() const { return impl_->group; }
bool GlCompositor::hasDownscale() const { return impl_->downscalePipeline.has_value(); }
bool GlCompositor::hasP3Conversion() const { return impl_->videoP3Pipeline.has_value(); }

// The value is held between 1 and 4, and infinity or not-a-number becomes 1. It shows up at the
// next composition, which copies it into the playhead's key and redraws the overlay if the key
// changed. Its own lock spares the caller from waiting for a composition in progress.
void GlCompositor::setMarkerInflation(float inflation) {
    const float value = std::isfinite(inflation) ? std::clamp(inflation, 1.0f, 4.0f) : 1.0f;
    std::lock_guard lock(impl_->markerInflationLock);
    impl_->markerInflation = value;
}

float GlCompositor::markerInflation() const {
    std::lock_guard lock(impl_->markerInflationLock);
    return impl_->markerInflation;
}

// A smoothed duration of past compositions, 0 until one has succeeded. The value is made
// non-negative before the conversion, since turning a negative double into an unsigned integer is
// undefined.
uint64_t GlCompositor::predictedCompositeDurationNs() const {
    std::lock_guard lock(impl_->compositeDurationLock);
    const double ns = std::max(impl_->compositeDurationEmaNs, 0.0);
    return std::min(static_cast<uint64_t>(ns), kPredictedDurationCapNs);
}

// ---- Composition ----

PixelBuffer GlCompositor::composite(const PixelBuffer& video, const WaveformWindow& waveform,
                                    const Params& params,
                                    const std::optional<WaveformWindow>& secondWaveform,
                                    ColourConversion colour, bool /*waitForGpu*/) {
    // Exactly one of the bars and tiles pointers is set by each overload. The wait flag is unused
    // because the read-back always finishes before the buffer is returned.
    return compose(video, &waveform, nullptr, params, secondWaveform, colour);
}

PixelBuffer GlCompositor::composite(const PixelBuffer& video,
                                    const WaveformTileContext& waveformTiles, const Params& params,
                                    const std::optional<WaveformWindow>& secondWaveform,
                                    ColourConversion colour, bool /*waitForGpu*/) {
    return compose(video, nullptr, &waveformTiles, params, secondWaveform, colour);
}

// Returns an empty buffer on any failure, and then leaves the duration average untouched. Callers
// on several threads are served one after another by the composition lock, which also covers the
// GL objects' cached sizes and the last uploaded frame.
PixelBuffer GlCompositor::compose(const PixelBuffer& video, const WaveformWindow* bars,
                                  const WaveformTileContext* tiles, const Params& params,
                                  const std::optional<WaveformWindow>& secondBars,
                                  ColourConversion colour) {
    Impl& d = *impl_;
    std::lock_guard lock(d.compositeLock);
    GlCurrentScope current(*d.context);
    if (!current.isCurrent()) return {};
    const GlFunctions& gl = d.gl();

    d.logColourChange(colour);
    // Must come before the vertex array is bound below, because a redraw of the overlay ends with
    // none bound. It also stands before the clock is read, so an occasional redraw does not
    // inflate the measured duration.
    d.renderPlayheadOverlayIfNeeded(params);
    const int64_t t0 = d.clock.nowNs();

    // Taken before the frame's own drawing, so that a pool with nothing to give ends the call
    // before the bands and the upload have cost anything.
    PixelBuffer output = d.outputPool->makeBuffer();
    if (!output) return {};

    gl.BindVertexArray(d.vertexArray);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The bands' column passes draw into a target of their own before the frame's drawing
    // starts: switching targets in the middle of a frame would make the renderer finish what it
    // has of the frame first. They are sent off before the video's upload, so that the renderer
    // draws them while this thread copies the picture instead of the frame waiting for them.
    const bool firstBars = params.waveformVisible && params.primaryBandVisible && bars != nullptr &&
                           d.prepareWaveformBars(*bars, params, 0);
    // Holds the parameters with the second band's colour, centre and height put in place of the
    // first's, so the same bar code serves both. It is emptied again when the preparation fails,
    // and the frame is then drawn without that band.
    std::optional<Params> second;
    if (params.waveformVisible && secondBars && params.secondBand) {
        second = Impl::secondBandParams(params);
        if (!d.prepareWaveformBars(*secondBars, *second, 1)) second.reset();
    }
    if (firstBars || second) gl.Flush();
    // Two ways for the picture to arrive: its bytes become the frame directly, or they go to a
    // texture of their own that is then drawn with scaling, letterboxing or colour conversion.
    const bool asItIs = d.copiesVideoAsItIs(video, colour);
    if (!(asItIs ? d.uploadPixels(video, d.frameTarget.texture, kGlBgraExt)
                 : d.uploadVideo(video))) {
        gl.BindVertexArray(0);
        return {};
    }

    // The column passes leave their own target bound with a viewport one row high, so both have to
    // be set again before anything is drawn into the frame.
    gl.BindFramebuffer(GL_FRAMEBUFFER, d.frameTarget.framebuffer);
    gl.Viewport(0, 0, d.width, d.height);
    // Computed once and shared by the darkening of the insides and the drawing of the edges, so
    // the two meet on the same pixel borders.
    const std::vector<Impl::BackgroundStrip> background = d.backgroundStrips(params);
    if (asItIs) {
        d.dimBackgroundInsides(background, params.backgroundOpacity);
    } else {
        d.drawVideo(colour, background, params.backgroundOpacity);
    }
    // Later draws cover earlier ones: strip edges, primary band, second band, then the playhead on
    // top. The insides of the strips are already dark at this point.
    if (params.waveformVisible) {
        d.drawBackgroundEdges(background, params.backgroundOpacity);
        if (firstBars) d.drawWaveformBars(*bars, params, 0);
        if (params.primaryBandVisible && tiles != nullptr) d.drawWaveformTiles(*tiles, params);
        if (second) d.drawWaveformBars(*secondBars, *second, 1);
        d.drawPlayheadOverlay();
    }
    // Outside the block above, so the timecode is shown even when the waveform is hidden.
    if (params.timecode && !params.timecode->text.empty()) d.drawTimecodeBox(params);

    d.downscale();
    const bool readBack = d.readBack(output);
    gl.BindVertexArray(0);
    // Errors raised by any draw since the last query surface here, and the filled buffer is then
    // given up rather than handed out with a faulty picture.
    if (!readBack || gl.GetError() != GL_NO_ERROR) return {};

    const double elapsedNs = static_cast<double>(std::max<int64_t>(d.clock.nowNs() - t0, 0));
    {
        std::lock_guard durationLock(d.compositeDurationLock);
        // An exponential average in which the newest frame weighs a fifth; 0 stands for no
        // measurement yet and is replaced outright. A first frame of 10 ms followed by one of 20
        // ms gives 0.2 × 20 + 0.8 × 10 = 12 ms.
        d.compositeDurationEmaNs = d.compositeDurationEmaNs == 0.0
                                       ? elapsedNs
                                       : 0.2 * elapsedNs + 0.8 * d.compositeDurationEmaNs;
    }
    return output;
}

void GlCompositor::Impl::logColourChange(ColourConversion colour) {
    if (colour == lastColour) return;
    // Recorded even when logging is off, so switching the log on later does not report an old
    // change as new.
    lastColour = colour;
    if (!ScrubDiagLog::isEnabled()) return;
    const bool on = colour == ColourConversion::P3D65ToRec709;
    std::string line = std::string("Couleur : conversion P3-D65 → Rec.709 ") +
                       (on ? "ACTIVÉE" : "désactivée") + " (compositeur " +
                       sizeText(width, height) + ")";
    if (on && !videoP3Pipeline) line += " — MAIS le pipeline est absent, image NON convertie";
    ScrubDiagLog::log(line);
}

// A conversion that was asked for but whose program is missing counts as none, and the plain video
// program is used.
bool GlCompositor::Impl::convertsColour(ColourConversion colour) const {
    return colour == ColourConversion::P3D65ToRec709 && videoP3Pipeline.has_value();
}

// Requires a match in size, byte order and colour, because nothing but a byte copy happens on this
// path: there is no draw in which to scale, swap or convert.
bool GlCompositor::Impl::copiesVideoAsItIs(const PixelBuffer& video,
                                           ColourConversion colour) const {
    return framesHoldBgra && video && video.width() == width && video.height() == height &&
           !convertsColour(colour);
}

// Keeps one texture for the video and skips the upload when the same frame is composed again, for
// example when only the playhead or the bands have changed.
bool GlCompositor::Impl::uploadVideo(const PixelBuffer& video) {
    if (!video) return false;
    const GlFunctions& gl = this->gl();
    const int w = video.width();
    const int h = video.height();
    if (w != videoTextureWidth || h != videoTextureHeight) {
        gl.DeleteTextures(1, &videoTexture);
        // Zeroed before the new texture is made: if that fails, the sizes differ from any real
        // video and the next call tries again.
        videoTextureWidth = videoTextureHeight = 0;
        videoTextureFrame.reset();
        videoTexture = makeTexture(gl, GL_RGBA8, w, h);
        if (videoTexture == 0) return false;
        // The bytes are B, G, R, A: swap red and blue when sampling.
        gl.BindTexture(GL_TEXTURE_2D, videoTexture);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        videoTextureWidth = w;
        videoTextureHeight = h;
    }
    if (video == videoTextureFrame) return true;
    // Forgotten before the upload and set only after it succeeds, so a failed upload cannot make
    // the texture pass for a frame it does not hold.
    videoTextureFrame.reset();
    if (!uploadPixels(video, videoTexture, GL_RGBA)) return false;
    videoTextureFrame = video;
    return true;
}

// Copies the image into a GL buffer and lets the texture read from there. The buffer's size is
// that of the whole image including row padding, and the same buffer serves both the video texture
// and the direct copy into the frame.
bool GlCompositor::Impl::uploadPixels(const PixelBuffer& image, GLuint texture, GLenum format) {
    const GlFunctions& gl = this->gl();
    const auto bytes = static_cast<GLsizeiptr>(image.byteCount());
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, uploadBuffer);
    // Storage is kept while the size stays: every frame's read-back has completed, so the GPU is
    // done with the previous upload by the time the next one maps the buffer. It is mapped
    // unsynchronised, not invalidated: a software renderer answers an invalidation with fresh
    // storage, whose pages the copy below then faults in at every frame.
    if (bytes != uploadBufferBytes) {
        gl.BufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        uploadBufferBytes = bytes;
    }
    void* mapped = gl.MapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytes,
                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    bool ok = mapped != nullptr;
    if (ok) {
        std::memcpy(mapped, image.data(), image.byteCount());
        // GL may report on unmapping that the contents were lost; the texture is then left alone
        // and the caller is told.
        ok = gl.UnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE;
    }
    if (ok) {
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // GL wants the row length in pixels, so padded rows are passed by their full stride: rows
        // of 7,744 bytes at 4 bytes a pixel give 1,936, even for an image 1,920 wide.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH,
                       static_cast<GLint>(image.bytesPerRow() / PixelBuffer::kBytesPerPixel));
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // With an unpack buffer bound, the last argument is an offset into it, so null means its
        // start.
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), format,
                         GL_UNSIGNED_BYTE, nullptr);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Must be unbound: the amplitude uploads pass ordinary memory addresses, which GL would
    // otherwise take for offsets into this buffer.
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return ok;
}

std::vector<GlCompositor::Impl::BackgroundStrip> GlCompositor::Impl::backgroundStrips(
    const Params& params) const {
    std::vector<BackgroundStrip> strips;
    // The negated comparison also turns away an opacity that is not a number.
    if (!params.waveformVisible || !(params.backgroundOpacity > 0.005f)) return strips;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float left = params.xInsetFraction;
    const float right = 1.0f - params.xInsetFraction;
    // An inset above one half puts the left edge right of the right one, 0.6 against 0.4, so the
    // edges are ordered before they are rounded.
    const float x0 = std::min(left, right) * W;
    const float x1 = std::max(left, right) * W;
    if (!std::isfinite(x0) || !std::isfinite(x1)) return strips;
    // With a merge gap of 0, overlapping bands come back as one strip, so their common area is not
    // darkened twice.
    for (const BandInterval& band : bandIntervals(params, 0.02f, 0.0f)) {
        const float y0 = std::min(band.top, band.bottom) * H;
        const float y1 = std::max(band.top, band.bottom) * H;
        if (!std::isfinite(y0) || !std::isfinite(y1)) continue;
        // Keeps the exact rectangle in fractions with two pixel roundings of it: inward for the
        // pixels wholly inside, outward for all it touches. Edges at rows 100.3 and 200.6 give an
        // inside from 101 to 200 and an outer extent from 100 to 201.
        strips.push_back({{left, band.top, right, band.bottom},
                          {std::ceil(x0), std::ceil(y0), std::floor(x1), std::floor(y1)},
                          {std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1)}});
    }
    return strips;
}

// Cuts the frame into rectangles that do not overlap and together cover it, each with the share of
// the video's brightness to keep. In a 100 × 100 frame, an inside from (10, 40) to (90, 60) at
// opacity 0.4 gives the rows above, a left piece, a middle one at 0.6, a right piece and the rows
// below.
std::vector<GlCompositor::Impl::VideoPiece> GlCompositor::Impl::videoPieces(
    const std::vector<BackgroundStrip>& background, float opacity) const {
    std::vector<VideoPiece> pieces;
    const auto add = [&](int x0, int y0, int x1, int y1, float keep) {
        if (x1 > x0 && y1 > y0) pieces.push_back({x0, y0, x1, y1, keep});
    };
    // A strip's whole-pixel edge as a pixel of the frame.
    const auto within = [](float edge, int size) {
        return static_cast<int>(std::clamp(edge, 0.0f, static_cast<float>(size)));
    };
    const float dimmed = 1.0f - std::clamp(opacity, 0.0f, 1.0f);
    int row = 0;  // every row above this one has its pieces
    // Relies on the strips coming from top to bottom, as the band intervals are sorted.
    for (const BackgroundStrip& strip : background) {
        if (!strip.hasInside()) continue;
        const float* in = strip.inner;
        // Never above the rows already handed out, so no pixel falls into two pieces.
        const int top = std::max(within(in[1], height), row);
        const int bottom = std::max(within(in[3], height), top);
        const int left = within(in[0], width);
        const int right = std::max(within(in[2], width), left);
        add(0, row, width, top, 1.0f);
        add(0, top, left, bottom, 1.0f);
        add(left, top, right, bottom, dimmed);
        add(right, top, width, bottom, 1.0f);
        row = bottom;
    }
    // The rows below the last strip, or the whole frame when there is none.
    add(0, row, width, height, 1.0f);
    return pieces;
}

void GlCompositor::Impl::drawVideo(ColourConversion colour,
                                   const std::vector<BackgroundStrip>& background, float opacity) {
    const GlFunctions& gl = this->gl();
    const double vw = videoTextureWidth;
    const double vh = videoTextureHeight;
    const double w = width;
    const double h = height;
    // Smaller differences in aspect are stretched away. A 1440 × 1080 video in a 1920 × 1080 frame
    // has a scale of 1 and 240 pixels left on either side, so its viewport runs from 240 to 1680.
    if (vw >= 1 && vh >= 1 && std::abs(vw / vh - w / h) > 0.001) {
        // Only here does the video leave pixels of the frame uncovered.
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Letterbox or pillarbox. GL viewports are whole pixels: the edges are rounded.
        const double s = std::min(w / vw, h / vh);
        const double x0 = (w - vw * s) / 2;
        const double y0 = (h - vh * s) / 2;
        const auto left = static_cast<GLint>(std::lround(x0));
        const auto top = static_cast<GLint>(std::lround(y0));
        // The size is the difference of two rounded edges rather than a rounded size, so the far
        // edge lands on its own nearest pixel.
        gl.Viewport(left, top, static_cast<GLsizei>(std::lround(x0 + vw * s)) - left,
                    static_cast<GLsizei>(std::lround(y0 + vh * s)) - top);
    }
    const GlPipeline& pipeline = convertsColour(colour) ? *videoP3Pipeline : videoPipeline;
    pipeline.use(gl);
    const GLint keep = pipeline.uniform(gl, "u_keep");
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, videoTexture);
    // The strips' insides are dimmed as the video is drawn instead of blended over it afterwards:
    // on a software renderer that blend costs about as much as drawing those pixels again. The
    // letterbox's black, dimmed, stays black.
    gl.Enable(GL_SCISSOR_TEST);
    for (const VideoPiece& piece : videoPieces(background, opacity)) {
        // Every piece draws the same triangle and only the scissor differs, so the picture is
        // sampled as in one single draw and no seam shows between pieces.
        gl.Scissor(piece.x0, piece.y0, piece.x1 - piece.x0, piece.y1 - piece.y0);
        gl.Uniform1f(keep, piece.keep);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
    }
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, width, height);
}

// The counterpart of the dimmed video pieces for a frame whose video was copied in: black blended
// at the given opacity leaves the same 1 − opacity of the picture. It draws whole pixels only and
// leaves the fractional borders to the edge pass.
void GlCompositor::Impl::dimBackgroundInsides(const std::vector<BackgroundStrip>& background,
                                              float opacity) {
    const GlFunctions& gl = this->gl();
    dimPipeline.use(gl);
    const GLint rect = dimPipeline.uniform(gl, "u_rect");
    gl.Uniform4f(dimPipeline.uniform(gl, "u_color"), 0.0f, 0.0f, 0.0f,
                 std::clamp(opacity, 0.0f, 1.0f));
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    for (const BackgroundStrip& strip : background) {
        if (!strip.hasInside()) continue;
        const float* in = strip.inner;
        gl.Uniform4f(rect, in[0] / W, in[1] / H, in[2] / W, in[3] / H);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }
}

// Darkens the ring between a strip's inside and its outer extent. The shader gets the exact
// rectangle along with the pixels to draw, so that a pixel the strip only partly covers can be
// darkened in part.
void GlCompositor::Impl::drawBackgroundEdges(const std::vector<BackgroundStrip>& background,
                                             float opacity) {
    if (background.empty()) return;
    const GlFunctions& gl = this->gl();
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    backgroundPipeline.use(gl);
    gl.Uniform2f(backgroundPipeline.uniform(gl, "u_viewSize"), W, H);
    gl.Uniform4f(backgroundPipeline.uniform(gl, "u_color"), 0.0f, 0.0f, 0.0f, opacity);
    const GLint rect = backgroundPipeline.uniform(gl, "u_rect");
    const GLint drawPx = backgroundPipeline.uniform(gl, "u_drawPx");
    const auto border = [&](float left, float top, float right, float bottom) {
        // An edge that falls exactly on a pixel border leaves no ring on that side, and nothing is
        // drawn for it.
        if (!(right > left) || !(bottom > top)) return;
        gl.Uniform4f(drawPx, left, top, right, bottom);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    };
    for (const BackgroundStrip& s : background) {
        gl.Uniform4f(rect, s.rect[0], s.rect[1], s.rect[2], s.rect[3]);
        const float* in = s.inner;
        const float* out = s.outer;
        // A strip too thin to hold a whole pixel was skipped by the dimming, so all of it is drawn
        // here.
        if (!s.hasInside()) {
            border(out[0], out[1], out[2], out[3]);
            continue;
        }
        // The upper and lower borders take the corners, and the side ones span only the inside's
        // rows, so no pixel is blended twice.
        border(out[0], out[1], out[2], in[1]);  // above the inside
        border(out[0], in[3], out[2], out[3]);  // below
        border(out[0], in[1], in[0], in[3]);    // left of it
        border(in[2], in[1], out[2], in[3]);    // right of it
    }
}

void GlCompositor::Impl::drawPlayheadOverlay() {
    // Outside its bounds the overlay is transparent: blending it there would change nothing, and
    // a full-frame blend costs as much as the video's own draw on a software renderer.
    const PixelRect& r = playheadOverlayBounds;
    if (r.width <= 0 || r.height <= 0) return;
    const GlFunctions& gl = this->gl();
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(r.x, r.y, r.width, r.height);
    overlayBlitPipeline.use(gl);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, playheadOverlayTarget.texture);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.Disable(GL_SCISSOR_TEST);
}

// Leaves its own framebuffer bound, so everything meant for the picture, the timecode included,
// has to be drawn before it.
void GlCompositor::Impl::downscale() {
    if (!downscaleTarget || !downscalePipeline) return;
    const GlFunctions& gl = this->gl();

    gl.BindFramebuffer(GL_FRAMEBUFFER, downscaleTarget->framebuffer);
    gl.Viewport(0, 0, outputWidth, outputHeight);
    downscalePipeline->use(gl);
    gl.Uniform2f(downscaleTexelUniform, 1.0f / static_cast<float>(width),
                 1.0f / static_cast<float>(height));
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, frameTarget.texture);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
}

// Copies the finished picture into the output buffer and waits for it. The upload code depends on
// this wait: it maps its buffer unsynchronised, trusting that the GPU has finished the previous
// frame.
bool GlCompositor::Impl::readBack(const PixelBuffer& output) {
    const GlFunctions& gl = this->gl();
    // Either source has the output's size, since the scaling target exists whenever the render
    // size differs.
    const GlTarget& source = downscaleTarget ? *downscaleTarget : frameTarget;
    const auto bytes = static_cast<GLsizeiptr>(output.byteCount());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, readBuffer);
    if (bytes != readBufferBytes) {
        gl.BufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        readBufferBytes = bytes;
    }
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ROW_LENGTH,
                   static_cast<GLint>(output.bytesPerRow() / PixelBuffer::kBytesPerPixel));
    gl.ReadPixels(0, 0, outputWidth, outputHeight, readsBgra ? kGlBgraExt : GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Mapping waits for the read-back to complete.
    const void* mapped = gl.MapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    bool ok = mapped != nullptr;
    if (ok) {
        if (readsBgra) {
            // Where the context cannot deliver blue first, the bytes arrive as red, green, blue,
            // alpha and are swapped during the copy instead.
            std::memcpy(output.data(), mapped, output.byteCount());
        } else {
            swapRedBlue(output.data(), static_cast<const uint8_t*>(mapped), output.byteCount());
        }
        ok = gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    }
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

// ---- Class-level rules ----

std::vector<GlCompositor::BandInterval> GlCompositor::bandIntervals(const Params& params,
                                                                    float margin, float mergeGap) {
    // The band height given in the parameters reaches to both sides of the centre: a centre of
    // 0.5, a height of 0.1 and a margin of 0.02 give 0.38 to 0.62. Results are fractions of the
    // frame, cut to 0 and 1 and sorted by top; with no band visible the list is empty.
    std::vector<BandInterval> strips;
    auto add = [&](float center, float halfHeight) {
        strips.push_back({std::max(center - halfHeight - margin, 0.0f),
                          std::min(center + halfHeight + margin, 1.0f)});
    };
    if (params.primaryBandVisible) add(params.bandCenterY, params.maxHeightFraction);
    if (params.secondBand)
        add(params.secondBand->bandCenterY, params.secondBand->maxHeightFraction);
    std::stable_sort(strips.begin(), strips.end(),
                     [](const BandInterval& a, const BandInterval& b) { return a.top < b.top; });
    std::vector<BandInterval> merged;
    for (const BandInterval& strip : strips) {
        // The comparison is strict, so with a gap of 0 bands that just touch stay apart. The
        // larger bottom is kept because the next strip may end inside the previous one.
        if (!merged.empty() && strip.top - merged.back().bottom < mergeGap) {
            merged.back().bottom = std::max(merged.back().bottom, strip.bottom);
        } else {
            merged.push_back(strip);
        }
    }
    return merged;
}

GlCompositor::Size GlCompositor::previewResolution(int nativeWidth, int nativeHeight,
                                                   int displayWidth, int displayHeight) {
    const double setting = EngineSettings::current().doubleValue("previewMaxLongEdge", 0.0);
    const std::optional<int64_t> cap = checkedInteger<int64_t>(setting);
    // A setting below 1, or one that does not convert to an integer, means the automatic limit.
    // Only a GPU is held to at least the native size; a software renderer may go below it to save
    // work.
    return previewResolution(nativeWidth, nativeHeight, displayWidth, displayHeight,
                             cap && *cap >= 1 ? static_cast<double>(*cap) : autoMaxLongEdge(),
                             sharedRendererIsSoftware() ? NativeFloor::off : NativeFloor::on);
}

// Scales the native size to cover the display, at most twofold, then applies the long-edge limit.
// A 1920 × 1080 movie on a 960 × 540 display stays at 1920 × 1080 with the floor on and becomes
// 960 × 540 with it off. An unknown display size counts as twofold.
GlCompositor::Size GlCompositor::previewResolution(int nativeWidth, int nativeHeight,
                                                   int displayWidth, int displayHeight,
                                                   double maxLongEdge, NativeFloor floor) {
    if (nativeWidth < 1 || nativeHeight < 1) return {nativeWidth, nativeHeight};
    const double nw = nativeWidth;
    const double nh = nativeHeight;
    double scale = 2.0;
    if (displayWidth >= 1 && displayHeight >= 1) {
        const double r = std::max(displayWidth / nw, displayHeight / nh);
        if (r < 2.0) scale = floor == NativeFloor::on ? std::max(r, 1.0) : r;
    }
    const double longEdge = scale * std::max(nw, nh);
    // Applied last, so the limit wins over the native floor: 5120 × 2880 under a limit of 3840 is
    // scaled by 0.75 to 3840 × 2160.
    if (maxLongEdge < longEdge) scale = scale * maxLongEdge / longEdge;
    return {static_cast<int>(std::round(scale * nw)), static_cast<int>(std::round(scale * nh))};
}

// Looks for the names of Mesa's software rasterisers anywhere in the text, since renderer strings
// usually carry further details. An unknown renderer counts as a GPU.
bool GlCompositor::isSoftwareRenderer(const std::optional<std::string>& renderer) {
    if (!renderer) return false;
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast"}) {
        if (containsIgnoringCase(*renderer, software)) return true;
    }
    return false;
}

double GlCompositor::autoMaxLongEdgeFor(const std::optional<std::string>& renderer) {
    return maxLongEdgeFor(isSoftwareRenderer(renderer));
}

bool GlCompositor::sharedRendererIsSoftware() {
    // Worked out at the first call and kept for the life of the process, even if the shared
    // device's availability changes afterwards.
    static const bool value = isSoftwareRenderer(
        SharedGl::available() ? std::optional<std::string>(SharedGl::rendererName())
                              : std::nullopt);
    return value;
}

double GlCompositor::autoMaxLongEdge() {
    return maxLongEdgeFor(sharedRendererIsSoftware());
}

bool GlCompositor::tileRendererEnabled() {
    // Read once, so a later change of the setting takes effect only after a restart.
    static const bool value = EngineSettings::current().boolValue("waveformTileRenderer", true);
    return value;
}

}  // namespace qv
