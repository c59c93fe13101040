#pragma once

#include <memory>
#include <string_view>

class QQuickWindow;

namespace qv::ui {

// Keeps the windows' OpenGL work apart on a software renderer.
//
// Qt Quick's threaded render loop gives each window a render thread and a GL context of its own,
// and every context of the application lives on one driver screen. Mesa's software rasterizer
// shares state between the contexts of a screen without guarding it: a context that uploads a
// texture, binds one or presents walks the queued work of every other context while their own
// threads change and free it. Two windows drawing at once can so read freed memory and crash.
// On such a renderer:
// - each window's frame, from beforeFrameBegin to afterFrameEnd (the sync with its uploads, the
//   rendering and the swap), holds one lock of the process, so no two frames overlap;
// - a window is destroyed through retire(): hidden first (its render thread finishes its frame
//   and rests), then destroyed with the lock held, so the scene graph and the context that its
//   render thread tears down meet no other window's frame.
// - the main thread does not wait for a frame under way: Qt Quick syncs a window's items on its
//   update request, on the main thread, which waits there until the window's render thread has
//   ended the frame it is on. A software renderer can take seconds over one (llvmpipe compiles a
//   shader variant the first time a drawing state is used: the first connection's glow, the first
//   picture played), so a request that comes while the window's frame is under way is held back
//   and made again, once, when that frame ends. Made again, it goes through even if another
//   frame has begun: a render thread that draws frame after frame on its own (an animator, a
//   busy indicator) would otherwise hold it back, and the window's items undrawn, while it runs.
// A hardware driver keeps its contexts apart itself and draws quickly: its windows draw side by
// side, unlocked (a lock there would make one window's swap wait for another's vertical blank),
// and their requests go through. The renderer is read from each window's own context at its
// first frame.
//
// Thread: install(), attach() and retire() on the main thread; the frame hooks run on each
// window's render thread (on the main thread with the basic render loop).
class SoftwareRenderGate {
public:
    // Gates every Qt Quick window of the application from its first exposure on (before its
    // render thread starts), its update requests included. Once per application; later calls do
    // nothing.
    static void install();
    // Gates one window's frames; a window already gated is left as it is. Before its first
    // exposure, or its frames until then go ungated.
    static void attach(QQuickWindow* window);
    static bool isAttached(const QQuickWindow* window);
    // Hides `window`, then destroys it while no other window draws on a software renderer.
    static void retire(QQuickWindow* window);
    // Whether a window has drawn on a software renderer in this process.
    static bool softwareSeen();
    // Whether a GL_RENDERER string names a software rasterizer.
    static bool isSoftwareRenderer(std::string_view renderer);

    // A deleter that retires, for the owners of windows.
    struct Retire {
        void operator()(QQuickWindow* window) const { retire(window); }
    };
};

// A window owned alone, retired when its owner lets it go.
template <class Window>
using RetiredWindowPtr = std::unique_ptr<Window, SoftwareRenderGate::Retire>;

}  // namespace qv::ui
