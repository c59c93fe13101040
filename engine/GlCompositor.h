#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/GlCompositorParams.h"
#include "engine/PixelBuffer.h"
#include "engine/SharedGl.h"
#include "engine/WaveformInputs.h"
#include "engine/base/HostClock.h"

namespace qv {

// Turns one decoded video frame plus a frame's drawing parameters into one finished BGRA pixel
// buffer: letterboxed video, background strips behind the bands, the waveform bands, the playhead
// and the timecode box, drawn with OpenGL ES at the render size (2x multisampled) and, when the
// output size differs, filtered to it in a second pass.
//
// Each compositor owns a GL context in SharedGl's group and makes it current only while it holds
// its composite lock, releasing it at the end of every composition: any thread may compose, one
// composition at a time per compositor. Never compose, nor drop the last reference, on a thread
// where another GL context (Qt's) is current: libglvnd keeps one current context per thread
// across EGL and GLX, and the compositor's would replace it. Owners that compose from render
// threads hold it by shared_ptr, so it cannot be freed while a thread composes with it. Thread: any
// (locks inside).
class GlCompositor {
public:
    using Params = GlCompositorParams;

    // How the video's colours are drawn: as they are, or converted from P3-D65 to Rec.709. It
    // travels with each composition, so two callers sharing a compositor never see each other's.
    enum class ColourConversion { None, P3D65ToRec709 };

    // A vertical strip (frame fractions) occupied by a visible band.
    struct BandInterval {
        float top = 0.0f;
        float bottom = 0.0f;
        bool operator==(const BandInterval&) const = default;
    };

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    // Render size width x height (both at least 1); output size defaults to it (each at least
    // 2). Nothing when set-up fails; the reason is in the engine log.
    static std::shared_ptr<GlCompositor> create(int width, int height,
                                                std::optional<int> outputWidth = std::nullopt,
                                                std::optional<int> outputHeight = std::nullopt,
                                                GlGroup group = GlGroup::Queue,
                                                const HostClock& clock = HostClock::system());
    ~GlCompositor();
    GlCompositor(const GlCompositor&) = delete;
    GlCompositor& operator=(const GlCompositor&) = delete;

    int width() const;
    int height() const;
    int outputWidth() const;
    int outputHeight() const;
    GlGroup group() const;
    // A second pass filters the render to the output size.
    bool hasDownscale() const;
    // The P3-D65 to Rec.709 conversion could be built; without it the video is drawn unconverted.
    bool hasP3Conversion() const;

    // Composes one frame with band 1 drawn as bars from `waveform`. The result has the output
    // size and its pixels are on the CPU: the read-back has completed when the call returns, so
    // `waitForGpu` has no further effect on this platform. Empty when the frame cannot be made
    // (no output buffer, an empty video buffer, a GL failure).
    PixelBuffer composite(const PixelBuffer& video, const WaveformWindow& waveform,
                          const Params& params, const std::optional<WaveformWindow>& secondWaveform,
                          ColourConversion colour, bool waitForGpu);
    // The same with band 1 drawn from pre-rendered tiles.
    PixelBuffer composite(const PixelBuffer& video, const WaveformTileContext& waveformTiles,
                          const Params& params, const std::optional<WaveformWindow>& secondWaveform,
                          ColourConversion colour, bool waitForGpu);

    // Scale of the playhead line and markers: non-finite counts as 1, then clamped to 1 ... 4.
    void setMarkerInflation(float inflation);
    float markerInflation() const;

    // Smoothed duration of a composition, capped at 30 ms; 0 before the first one.
    uint64_t predictedCompositeDurationNs() const;

    // The strips of the visible bands, each widened by `margin`, sorted by top; strips closer than
    // `mergeGap` are merged (with 0, only overlapping ones).
    static std::vector<BandInterval> bandIntervals(const Params& params, float margin,
                                                   float mergeGap);

    // Whether a preview smaller than the movie is composed at the native size (sharper when it is
    // scaled down on a GPU) or at the display's (a software renderer: the native size would cost
    // it a picture several times larger to compose, read back and upload at every frame).
    enum class NativeFloor { on, off };

    // Render size of a preview compositor for a movie shown in a display (display 0 x 0 when
    // unknown): up to twice the native size, at least the display's, and at least the native size
    // except on a software renderer; long edge capped by the `previewMaxLongEdge` setting or else
    // autoMaxLongEdge().
    static Size previewResolution(int nativeWidth, int nativeHeight, int displayWidth,
                                  int displayHeight);
    // The same with the long-edge cap and the floor given.
    static Size previewResolution(int nativeWidth, int nativeHeight, int displayWidth,
                                  int displayHeight, double maxLongEdge,
                                  NativeFloor floor = NativeFloor::on);

    // Long-edge cap of automatic sizes, computed once per process: 1920 on a software renderer,
    // 3840 on a GPU or without GL.
    static double autoMaxLongEdge();
    // The rule behind it, for a renderer name (nothing: no GL).
    static double autoMaxLongEdgeFor(const std::optional<std::string>& renderer);
    // Whether a renderer name is one of Mesa's software rasterizers.
    static bool isSoftwareRenderer(const std::optional<std::string>& renderer);
    // Whether the shared GL context's renderer is one, looked up once per process (no GL: no).
    static bool sharedRendererIsSoftware();
    // The `waveformTileRenderer` setting (default true), read once per process.
    static bool tileRendererEnabled();

    // The state behind the compositor, defined in engine/gl/GlCompositorImpl.h for the
    // engine's GL code, its tests and benchmarks.
    struct Impl;
    friend Impl& glCompositorImpl(GlCompositor& compositor);

private:
    explicit GlCompositor(std::unique_ptr<Impl> impl);

    PixelBuffer compose(const PixelBuffer& video, const WaveformWindow* bars,
                        const WaveformTileContext* tiles, const Params& params,
                        const std::optional<WaveformWindow>& secondBars, ColourConversion colour);

    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
