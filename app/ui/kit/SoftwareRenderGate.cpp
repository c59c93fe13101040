#include "app/ui/kit/SoftwareRenderGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace qv::ui {
namespace {

constexpr char kGatedProperty[] = "qvSoftwareRenderGate";

// The lock that software frames and retirements take, and whether one was ever needed.
std::mutex& frameLock() {
    static std::mutex lock;
    return lock;
}
std::atomic<bool> softwareSeenFlag{false};
// The basic render loop draws every window on the main thread, one after the other: a frame
// never begins inside another there, but a thread never takes the lock twice either.
thread_local bool threadHoldsFrameLock = false;

enum class Renderer { unknown, software, hardware };

// Whether a window's render thread is on a frame, and whether the main thread asked for another
// meanwhile.
enum class Drawing { no, yes, yesAndAsked };

// One window's gate. Its render thread alone touches `holding`, between a frame's two hooks.
struct WindowGate {
    std::atomic<Renderer> renderer{Renderer::unknown};
    std::atomic<Drawing> drawing{Drawing::no};
    // A request held back was made again at its frame's end and has not come yet.
    std::atomic<bool> madeAgain{false};
    bool holding = false;
};

// The gates of the windows attached, by window. Main thread only.
std::map<const QQuickWindow*, std::shared_ptr<WindowGate>>& gates() {
    static std::map<const QQuickWindow*, std::shared_ptr<WindowGate>> byWindow;
    return byWindow;
}

Renderer rendererOfCurrentContext(QQuickWindow* window) {
    const QSGRendererInterface* renderer = window->rendererInterface();
    if (renderer && renderer->graphicsApi() != QSGRendererInterface::OpenGL)
        return Renderer::hardware;  // no GL context shares the driver's screen
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // The render thread keeps its context current from the scene graph's start on; without one
    // the driver is not known, and the lock costs less than a guess.
    if (!context) return Renderer::software;
    const auto* name =
        reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    return name && !SoftwareRenderGate::isSoftwareRenderer(name) ? Renderer::hardware
                                                                 : Renderer::software;
}

void beginFrame(QQuickWindow* window, WindowGate& gate) {
    gate.drawing = Drawing::yes;
    if (gate.renderer == Renderer::unknown) gate.renderer = rendererOfCurrentContext(window);
    if (gate.renderer != Renderer::software || threadHoldsFrameLock) return;
    softwareSeenFlag = true;
    frameLock().lock();
    threadHoldsFrameLock = true;
    gate.holding = true;
}

void endFrame(QQuickWindow* window, WindowGate& gate) {
    if (gate.holding) {
        gate.holding = false;
        threadHoldsFrameLock = false;
        frameLock().unlock();
    }
    // The request held back while this frame was drawn comes now, once.
    if (gate.drawing.exchange(Drawing::no) == Drawing::yesAndAsked) {
        gate.madeAgain = true;
        QMetaObject::invokeMethod(window, &QWindow::requestUpdate, Qt::QueuedConnection);
    }
}

// Whether the main thread holds back an update request of the window: its render thread is on a
// frame that a software renderer may take long over, and the sync that the request starts would
// wait for its end on the main thread. A request made again after a frame it waited for goes
// through: a render thread that draws frame after frame on its own (an animator's, a busy
// indicator's) has begun the next one by the time it comes, and held back each time, the
// window's items would never be drawn again while it runs.
bool holdsBackUpdate(WindowGate& gate) {
    if (gate.renderer != Renderer::software) return false;
    if (gate.madeAgain.exchange(false)) return false;
    Drawing now = gate.drawing.load();
    while (now != Drawing::no) {
        if (now == Drawing::yesAndAsked ||
            gate.drawing.compare_exchange_weak(now, Drawing::yesAndAsked))
            return true;
    }
    return false;
}

// Gates each Qt Quick window when it is first exposed, before the window itself handles the
// exposure (which starts its render thread), and holds back its update requests while its frame
// is under way.
class WindowWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched))
                SoftwareRenderGate::attach(window);
        } else if (event->type() == QEvent::UpdateRequest) {
            // Widget windows (a file dialog, a message box) get update requests too.
            const auto* window = qobject_cast<const QQuickWindow*>(watched);
            const auto found = window ? gates().find(window) : gates().end();
            if (found != gates().end()) return holdsBackUpdate(*found->second);
        }
        return false;
    }
};

}  // namespace

void SoftwareRenderGate::install() {
    // Goes with its application; a later application gets a watch of its own.
    static QPointer<WindowWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watch) return;
    watch = new WindowWatch(app);
    app->installEventFilter(watch);
}

void SoftwareRenderGate::attach(QQuickWindow* window) {
    if (!window || isAttached(window)) return;
    window->setProperty(kGatedProperty, true);
    // Held by the two connections, which go with the window, and by the watch until then.
    auto gate = std::make_shared<WindowGate>();
    gates()[window] = gate;
    QObject::connect(window, &QObject::destroyed, [window] { gates().erase(window); });
    QObject::connect(
        window, &QQuickWindow::beforeFrameBegin, window,
        [window, gate] { beginFrame(window, *gate); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window, [window, gate] { endFrame(window, *gate); },
        Qt::DirectConnection);
}

bool SoftwareRenderGate::isAttached(const QQuickWindow* window) {
    return window && window->property(kGatedProperty).toBool();
}

void SoftwareRenderGate::retire(QQuickWindow* window) {
    if (!window) return;
    // Hiding waits for the window's render thread to finish a frame in flight (which may wait
    // for the lock): it must not hold the lock yet. Hidden, the thread draws no more frames.
    window->hide();
    std::unique_lock lock(frameLock(), std::defer_lock);
    if (softwareSeenFlag && !threadHoldsFrameLock) lock.lock();
    delete window;
}

bool SoftwareRenderGate::softwareSeen() { return softwareSeenFlag; }

bool SoftwareRenderGate::isSoftwareRenderer(std::string_view renderer) {
    // Mesa's rasterizers on the CPU: llvmpipe, softpipe and the classic "Software Rasterizer".
    for (std::string_view name : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
        if (renderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace qv::ui
