// Band 1 drawn from the tile cache: which tiles a frame needs, and their blit with the past fade.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/ScrubDiagLog.h"
#include "engine/base/Checked.h"
#include "engine/gl/GlCompositorImpl.h"

namespace qv {
namespace {

using Tiles = WaveformTileCache;

// More visible tiles than this is an unusable scale, skipped rather than rendered.
constexpr int64_t kMaxTileSpread = 16;
// Misses are logged one by one up to this count, then every kMissLogEvery-th.
constexpr uint64_t kMissLogAll = 20;
constexpr uint64_t kMissLogEvery = 100;

}  // namespace

void GlCompositor::Impl::drawWaveformTiles(const WaveformTileContext& context,
                                           const Params& params) {
    const double W = width;
    const double H = height;
    const double inset = params.xInsetFraction;
    const double span = context.spanSeconds;
    const double extent = 1.0 - 2.0 * inset;
    if (!(extent > 0.01) || !(span > 0.001) || !std::isfinite(span) ||
        !std::isfinite(context.centerSeconds)) {
        return;
    }
    const double pixelsPerSecond = extent * W / span;
    if (!(pixelsPerSecond > 0.0) || !std::isfinite(pixelsPerSecond)) return;
    const double start = context.centerSeconds - span * double(params.playheadRatio);
    if (!std::isfinite(start)) return;

    // Tile texels map one to one onto render pixels, with room for the outline around the bars.
    const float outlinePx = std::max(static_cast<float>(width) * 1.5f / 3840.0f, 0.75f);
    const double halfPx = std::max(double(params.maxHeightFraction), 0.0) * H;
    const std::optional<int> textureHeight =
        checkedInteger<int>(std::max(std::ceil(2.0 * (outlinePx + halfPx)) + 2.0, 4.0));
    // A band too tall (or not a number) has no tile height: an unusable scale like the others.
    if (!textureHeight) return;
    const Tiles::Geometry geometry{pixelsPerSecond, *textureHeight,
                                   static_cast<float>(halfPx / *textureHeight), outlinePx};

    const std::optional<int64_t> first =
        checkedInteger<int64_t>(std::floor(pixelsPerSecond * start / Tiles::kTileWidth));
    const std::optional<int64_t> last =
        checkedInteger<int64_t>(std::floor(pixelsPerSecond * (start + span) / Tiles::kTileWidth));
    if (!first || !last || *last < *first || *last - *first > kMaxTileSpread) return;

    const double x0 = std::max(std::min(W, std::round(inset * W)), 0.0);
    const double x1 = std::min(W, std::round((1.0 - inset) * W));
    if (x1 < 0.0 || x1 <= x0) return;

    if (!tileCache) tileCache.emplace(tileBarFillPipeline, tileBarOutlinePipeline);
    const GlFunctions& gl = this->gl();

    // Look every tile up first: a rendering binds the cache's own targets.
    std::vector<std::pair<int64_t, GLuint>> found;
    for (int64_t i = *first; i <= *last; ++i) {
        const GLuint tile = tileCache->texture(gl, i, geometry, context.source);
        if (tile != 0) {
            found.emplace_back(i, tile);
            continue;
        }
        const uint64_t count = ++tileFailureLogCount;
        if (count <= kMissLogAll || count % kMissLogEvery == 0) {
            ScrubDiagLog::log("tuile waveform indisponible (index=" + std::to_string(i) +
                              ", occurrence n°" + std::to_string(count) +
                              ") — tuile sautée, le reste de la waveform est dessiné");
        }
    }

    gl.BindFramebuffer(GL_FRAMEBUFFER, frameTarget.framebuffer);
    gl.BindVertexArray(vertexArray);
    gl.Viewport(0, 0, width, height);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(static_cast<GLint>(x0), 0, static_cast<GLsizei>(x1 - x0), height);

    tileBlitPipeline.use(gl);
    const auto u = [&](const char* name) { return tileBlitPipeline.uniform(gl, name); };
    const ColorRgba c = params.waveformColor;
    gl.Uniform1i(u("u_texture"), 0);
    gl.Uniform4f(u("u_waveColor"), c.r, c.g, c.b, c.a);
    gl.Uniform2f(u("u_uRange"), float(Tiles::kBleed) / Tiles::kTextureWidth,
                 float(Tiles::kBleed + Tiles::kTileWidth) / Tiles::kTextureWidth);
    gl.Uniform1f(u("u_playheadRatio"), params.playheadRatio);
    gl.Uniform1f(u("u_outlineAlpha"), params.outlineIntensity);
    gl.Uniform1f(u("u_xInsetFrac"), params.xInsetFraction);
    const GLint rect = u("u_rect");
    // Centred on the band's centre line, the same for every tile.
    const double y0 = (H * double(params.bandCenterY) - *textureHeight / 2.0) / H;
    const double y1 = y0 + *textureHeight / H;
    gl.ActiveTexture(GL_TEXTURE0);
    for (const auto& [i, tile] : found) {
        // The tile's left edge in render pixels; both terms are large far into the timeline, so
        // their difference is taken in doubles.
        const double xL = inset * W + (double(i) * Tiles::kTileWidth - pixelsPerSecond * start);
        gl.Uniform4f(rect, float(xL / W), float(y0), float((xL + Tiles::kTileWidth) / W),
                     float(y1));
        gl.BindTexture(GL_TEXTURE_2D, tile);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }
    gl.Disable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, width, height);
}

}  // namespace qv
