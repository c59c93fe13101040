// The bands, the playhead overlay and the timecode box of a composition.

#include <algorithm>
#include <cmath>

#include "engine/base/Checked.h"
#include "engine/gl/GlCompositorImpl.h"

namespace qv {
namespace {

constexpr float kOverlayMargin = 0.007f;  // the playhead's strips reach this beyond the bars
constexpr float kBridgeFadeGap = 0.05f;   // bands closer than this grow a bridge
// Pixel columns of a strip of bars: narrow enough that a strip's rows follow the bars' heights,
// wide enough that the strips stay few.
constexpr int kBarStripWidth = 8;

}  // namespace

GlCompositor::Impl::PixelRect GlCompositor::Impl::overlayBounds(
    const std::vector<BandInterval>& strips, float xp, float halfWidth, float markerHeight) const {
    float bottom = 0.0f;
    for (const BandInterval& strip : strips)
        bottom = std::max({bottom, strip.bottom, strip.top + markerHeight});
    const double W = width;
    const double H = height;
    // A pixel more on each side for the anti-aliased edges.
    const auto x0 = checkedInteger<int64_t>(std::floor((xp - halfWidth) * W) - 1.0);
    const auto x1 = checkedInteger<int64_t>(std::ceil((xp + halfWidth) * W) + 1.0);
    const auto y0 = checkedInteger<int64_t>(std::floor(strips.front().top * H) - 1.0);
    const auto y1 = checkedInteger<int64_t>(std::ceil(bottom * H) + 1.0);
    // Not a number anywhere: the whole frame, as if there were no bounds.
    if (!x0 || !x1 || !y0 || !y1) return {0, 0, width, height};
    const int left = static_cast<int>(std::clamp<int64_t>(*x0, 0, width));
    const int right = static_cast<int>(std::clamp<int64_t>(*x1, 0, width));
    const int top = static_cast<int>(std::clamp<int64_t>(*y0, 0, height));
    const int bottomPx = static_cast<int>(std::clamp<int64_t>(*y1, 0, height));
    return {left, top, std::max(right - left, 0), std::max(bottomPx - top, 0)};
}

void GlCompositor::Impl::renderPlayheadOverlayIfNeeded(const Params& params) {
    PlayheadKey key;
    {
        std::lock_guard inflationLock(markerInflationLock);
        key.markerInflation = markerInflation;
    }
    key.ratio = params.playheadRatio;
    key.color = params.playheadColor;
    key.bandCenterY = params.bandCenterY;
    key.maxHeightFraction = params.maxHeightFraction;
    key.xInsetFraction = params.xInsetFraction;
    if (params.secondBand) {
        key.secondCenterY = params.secondBand->bandCenterY;
        key.secondHeightFraction = params.secondBand->maxHeightFraction;
    }
    key.primaryVisible = params.primaryBandVisible;
    key.thickness = params.playheadThickness;
    if (lastPlayheadKey == key) return;

    const GlFunctions& gl = this->gl();
    gl.BindFramebuffer(GL_FRAMEBUFFER, playheadOverlayMsTarget.framebuffer);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindVertexArray(vertexArray);
    gl.Viewport(0, 0, width, height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);

    // Straight-alpha blending onto transparent black leaves premultiplied colours.
    const std::vector<BandInterval> strips = bandIntervals(params, kOverlayMargin, 0.0f);
    PixelRect bounds;
    if (!strips.empty()) {
        const ColorRgba c = params.playheadColor;
        const float m = key.markerInflation;
        const float xp =
            params.xInsetFraction + params.playheadRatio * (1.0f - 2.0f * params.xInsetFraction);
        const float t = std::max(params.playheadThickness, 0.1f);
        const float lw = m * t / 1200.0f;
        const float hb = m * t * 0.003125f;
        const float mh = 2.0f * hb * 0.8660254f *
                         (static_cast<float>(width) / static_cast<float>(std::max(height, 1)));
        bounds = overlayBounds(strips, xp, std::max(lw, hb), mh);

        solidPipeline.use(gl);
        const auto rect = [&](float top, float bottom, float alpha) {
            gl.Uniform4f(solidRectUniform, xp - lw, top, xp + lw, bottom);
            gl.Uniform4f(solidColorUniform, c.r, c.g, c.b, c.a * alpha);
            gl.DrawArrays(GL_TRIANGLES, 0, 6);
        };
        for (const BandInterval& strip : strips) rect(strip.top, strip.bottom, 1.0f);
        float f = 1.0f;
        if (strips.size() == 2) {
            const float gap = strips[1].top - strips[0].bottom;
            if (gap < kBridgeFadeGap) {
                f = gap / kBridgeFadeGap;
                rect(strips[0].bottom, strips[1].top, 1.0f - f);
            }
        }

        triPipeline.use(gl);
        const GLint corners = triPipeline.uniform(gl, "u_p0p1");
        const GLint apex = triPipeline.uniform(gl, "u_p2");
        const GLint colour = triPipeline.uniform(gl, "u_color");
        for (size_t i = 0; i < strips.size(); ++i) {
            const float alpha = i == 0 ? 1.0f : f;
            if (i > 0 && !(f > 0.01f)) continue;
            const float top = strips[i].top;
            gl.Uniform4f(corners, xp - hb, top, xp + hb, top);
            gl.Uniform2f(apex, xp, top + mh);
            gl.Uniform4f(colour, c.r, c.g, c.b, c.a * alpha);
            gl.DrawArrays(GL_TRIANGLES, 0, 3);
        }
    }

    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, playheadOverlayMsTarget.framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, playheadOverlayTarget.framebuffer);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindVertexArray(0);
    // The key names what the overlay shows only once it really shows it: a failed drawing is
    // tried again by the next composition instead of leaving a stale playhead. Whatever it left
    // in the texture is blended whole meanwhile.
    if (gl.GetError() != GL_NO_ERROR) {
        playheadOverlayBounds = {0, 0, width, height};
        return;
    }
    playheadOverlayBounds = bounds;
    lastPlayheadKey = key;
    ++playheadOverlayDraws;
}

GlCompositor::Params GlCompositor::Impl::secondBandParams(const Params& params) {
    Params second = params;
    second.waveformColor = params.secondBand->color;
    second.bandCenterY = params.secondBand->bandCenterY;
    second.maxHeightFraction = params.secondBand->maxHeightFraction;
    second.secondBand.reset();
    return second;
}

bool GlCompositor::Impl::prepareWaveformBars(const WaveformWindow& waveform, const Params& params,
                                             int slot) {
    const GlFunctions& gl = this->gl();
    const int n = static_cast<int>(waveform.values.size());
    if (slot < 0 || slot > 1) return false;
    GLuint& texture = amplitudeTextures[slot];
    int& capacity = amplitudeCapacities[slot];
    if (capacity < n) {
        if (texture != 0) gl.DeleteTextures(1, &texture);
        texture = makeTexture(gl, GL_R32F, n, 1);
        capacity = texture != 0 ? n : 0;
        if (texture != 0) {
            // Float textures cannot be filtered: nearest keeps the texture complete.
            gl.BindTexture(GL_TEXTURE_2D, texture);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    if (n == 0 || texture == 0) return false;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const std::vector<float> rows = barStripRows(waveform, params);
    gl.BindTexture(GL_TEXTURE_2D, barStripRowsTexture);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, slot, static_cast<GLsizei>(rows.size() / 4), 1, GL_RGBA,
                     GL_FLOAT, rows.data());
    // The column pass reads the amplitudes from unit 0.
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, n, 1, GL_RED, GL_FLOAT, waveform.values.data());

    // Row `slot` of the column target takes, for each column, the colour of the frame row that
    // holds the band's centre line: inside every body, whichever strip the column is in.
    gl.BindFramebuffer(GL_FRAMEBUFFER, barColumnTarget.framebuffer);
    gl.Viewport(0, slot, width, 1);
    const GlPipeline& columns = barPipelinesFor(waveform, params).columns;
    columns.use(gl);
    setBandUniforms(columns, waveform, params);
    const float centreRow = std::floor(params.bandCenterY * static_cast<float>(height));
    gl.Uniform2f(columns.uniform(gl, "u_pixelOffset"), 0.0f, centreRow - static_cast<float>(slot));
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

int GlCompositor::Impl::barStripCount() const {
    return (width + kBarStripWidth - 1) / kBarStripWidth;
}

std::vector<float> GlCompositor::Impl::barStripRows(const WaveformWindow& waveform,
                                                    const Params& params) const {
    const int count = static_cast<int>(waveform.values.size());
    const double W = width;
    const double H = height;
    const double extent = 1.0 - 2.0 * double(params.xInsetFraction);
    const double pitch = double(waveform.stepFraction) * extent * W;
    const double origin =
        (double(params.xInsetFraction) + double(waveform.firstOffsetFraction) * extent) * W;
    const double outlinePx = outlinePixels(params);
    // How far from its centre a bar with its outline can reach a column's sample positions, as
    // the shaders' barsNear takes it, and no less.
    const double reachX = std::abs(double(barWidthFraction(waveform, params)) * 0.5 * extent * W) +
                          outlinePx + 0.0625;
    const double centre = double(params.bandCenterY) * H;
    const double maxHeightPx = std::abs(double(params.maxHeightFraction)) * H;
    // Room for the shaders' float rounding: the rows from first to end hold a little more than
    // the bars reach and the body a little less than the rows inside all of them, so that a row
    // in doubt is drawn by the edges' shader, which works each of its pixels out.
    constexpr double kSpare = 1.0 / 64.0;

    std::vector<float> rows(static_cast<size_t>(barStripCount()) * 4, 0.0f);
    for (int strip = 0; strip < barStripCount(); ++strip) {
        const double x0 = double(strip) * kBarStripWidth;
        const double x1 = std::min(x0 + kBarStripWidth, W);
        // The bars near the strip's columns, a bar more on either side; all of them when they
        // stand at one place.
        int first = 0;
        int last = count - 1;
        if (std::abs(pitch) > 0.0) {
            double lo = (x0 + 0.125 - reachX - origin) / pitch;
            double hi = (x1 - 0.125 + reachX - origin) / pitch;
            if (pitch < 0.0) std::swap(lo, hi);
            lo = std::clamp(std::ceil(lo) - 1.0, -1.0, double(count));
            hi = std::clamp(std::floor(hi) + 1.0, -1.0, double(count));
            if (std::isfinite(lo) && std::isfinite(hi)) {
                first = std::max(static_cast<int>(lo), 0);
                last = std::min(static_cast<int>(hi), count - 1);
            }
        }
        double tallest = 0.0;
        double shortest = first <= last ? 1.0 : 0.0;
        for (int i = first; i <= last; ++i) {
            const float value = waveform.values[static_cast<size_t>(i)];
            // Not a number: the rows any bar could take, none of them as body.
            const double a = std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 1.0);
            tallest = std::max(tallest, std::isnan(value) ? 1.0 : a);
            shortest = std::min(shortest, a);
        }
        const double reachY = tallest * maxHeightPx + outlinePx;
        const double top = std::clamp(std::floor(centre - reachY - kSpare), 0.0, H);
        const double end = std::clamp(std::ceil(centre + reachY + kSpare), top, H);
        const double inner = shortest * maxHeightPx;
        double bodyTop = std::clamp(std::ceil(centre - inner + kSpare), top, end);
        double bodyEnd = std::clamp(std::floor(centre + inner - kSpare), top, end);
        if (!(inner >= 1.0) || !(bodyEnd > bodyTop)) bodyTop = bodyEnd = top;
        // Not a number anywhere (clamp keeps it): no rows.
        if (!std::isfinite(top + end + bodyTop + bodyEnd)) continue;
        float* r = &rows[static_cast<size_t>(strip) * 4];
        r[0] = static_cast<float>(top);
        r[1] = static_cast<float>(bodyTop);
        r[2] = static_cast<float>(bodyEnd);
        r[3] = static_cast<float>(end);
    }
    return rows;
}

void GlCompositor::Impl::setBandUniforms(const GlPipeline& pipeline, const WaveformWindow& waveform,
                                         const Params& params) const {
    const GlFunctions& gl = this->gl();
    const ColorRgba wc = params.waveformColor;
    const float barWidth = barWidthFraction(waveform, params);
    const float alpha = params.outlineIntensity;
    const float outlinePx = outlinePixels(params);
    // A name the program does not use has no location, and setting it does nothing.
    const auto u = [&](const char* name) { return pipeline.uniform(gl, name); };
    gl.Uniform1i(u("u_amplitudes"), 0);
    gl.Uniform1i(u("u_barCount"), static_cast<GLint>(waveform.values.size()));
    gl.Uniform2f(u("u_viewSize"), float(width), float(height));
    gl.Uniform4f(u("u_waveColor"), wc.r, wc.g, wc.b, wc.a);
    gl.Uniform1f(u("u_playheadRatio"), params.playheadRatio);
    gl.Uniform1f(u("u_maxHeightFrac"), params.maxHeightFraction);
    gl.Uniform1f(u("u_barWidthFrac"), barWidth);
    gl.Uniform1f(u("u_bandCenterY"), params.bandCenterY);
    gl.Uniform1f(u("u_xInsetFrac"), params.xInsetFraction);
    gl.Uniform1f(u("u_firstOffsetFrac"), waveform.firstOffsetFraction);
    gl.Uniform1f(u("u_stepFrac"), waveform.stepFraction);
    gl.Uniform2f(u("u_outlineInflate"), outlinePx / float(width), outlinePx / float(height));
    gl.Uniform1f(u("u_outlineAlpha"), outlinePx > 0.0f ? alpha : 0.0f);
    gl.Uniform1i(u("u_stripWidth"), kBarStripWidth);
    gl.Uniform2f(u("u_pixelOffset"), 0.0f, 0.0f);
}

float GlCompositor::Impl::barWidthFraction(const WaveformWindow& waveform, const Params& params) {
    return params.barWidthFraction > 0.0f ? params.barWidthFraction : waveform.stepFraction;
}

float GlCompositor::Impl::outlinePixels(const Params& params) const {
    // 1.5 pixels at a 3840-pixel render width, scaled with the width, at least 0.75 pixel.
    return params.outlineIntensity > 0.001f
               ? std::max(static_cast<float>(width) * 1.5f / 3840.0f, 0.75f)
               : 0.0f;
}

const GlCompositor::Impl::BarPipelines& GlCompositor::Impl::barPipelinesFor(
    const WaveformWindow& waveform, const Params& params) const {
    // How many bars can reach the sample positions of one pixel column, as the shaders' barsNear
    // finds them: the bars whose centres lie in a span of 0.75 pixel grown by the reach on
    // either side (a hundredth to spare for the shaders' rounding).
    const double W = width;
    const double extent = 1.0 - 2.0 * double(params.xInsetFraction);
    const double pitch = std::abs(double(waveform.stepFraction) * extent * W);
    const double barWidth = barWidthFraction(waveform, params);
    const auto atMost = [&](double inflatePx) {
        const double reach = std::abs(barWidth * 0.5 * extent * W + inflatePx) + 0.0625;
        return std::floor((0.75 + 2.0 * reach) / pitch + 0.01) + 1.0;
    };
    // Not a number or no pitch (every bar at one place) compares false: any bars.
    const bool few = pitch > 0.0 && atMost(outlinePixels(params)) <= 4.0 && atMost(0.0) <= 2.0;
    return few ? fewBarPipelines : barPipelines;
}

void GlCompositor::Impl::drawWaveformBars(const WaveformWindow& waveform, const Params& params,
                                          int slot) {
    const GlFunctions& gl = this->gl();
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, amplitudeTextures[slot]);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, barColumnTarget.texture);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, barStripRowsTexture);
    const GLsizei strips = barStripCount();
    const auto useStrips = [&](const GlPipeline& pipeline) {
        pipeline.use(gl);
        setBandUniforms(pipeline, waveform, params);
        gl.Uniform1i(pipeline.uniform(gl, "u_stripRows"), 2);
        gl.Uniform1i(pipeline.uniform(gl, "u_bandSlot"), slot);
    };

    useStrips(barBodyPipeline);
    gl.Uniform1i(barBodyPipeline.uniform(gl, "u_columnColours"), 1);
    gl.Uniform1i(barBodyPipeline.uniform(gl, "u_columnRow"), slot);
    gl.DrawArrays(GL_TRIANGLES, 0, 6 * strips);

    useStrips(barPipelinesFor(waveform, params).edges);
    gl.DrawArrays(GL_TRIANGLES, 0, 12 * strips);
    gl.ActiveTexture(GL_TEXTURE0);
}

void GlCompositor::Impl::drawTimecodeBox(const Params& params) {
    const Params::TimecodeSpec& spec = *params.timecode;
    const float H = static_cast<float>(height);
    const int heightPx = static_cast<int>(std::lround(spec.heightFraction * H));
    const GlFunctions& gl = this->gl();
    const std::optional<TimecodeOverlay::Rendered> rendered =
        timecodeOverlay.texture(gl, spec.text, heightPx, spec.background);
    if (!rendered) return;
    // The box keeps the texture's aspect in pixels of the render size; it is not clipped.
    const float w = spec.heightFraction * rendered->aspect * H / std::max(float(width), 1.0f);
    rectBlitPipeline.use(gl);
    gl.Uniform2f(rectBlitPipeline.uniform(gl, "u_viewSize"), float(width), float(H));
    gl.Uniform4f(rectBlitPipeline.uniform(gl, "u_rect"), spec.centerX - w / 2,
                 spec.centerY - spec.heightFraction / 2, spec.centerX + w / 2,
                 spec.centerY + spec.heightFraction / 2);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, rendered->texture);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace qv
