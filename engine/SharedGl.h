#pragma once

#include <string>

namespace qv {

// The two groups of compositors: card compositors and every other one (preview, first pipeline,
// gap frames). Each compositor owns its own GL context, so neither group ever waits behind the
// other; the group only names where a compositor belongs.
enum class GlGroup { Queue, CardQueue };

// The process's one EGL display and share group, set up on first use and never replaced: the
// first EGL device when the platform lists devices, else Mesa's surfaceless platform, whether or
// not an X display exists. Every GlCompositor creates its own context in this group.
// Thread: any.
class SharedGl {
public:
    SharedGl() = delete;

    // True when a display with OpenGL ES 3.0 was set up.
    static bool available();
    // The renderer's name (GL_RENDERER), empty without a display.
    static std::string rendererName();
};

}  // namespace qv
