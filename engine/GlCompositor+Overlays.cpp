// The bands, the playhead overlay and the timecode box of a composition. Until they are drawn
// here, a frame shows the video and the background strips, and the overlay stays transparent.

#include <algorithm>
#include <cmath>

#include "engine/gl/GlCompositorImpl.h"

namespace qv {

void GlCompositor::Impl::renderPlayheadOverlayIfNeeded(const Params& /*params*/) {}

void GlCompositor::Impl::drawWaveformBars(const WaveformWindow& /*waveform*/,
                                          const Params& /*params*/, int /*slot*/) {}

void GlCompositor::Impl::drawWaveformTiles(const WaveformTileContext& /*context*/,
                                           const Params& /*params*/) {}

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
    gl.Uniform4f(rectBlitPipeline.uniform(gl, "u_rect"), spec.centerX - w / 2,
                 spec.centerY - spec.heightFraction / 2, spec.centerX + w / 2,
                 spec.centerY + spec.heightFraction / 2);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, rendered->texture);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace qv
