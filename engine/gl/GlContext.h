#pragma once

// Internal to the engine's GL code: never include from a public engine header.

#include "engine/gl/GlFunctions.h"

#include <memory>
#include <string>

namespace qv {

// What every context of the process shares: one EGL display, one share-group root and the
// loaded GL entry points. Set up once, on first use, and kept for the process's life.
struct GlDisplayInfo {
    GlFunctions gl;
    std::string renderer;    // GL_RENDERER
    bool readsBgra = false;  // GL_EXT_read_format_bgra: glReadPixels can give BGRA directly
};

// The shared display's facts, or nullptr when no EGL display with OpenGL ES 3.0 exists.
const GlDisplayInfo* glDisplayInfo();

// One OpenGL ES 3.0 context in the shared group, with no surface (rendering goes to framebuffer
// objects). It is current on at most one thread at a time: the owner makes it current for a piece
// of work and releases it at the end, so the work may run on any thread.
// Never make it current on a thread where another GL context (Qt's, for example) is current:
// libglvnd keeps one current context per thread across EGL and GLX.
class GlContext {
public:
    // nullptr when the display is unavailable or the context cannot be created.
    static std::unique_ptr<GlContext> create();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent();
    void release();

    const GlFunctions& gl() const { return info_.gl; }
    const GlDisplayInfo& info() const { return info_; }

private:
    GlContext(const GlDisplayInfo& info, void* context) : info_(info), context_(context) {}

    const GlDisplayInfo& info_;
    void* context_;  // EGLContext
};

// Makes a context current for a scope and releases it when the scope ends.
class GlCurrentScope {
public:
    explicit GlCurrentScope(GlContext& context)
        : context_(context), current_(context.makeCurrent()) {}
    ~GlCurrentScope() {
        if (current_) context_.release();
    }
    GlCurrentScope(const GlCurrentScope&) = delete;
    GlCurrentScope& operator=(const GlCurrentScope&) = delete;

    bool isCurrent() const { return current_; }

private:
    GlContext& context_;
    bool current_;
};

}  // namespace qv
