#pragma once

// Internal to the compositor's files: never include from a public engine header.

#include <optional>
#include <string>

#include "engine/TimecodeRaster.h"
#include "engine/gl/GlFunctions.h"

namespace qv {

// The compositor's timecode box texture. Drawing text costs far more than the rest of a frame's
// overlays and the text changes at most once per video frame, so the last texture is kept and
// returned again while text, height and background opacity are unchanged. Used only by its
// compositor with the compositor's context current; a request that fails before the upload
// leaves the cache as it was.
class TimecodeOverlay {
public:
    struct Rendered {
        GLuint texture = 0;  // RGBA8, premultiplied, top row first
        int width = 0;
        int height = 0;
        float aspect = 0.0f;  // width / height
    };

    TimecodeOverlay() = default;
    TimecodeOverlay(const TimecodeOverlay&) = delete;
    TimecodeOverlay& operator=(const TimecodeOverlay&) = delete;

    // The texture of `text` for a box `heightPx` high (clamped to 8 ... 512) on a background of
    // opacity `background` (clamped to 0 ... 1). Nothing for an empty text or a failure.
    std::optional<Rendered> texture(const GlFunctions& gl, const std::string& text, int heightPx,
                                    float background);

    // Deletes the cached texture; call with the context current before the context goes.
    void release(const GlFunctions& gl);

    // Width over height of a box showing "00:00:00:00". Thread: any.
    static double nominalAspect();

private:
    TimecodeImage image_;  // the last text drawn, its storage kept for the next
    std::optional<Rendered> cache_;
    std::string cachedText_;
    int cachedHeightPx_ = 0;
    float cachedBackground_ = -1.0f;  // never matches a clamped request
};

}  // namespace qv
