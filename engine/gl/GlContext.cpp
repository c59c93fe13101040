/*
 * Creates surfaceless OpenGL ES contexts that share objects through one root context. The first
 * call needing the display tries the candidates in order and keeps the first that initializes,
 * yields a root context, loads the GL functions and answers a probe. Later contexts are created
 * against that root with the same config, and their methods fetch the display again through
 * sharedDisplay().
 */
#include "engine/gl/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {
namespace {

struct SharedDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    // Stays EGL_NO_CONFIG_KHR where the display can create contexts without a config.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    EGLContext root = EGL_NO_CONTEXT;  // never made current after the probe; only shared from
    // Each GlContext keeps a reference to this, so it must neither move nor be freed while one
    // exists.
    GlDisplayInfo info;
};

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    // Only whole words count. Looking for "GL_EXT_a" in "EGL_EXT_a GL_EXT_a", the hit at 1 follows
    // an 'E' and is passed over; the search resumes at 9 and accepts the hit at 10.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// The displays to try, in order: the first EGL device when the platform lists devices, then
// Mesa's surfaceless platform. Both ignore any X display, so a machine with or without one takes
// the same path.
std::vector<EGLDisplay> candidateDisplays() {
    std::vector<EGLDisplay> displays;
    // Without a display this asks for the client extensions; a null answer counts as an empty list
    // in hasExtension.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return displays;

    if (hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (queryDevices != nullptr && queryDevices(1, &device, &count) && count > 0) {
            // This may add EGL_NO_DISPLAY, which setUp skips.
            displays.push_back(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr));
        }
    }
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        displays.push_back(
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    }
    return displays;
}

EGLContext createContext(EGLDisplay display, EGLConfig config, EGLContext shareWith) {
    // The bound API is state of the calling thread, which other code may have changed, so it is
    // bound before each creation.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                 EGL_NONE};
    return eglCreateContext(display, config, shareWith, attributes);
}

bool loadFunctions(GlFunctions& gl) {
    // A missing function makes the result false but does not stop the loading of the others. The
    // macro adds the prefix: GetString is looked up as "glGetString".
    bool complete = true;
#define QV_GL_LOAD(type, name)                                       \
    gl.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name)); \
    complete = complete && gl.name != nullptr;
    QV_GL_FUNCTIONS(QV_GL_LOAD)
#undef QV_GL_LOAD
    return complete;
}

// Reads the renderer's strings with the root context current on a thread of its own, so the
// caller's thread keeps whatever context it has current.
bool probeRenderer(SharedDisplay& shared) {
    bool ok = false;
    std::thread probe([&] {
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return;
        if (!eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, shared.root)) return;
        const GlFunctions& gl = shared.info.gl;
        const auto* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
        const auto* extensions = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
        shared.info.renderer = renderer != nullptr ? renderer : "";
        shared.info.readsBgra = hasExtension(extensions, "GL_EXT_read_format_bgra");
        // The root must not stay current here: eglDestroyContext, which setUp calls if the probe
        // fails, only takes effect once a context is current on no thread.
        eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglReleaseThread();
        ok = renderer != nullptr;
    });
    // The lambda writes to locals and to shared by reference, so the join must come before ok is
    // read.
    probe.join();
    return ok;
}

// Sets up the shared objects on one display; false leaves the display to be terminated.
bool setUpOn(SharedDisplay& shared) {
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(shared.display, &major, &minor)) return false;
    const char* extensions = eglQueryString(shared.display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) return false;
    shared.config = EGL_NO_CONFIG_KHR;
    if (!hasExtension(extensions, "EGL_KHR_no_config_context")) {
        // The surface type is given because EGL's default asks for window support, which these
        // contexts do not need.
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                 EGL_DONT_CARE, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(shared.display, wanted, &shared.config, 1, &count) || count < 1) {
            return false;
        }
    }
    shared.root = createContext(shared.display, shared.config, EGL_NO_CONTEXT);
    // The order matters: the probe calls GetString through the table that loadFunctions fills.
    return shared.root != EGL_NO_CONTEXT && loadFunctions(shared.info.gl) && probeRenderer(shared);
}

SharedDisplay* setUp() {
    for (EGLDisplay display : candidateDisplays()) {
        if (display == EGL_NO_DISPLAY) continue;
        // A fresh object for each candidate, so nothing from a failed display carries over.
        auto shared = std::make_unique<SharedDisplay>();
        shared->display = display;
        if (setUpOn(*shared)) return shared.release();  // lives for the process
        // The root goes first, while its display is still initialized. EGL also permits
        // eglTerminate where eglInitialize failed.
        if (shared->root != EGL_NO_CONTEXT) eglDestroyContext(display, shared->root);
        eglTerminate(display);
    }
    return nullptr;
}

SharedDisplay* sharedDisplay() {
    // Concurrent first callers wait for the one running setUp. A null result is kept as well, so a
    // failure is not retried.
    static SharedDisplay* const shared = setUp();
    return shared;
}

}  // namespace

const GlDisplayInfo* glDisplayInfo() {
    SharedDisplay* shared = sharedDisplay();
    return shared != nullptr ? &shared->info : nullptr;
}

std::unique_ptr<GlContext> GlContext::create() {
    SharedDisplay* shared = sharedDisplay();
    if (shared == nullptr) return nullptr;
    EGLContext context = createContext(shared->display, shared->config, shared->root);
    if (context == EGL_NO_CONTEXT) return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<GlContext>(new GlContext(shared->info, context));
}

// sharedDisplay() is not null here, since create() makes no context without it. A context still
// current is destroyed only when it stops being so.
GlContext::~GlContext() { eglDestroyContext(sharedDisplay()->display, context_); }

bool GlContext::makeCurrent() {
    return eglBindAPI(EGL_OPENGL_ES_API) &&
           eglMakeCurrent(sharedDisplay()->display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

// Detaches whichever context the calling thread has current, so call it on the thread where
// makeCurrent() succeeded.
void GlContext::release() {
    eglMakeCurrent(sharedDisplay()->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace qv
