// The bands, the playhead overlay and the timecode box of a composition. Until they are drawn
// here, a frame shows the video and the background strips, and the overlay stays transparent.

#include "engine/gl/GlCompositorImpl.h"

namespace qv {

void GlCompositor::Impl::renderPlayheadOverlayIfNeeded(const Params& /*params*/) {}

void GlCompositor::Impl::drawWaveformBars(const WaveformWindow& /*waveform*/,
                                          const Params& /*params*/, int /*slot*/) {}

void GlCompositor::Impl::drawWaveformTiles(const WaveformTileContext& /*context*/,
                                           const Params& /*params*/) {}

void GlCompositor::Impl::drawTimecodeBox(const Params& /*params*/) {}

}  // namespace qv
