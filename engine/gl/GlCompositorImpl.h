#pragma once

// Internal to the compositor's files: the state behind GlCompositor and the drawing steps of a
// composition. Never include from a public engine header.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/PixelBufferPool.h"
#include "engine/gl/GlContext.h"
#include "engine/gl/GlObjects.h"
#include "engine/gl/TimecodeOverlay.h"
#include "engine/gl/WaveformTileCache.h"

namespace qv {

// Orientation: framebuffer row 0 is the top of the frame (the shaders map y = 0 to clip -1), so
// rendered textures, uploaded images and read-back rows all run top to bottom. A viewport or
// scissor y therefore counts from the top.
struct GlCompositor::Impl {
    Impl(const HostClock& clock, std::unique_ptr<GlContext> context)
        : clock(clock), context(std::move(context)) {}
    ~Impl();

    const GlFunctions& gl() const { return context->gl(); }

    // Immutable after construction.
    int width = 0;
    int height = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    GlGroup group = GlGroup::Queue;
    const HostClock& clock;
    std::string rendererName;
    bool readsBgra = false;
    // The frame's target holds B, G, R, A bytes, as the video and the output do.
    bool framesHoldBgra = false;

    // Held across one whole composition, with `context` current only inside it.
    std::mutex compositeLock;

    // Guarded by compositeLock; GL objects of `context`, used only while it is current.
    std::unique_ptr<GlContext> context;
    GlPipeline blitPipeline;   // a texture as it is
    GlPipeline videoPipeline;  // the video, dimmed where a background strip's inside lies over it
    std::optional<GlPipeline> videoP3Pipeline;  // the same with the P3-D65 conversion
    // A band of bars with their outlines is drawn in strips of pixel columns: the column pass
    // works out, into barColumnTarget, the colour each column has where every bar near it
    // covers the whole pixel; the strips' bodies take it from there, and only the rows around
    // the bars' ends work their pixels out one by one.
    struct BarPipelines {
        GlPipeline edges;    // the rows around the bars' ends
        GlPipeline columns;  // the column pass
    };
    BarPipelines barPipelines;     // for any bars
    BarPipelines fewBarPipelines;  // for bars few enough near each column (see the shaders)
    GlPipeline barBodyPipeline;    // the bodies
    GlPipeline solidPipeline;
    GlPipeline triPipeline;
    GlPipeline overlayBlitPipeline;
    GlPipeline tileBarFillPipeline;
    GlPipeline tileBarOutlinePipeline;
    GlPipeline tileBlitPipeline;
    GlPipeline rectBlitPipeline;
    GlPipeline backgroundPipeline;  // the background strips' edges, weighed by their coverage
    GlPipeline dimPipeline;         // black over the colour below, its alpha kept
    std::optional<GlPipeline> downscalePipeline;
    GLint solidRectUniform = -1;
    GLint solidColorUniform = -1;
    GLint downscaleTexelUniform = -1;
    GLuint vertexArray = 0;
    GlTarget frameTarget;                     // a frame at render size; the downscale's source
    std::optional<GlTarget> downscaleTarget;  // output size, only when the sizes differ
    GlTarget barColumnTarget;  // RGBA8, render width x 2: row `slot` for band slot 0 and 1
    // RGBA32F, one texel per strip of bars x 2: the strips' rows (first row, body top, body end,
    // end) of band slot 0 and 1.
    GLuint barStripRowsTexture = 0;
    GlTarget playheadOverlayMsTarget;
    GlTarget playheadOverlayTarget;  // premultiplied full-frame overlay, resolved
    GLuint videoTexture = 0;         // the frame's video, reallocated when its size changes
    int videoTextureWidth = 0;
    int videoTextureHeight = 0;
    // The frame whose pixels the video texture holds: a video frame lasts several compositions
    // (a 25 fps movie on a 60 Hz preview), and a held buffer is never refilled.
    PixelBuffer videoTextureFrame;
    GLuint uploadBuffer = 0;  // pixel unpack buffer of the video upload
    GLsizeiptr uploadBufferBytes = 0;
    GLuint readBuffer = 0;  // pixel pack buffer of the read-back
    GLsizeiptr readBufferBytes = 0;
    ColourConversion lastColour = ColourConversion::None;
    TimecodeOverlay timecodeOverlay;
    // Amplitudes of band 1 (slot 0) and band 2 (slot 1): one R32F row each, grown only.
    GLuint amplitudeTextures[2] = {0, 0};
    int amplitudeCapacities[2] = {0, 0};
    // What the playhead overlay now shows; absent until it has been drawn.
    struct PlayheadKey {
        float ratio = 0.0f;
        ColorRgba color;
        float bandCenterY = 0.0f;
        float maxHeightFraction = 0.0f;
        float xInsetFraction = 0.0f;
        std::optional<float> secondCenterY;
        std::optional<float> secondHeightFraction;
        bool primaryVisible = true;
        float markerInflation = 1.0f;
        float thickness = 1.0f;
        bool operator==(const PlayheadKey&) const = default;
    };
    std::optional<PlayheadKey> lastPlayheadKey;
    // Pixels of the overlay that may be other than transparent (y from the top); the blit of a
    // frame covers only these. Empty when the overlay holds nothing.
    struct PixelRect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    PixelRect playheadOverlayBounds;
    uint64_t playheadOverlayDraws = 0;           // for tests and benchmarks
    std::optional<WaveformTileCache> tileCache;  // band 1's tiles, made by the first tile drawing
    uint64_t tileFailureLogCount = 0;            // tiles missing when drawn; never reset
    std::optional<PixelBufferPool> outputPool;

    // Guarded by markerInflationLock.
    mutable std::mutex markerInflationLock;
    float markerInflation = 1.0f;

    // Guarded by compositeDurationLock.
    mutable std::mutex compositeDurationLock;
    double compositeDurationEmaNs = 0.0;

    // A black background strip behind the bands, spanning the band's width between the insets:
    // its own edges (fractions of the frame), and in window pixels the whole pixels wholly
    // inside it and the whole pixels it touches. The pixels wholly inside take the strip's
    // colour as it is; only the pixels its edges cross work their coverage out.
    struct BackgroundStrip {
        float rect[4];
        float inner[4];
        float outer[4];
        bool hasInside() const { return inner[2] > inner[0] && inner[3] > inner[1]; }
    };
    // The strips of a composition, top to bottom and apart; none when no background shows.
    std::vector<BackgroundStrip> backgroundStrips(const Params& params) const;
    // The parts of the frame the video is drawn in, each with the share of its colour it keeps:
    // the strips' insides at 1 - `opacity`, the rest at 1.
    struct VideoPiece {
        int x0, y0, x1, y1;  // window pixels, y from the top
        float keep;
    };
    std::vector<VideoPiece> videoPieces(const std::vector<BackgroundStrip>& background,
                                        float opacity) const;

    // Steps of a composition, in the order they run, each with compositeLock held and the
    // context current. The frame's target is bound with a full viewport when the drawing steps
    // run.
    void logColourChange(ColourConversion colour);
    bool convertsColour(ColourConversion colour) const;
    // Whether the video goes into the frame's target as it is: it fills the frame, the frame
    // holds its bytes in their order and no colour conversion changes them. Drawing it would
    // sample every pixel of the frame for the same bytes (a software renderer's costliest step
    // of a composition).
    bool copiesVideoAsItIs(const PixelBuffer& video, ColourConversion colour) const;
    // Copies `image` into `texture` (of the image's size) through the upload buffer, its bytes
    // read as `format`.
    bool uploadPixels(const PixelBuffer& image, GLuint texture, GLenum format);
    // Into videoTexture, for drawVideo.
    bool uploadVideo(const PixelBuffer& video);
    // Clears what the video leaves uncovered (letterbox or pillarbox bands) and draws it, with
    // the insides of the background strips of opacity `opacity` over it.
    void drawVideo(ColourConversion colour, const std::vector<BackgroundStrip>& background,
                   float opacity);
    // What drawVideo does to the insides of the background strips, over a video copied in.
    void dimBackgroundInsides(const std::vector<BackgroundStrip>& background, float opacity);
    // The rest of the background strips: the pixels their edges cross.
    void drawBackgroundEdges(const std::vector<BackgroundStrip>& background, float opacity);
    void downscale();
    bool readBack(const PixelBuffer& output);

    // Drawing of the bands, the playhead overlay and the timecode box (GlCompositor+Overlays.cpp).
    void renderPlayheadOverlayIfNeeded(const Params& params);
    // The pixels a playhead at x = xp can touch: its line or markers (halfWidth either side),
    // the strips, and markers markerHeight tall hanging from each strip's top.
    PixelRect overlayBounds(const std::vector<BandInterval>& strips, float xp, float halfWidth,
                            float markerHeight) const;
    // The band with the parameters it is drawn with: band 2 takes its own colour, centre and
    // height.
    static Params secondBandParams(const Params& params);
    // Uploads the amplitudes of band `slot` (0 or 1) and runs its column pass; false when there
    // is nothing to draw. Runs before the frame's drawing steps and leaves another target bound.
    bool prepareWaveformBars(const WaveformWindow& waveform, const Params& params, int slot);
    void setBandUniforms(const GlPipeline& pipeline, const WaveformWindow& waveform,
                         const Params& params) const;
    // The strips of pixel columns a band of bars is drawn in, and their rows, four floats a
    // strip. Worked out here from the amplitudes: in the vertex shader each of a strip's
    // eighteen vertices went through the strip's bars again on the composing thread.
    int barStripCount() const;
    std::vector<float> barStripRows(const WaveformWindow& waveform, const Params& params) const;
    // A bar's width as a fraction of the band's extent, and its outline's width in pixels (0:
    // no outline).
    static float barWidthFraction(const WaveformWindow& waveform, const Params& params);
    float outlinePixels(const Params& params) const;
    // The pipelines that draw `waveform` with `params`.
    const BarPipelines& barPipelinesFor(const WaveformWindow& waveform, const Params& params) const;
    // Draws a band whose preparation succeeded.
    void drawWaveformBars(const WaveformWindow& waveform, const Params& params, int slot);
    void drawWaveformTiles(const WaveformTileContext& context, const Params& params);
    void drawPlayheadOverlay();
    void drawTimecodeBox(const Params& params);
};

inline GlCompositor::Impl& glCompositorImpl(GlCompositor& compositor) { return *compositor.impl_; }

}  // namespace qv
