#include "engine/gl/TimecodeOverlay.h"

#include <algorithm>

#include "engine/TimecodeRaster.h"
#include "engine/gl/GlObjects.h"

namespace qv {

std::optional<TimecodeOverlay::Rendered> TimecodeOverlay::texture(const GlFunctions& gl,
                                                                  const std::string& text,
                                                                  int heightPx,
                                                                  float background) {
    // NaN counts as no box.
    const float bg = background > 0.0f ? std::min(background, 1.0f) : 0.0f;
    const int h = std::clamp(heightPx, 8, 512);
    if (cache_ && cachedText_ == text && cachedHeightPx_ == h && cachedBackground_ == bg) {
        return cache_;
    }
    std::optional<TimecodeImage> image = rasterizeTimecode(text, h, bg);
    if (!image) return std::nullopt;
    const GLuint made = makeTexture(gl, GL_RGBA8, image->width, image->height);
    if (made == 0) return std::nullopt;
    gl.BindTexture(GL_TEXTURE_2D, made);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_RGBA,
                     GL_UNSIGNED_BYTE, image->rgba.data());
    release(gl);
    cache_ = Rendered{made, image->width, image->height, image->aspect()};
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
