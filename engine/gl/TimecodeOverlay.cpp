/*
 * Turns a timecode string into a GL texture and keeps one texture between calls. A request is
 * clamped and compared with the stored keys, and only a mismatch is drawn into a CPU image and
 * uploaded. The keys are written after the upload, together with the cached entry, so that they
 * describe what the texture holds.
 */
#include "engine/gl/TimecodeOverlay.h"

#include <algorithm>

#include "engine/TimecodeRaster.h"
#include "engine/gl/GlObjects.h"

namespace qv {

std::optional<TimecodeOverlay::Rendered> TimecodeOverlay::texture(const GlFunctions& gl,
                                                                  const std::string& text,
                                                                  int heightPx, float background) {
    // NaN counts as no box.
    const float bg = background > 0.0f ? std::min(background, 1.0f) : 0.0f;
    // Clamping comes before the lookup, so heights 600 and 512 both look for 512 and share one
    // texture.
    const int h = std::clamp(heightPx, 8, 512);
    if (cache_ && cachedText_ == text && cachedHeightPx_ == h && cachedBackground_ == bg) {
        return cache_;
    }
    if (!rasterizeTimecode(text, h, bg, image_)) return std::nullopt;
    // The next timecode of a running clock has the same size: it replaces the last one in its
    // texture instead of making the renderer allocate one a frame.
    const bool sameSize =
        cache_ && cache_->width == image_.width && cache_->height == image_.height;
    const GLuint texture =
        sameSize ? cache_->texture : makeTexture(gl, GL_RGBA8, image_.width, image_.height);
    if (texture == 0) return std::nullopt;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image_.width, image_.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     image_.rgba.data());
    // Deletes the old texture, whose size no longer fits. This has to precede the assignment
    // below: release() deletes whatever cache_ names and would otherwise take the new texture.
    if (!sameSize) release(gl);
    cache_ = Rendered{texture, image_.width, image_.height, image_.aspect()};
    cachedText_ = text;
    cachedHeightPx_ = h;
    cachedBackground_ = bg;
    return cache_;
}

void TimecodeOverlay::release(const GlFunctions& gl) {
    if (cache_) gl.DeleteTextures(1, &cache_->texture);
    cache_.reset();
    cachedText_.clear();
    cachedHeightPx_ = 0;
    cachedBackground_ = -1.0f;
}

double TimecodeOverlay::nominalAspect() { return timecodeNominalAspect(); }

}  // namespace qv
