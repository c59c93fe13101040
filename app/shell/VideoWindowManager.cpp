/*
 * Keeps the pop-out video window placed, in proportion and remembered, with the model's flags as
 * the shared record of its pinned, popped-out and full-screen state. The window is built on first
 * need in a fixed order: content, frame, aspect, pin state, and signal connections last. From then
 * on its move and resize signals lead to persistVideoWindowFrame, which writes the defaults and
 * tells the session. Full screen suspends the aspect lock and that writing through aspectSuspendu_
 * and the model's flag, while preFullscreenFrame_ holds the windowed frame to come back to.
 */
#include "app/shell/VideoWindowManager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QtDebug>

#include <cmath>
#include <string>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/shell/QtRect.h"
#include "app/shell/VideoOutputWindow.h"
#include "app/shell/VideoWindowState.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/popout/PopoutVideoController.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

std::optional<geometry::Size> sizeOf(const std::optional<VideoInfo>& info) {
    if (!info) return std::nullopt;
    return geometry::Size{double(info->width), double(info->height)};
}

std::string whole(double value) { return fixedText(value, 0); }

// The window's screen: the one its frame overlaps most (Qt may keep a window's screen after the
// window has moved onto another one), else the one Qt names, else the primary, else the first.
QScreen* screenOf(const VideoOutputWindow& window) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const geometry::Rect frame = window.frame();
    QScreen* best = nullptr;
    double bestArea = 0;
    for (QScreen* screen : screens) {
        const double area = geometry::intersection(frame, toRect(screen->geometry())).area();
        // Strictly greater: a screen without overlap is not picked, and on equal areas the earlier
        // one in Qt's order stays.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best) return best;
    if (window.screen()) return window.screen();
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    return screens.isEmpty() ? nullptr : screens.front();
}

void syncLog(const std::string& line) { SyncDiagnosticLog::log(line); }

}  // namespace

VideoWindowManager::VideoWindowManager(ui::UiEngine* engine, WaveformViewModel& model,
                                       UserDefaults& defaults, MainExecutor& main,
                                       QObject* parent)
    : QObject(parent), engine_(engine), model_(model), defaults_(defaults), main_(main) {
    if (qApp) qApp->installEventFilter(this);
}

bool VideoWindowManager::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of other objects too, so the watched test
    // narrows this to the application's own Quit. The flag is not lowered again; windowWillClose
    // reads it to tell a quit from a close by the user.
    if (watched == qApp && event->type() == QEvent::Quit) quitting_ = true;
    return QObject::eventFilter(watched, event);
}

VideoWindowManager::~VideoWindowManager() {
    // Disconnected first, so that nothing the window emits while it is being retired reaches an
    // object in the middle of its destruction.
    for (const auto& connection : windowObservers_) disconnect(connection);
    ui::SoftwareRenderGate::retire(window_.data());
}

std::vector<geometry::Screen> VideoWindowManager::connectedScreens() {
    std::vector<geometry::Screen> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({toRect(screen->geometry()), toRect(screen->availableGeometry()),
                           screen == primary});
    return screens;
}

std::optional<geometry::Rect> VideoWindowManager::frameClampedToAScreen(
    const geometry::Rect& frame) {
    return geometry::frameClampedToAScreen(frame, connectedScreens());
}

// Grows the content frame by the decorations, clamps that outer rectangle and takes the same
// margins off again. With a top margin of 30, content at y = 10 has its outer top at -20; if the
// clamp moves that to 0, the content comes back at y = 30. With null margins this is the plain
// clamp.
std::optional<geometry::Rect> VideoWindowManager::frameWithDecorationsOnAScreen(
    const geometry::Rect& frame) const {
    const QMargins& d = decorations_;
    const geometry::Rect outer{frame.x - d.left(), frame.y - d.top(),
                               frame.width + d.left() + d.right(),
                               frame.height + d.top() + d.bottom()};
    const auto clamped = frameClampedToAScreen(outer);
    if (!clamped) return std::nullopt;
    return geometry::Rect{clamped->x + d.left(), clamped->y + d.top(),
                          clamped->width - d.left() - d.right(),
                          clamped->height - d.top() - d.bottom()};
}

std::optional<geometry::Rect> VideoWindowManager::defaultVideoWindowFrame() {
    return geometry::defaultVideoWindowFrame(connectedScreens());
}

// --- The window ---

void VideoWindowManager::showVideoOutputWindow() {
    // A window hidden rather than closed is still held in window_, so it is shown again without
    // being built or placed anew.
    if (!window_) buildWindow();
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void VideoWindowManager::buildWindow() {
    auto* window = new VideoOutputWindow();
    hostContent(*window);

    // The frame must be set before the aspect, which trims whatever frame the window has at that
    // moment.
    if (!restoreVideoWindowFrameIfAvailable(*window)) positionOnSecondaryScreenIfAvailable(*window);
    applyVideoWindowAspect(*window);

    // The stored pin state goes through the model, and the window reads it back from there, so
    // that the two start out equal.
    model_.setIsVideoPinnedOnTop(defaults_.boolValue(kPinnedKey));
    window->setStaysOnTop(model_.isVideoPinnedOnTop());

    window_ = window;
    // Connected after the placement above, which therefore writes nothing.
    windowObservers_ = {
        connect(window, &VideoOutputWindow::willClose, this, &VideoWindowManager::windowWillClose),
        connect(window, &VideoOutputWindow::didMove, this,
                &VideoWindowManager::persistVideoWindowFrame),
        connect(window, &VideoOutputWindow::didResize, this,
                &VideoWindowManager::persistVideoWindowFrame),
        connect(window, &VideoOutputWindow::didExpose, this,
                &VideoWindowManager::noteDecorations),
    };
}

void VideoWindowManager::noteDecorations() {
    if (!window_) return;
    const QMargins decorations = window_->decorations();
    // Null margins mean a hidden or chromeless window and must not erase the known size. An
    // unchanged size stops here too, so later exposures do not move a window the user has placed.
    if (decorations.isNull() || decorations == decorations_) return;
    // The window manager has framed the window with decorations of a size not known when the
    // frame was chosen: the whole window is brought onto its screen once.
    decorations_ = decorations;
    const geometry::Rect current = window_->frame();
    // The margins are already recorded at this point, so a later placement can use them even when
    // the frame may not be touched now.
    if (model_.isVideoFullscreen() || aspectSuspendu_) return;
    const auto target = frameWithDecorationsOnAScreen(current);
    if (target && *target != current) window_->setFrame(*target);
}

void VideoWindowManager::hostContent(VideoOutputWindow& window) {
    if (!engine_) return;
    // The controller is a child of the window, so the view (an item of the window) goes first.
    auto* controller = new ui::PopoutVideoController(model_, &window);
    // The actions live as long as the controller, which belongs to the window and not to this
    // object. The guarded pointer turns a call that comes too late into nothing.
    QPointer<VideoWindowManager> self(this);
    controller->setActions({
        [self] {
            if (self) self->toggleWindowedFullscreen();
        },
        [self] {
            if (self) self->toggleVideoWindowPinned();
        },
    });

    const QUrl url = ui::UiEngine::viewUrl(QStringLiteral("PopoutVideoView"));
    // Loading is synchronous where possible because isReady() is asked straight away: a component
    // still loading would count as failed.
    QQmlComponent component(&engine_->qml(), url, QQmlComponent::PreferSynchronous);
    // The controller is handed over as an initial property, so it is set before the view's
    // creation completes and its bindings can use it.
    QObject* object =
        component.isReady()
            ? component.createWithInitialProperties(
                  {{QStringLiteral("controller"), QVariant::fromValue(controller)}})
            : nullptr;
    // The cast of a null object is null, so one test covers a component that is not ready, a
    // failed creation and a root that is not an item. In the last case the object exists and has
    // to be deleted here.
    auto* root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        delete object;
        // The window stays black; the rest of it works.
        qWarning().noquote() << url.toString() << "does not load:" << component.errorString();
        return;
    }
    // The visual parent puts the view in the window's scene; the QObject parent set next gives it
    // an owner, so it is deleted with the content item.
    root->setParentItem(window.contentItem());
    root->setParent(window.contentItem());
    // The change signals report later sizes only, so the present one is copied once. The root is
    // the context of both connections, which end with it.
    root->setSize(window.size());
    connect(&window, &QWindow::widthChanged, root, [root](int width) { root->setWidth(width); });
    connect(&window, &QWindow::heightChanged, root,
            [root](int height) { root->setHeight(height); });
}

void VideoWindowManager::windowWillClose() {
    // The application is quitting, not the user closing the window.
    if (quitting_) return;
    // Cut before anything else changes, so that the hiding that follows the close cannot store a
    // frame.
    for (const auto& connection : windowObservers_) disconnect(connection);
    windowObservers_.clear();
    // Dropped once the close has been handled; nothing is saved and the chrome is left as is.
    if (window_) {
        // This runs inside the window's own event(), which still has to hand the close on to
        // QQuickWindow. Deleting the window now would pull it from under that call, so it is
        // parked and released from the event loop.
        closedWindow_.reset(window_.data());
        QMetaObject::invokeMethod(
            this, [this] { closedWindow_.reset(); }, Qt::QueuedConnection);
    }
    // Cleared before the model's flags change, so that code reacting to those flags finds no
    // window to act on.
    window_ = nullptr;
    model_.setIsVideoPoppedOut(false);
    aspectSuspendu_ = false;
    model_.setIsVideoFullscreen(false);
    preFullscreenFrame_.reset();
}

// --- Frame, aspect and persistence ---

void VideoWindowManager::applyVideoWindowAspect(VideoOutputWindow& window) {
    if (aspectSuspendu_) {
        syncLog("ASPECT : verrou NON reposé (manœuvre de plein écran en cours)");
        return;
    }
    const auto aspect =
        geometry::videoAspect(sizeOf(model_.sessionFormat()), sizeOf(model_.loadedVideoInfo()));
    // An unknown aspect is passed on as well, since it clears an earlier lock and frees resizing.
    // A known one is set before the trim, so the resize caused by the trim is judged by the new
    // ratio.
    window.setContentAspectRatio(aspect);
    if (!aspect) return;
    if (const auto trimmed =
            geometry::aspectTrimmedFrame(window.frame(), window.contentRect(), *aspect))
        window.setFrame(*trimmed);
}

void VideoWindowManager::persistVideoWindowFrame() {
    if (!window_) return;
    // Both flags are needed because they change at different moments. Entering raises
    // aspectSuspendu_ before the window is touched and the model's flag afterwards; leaving lowers
    // aspectSuspendu_ first, while the model's flag still covers the frame being put back.
    if (aspectSuspendu_ || model_.isVideoFullscreen()) {
        syncLog("cadre NON mémorisé : manœuvre de plein écran en cours");
        return;
    }
    defaults_.set(kFrameKey, QString::fromStdString(rectText(window_->frame())));
    pushVideoWindowStateToSession();
}

void VideoWindowManager::pushVideoWindowStateToSession() {
    if (!window_) return;
    // A frame that is not finite makes no line; the state is not queued without a send function.
    const auto line = setViewStateLine(window_->frame(), model_.isVideoPinnedOnTop());
    if (!line || !model_.sendToPlugin) return;
    model_.sendToPlugin(*line);
}

// Raises the model's flag and builds nothing itself. Without a saved pop-out the flag is left as
// it is, not cleared.
void VideoWindowManager::restoreVideoWindowIfNeeded() {
    const bool saved = defaults_.boolValue(kWasPoppedOutKey);
    syncLog(std::string("restoreVideoWindowIfNeeded | savedPoppedOut=") +
            (saved ? "true" : "false"));
    if (saved) model_.setIsVideoPoppedOut(true);
}

// Each failed step returns false with the window untouched, which sends buildWindow to the
// placement for a new window: nothing stored, a value that is not text, text that does not parse,
// or a frame that cannot be brought onto a screen.
bool VideoWindowManager::restoreVideoWindowFrameIfAvailable(VideoOutputWindow& window) {
    const auto stored = defaults_.object(kFrameKey);
    if (!stored || !stored->canConvert<QString>()) return false;
    const auto frame = parseRectText(stored->toString().toStdString());
    if (!frame) return false;
    const auto clamped = frameWithDecorationsOnAScreen(*frame);
    if (!clamped) return false;
    window.setFrame(*clamped);
    return true;
}

void VideoWindowManager::positionOnSecondaryScreenIfAvailable(VideoOutputWindow& window) {
    const auto screens = connectedScreens();
    if (const auto target = geometry::secondaryScreen(screens)) {
        // The target is an index into this same list, so the screens must not be listed again
        // between the choice and its use.
        window.setFrame(geometry::defaultFrameOn(screens[*target].visible));
        return;
    }
    // A single screen: centred on the window's own screen, keeping its size.
    const QScreen* screen = screenOf(window);
    if (!screen) return;
    const geometry::Rect frame = window.frame();
    window.setFrame(geometry::centeredFrame(frame.size(), toRect(screen->availableGeometry())));
}

// --- Screens ---

void VideoWindowManager::setupScreenChangeObserver() {
    // A second call would connect the lambdas again, and each screen change would then be handled
    // twice.
    if (screenObserverSet_) return;
    screenObserverSet_ = true;
    // Queued: a removed screen has left the screen list by the time the check runs.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &VideoWindowManager::watchScreen);
    connect(
        qGuiApp, &QGuiApplication::screenAdded, this, [this] { keepVideoWindowOnScreen(); },
        Qt::QueuedConnection);
    connect(
        qGuiApp, &QGuiApplication::screenRemoved, this, [this] { keepVideoWindowOnScreen(); },
        Qt::QueuedConnection);
    // Screens already present send no screenAdded, so they are watched here; later ones reach
    // watchScreen through the signal.
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
}

void VideoWindowManager::watchScreen(QScreen* screen) {
    connect(
        screen, &QScreen::availableGeometryChanged, this, [this] { keepVideoWindowOnScreen(); },
        Qt::QueuedConnection);
}

void VideoWindowManager::keepVideoWindowOnScreen() {
    if (!window_ || !window_->isVisible()) return;
    VideoOutputWindow& window = *window_;
    const geometry::Rect current = window.frame();
    if (!model_.isVideoFullscreen()) {
        auto target = frameWithDecorationsOnAScreen(current);
        if (!target) target = defaultVideoWindowFrame();
        // An unchanged frame ends here, so a screen change that does not concern the window
        // neither moves it nor logs.
        if (!target || *target == current) return;
        syncLog("écrans modifiés : fenêtre vidéo recadrée de " + rectText(current) + " vers " +
                rectText(*target));
        window.setFrame(*target);
        // The new frame may have another shape than the video, so it is trimmed again.
        applyVideoWindowAspect(window);
        return;
    }
    // Full screen: the whole frame of the screen it overlaps most.
    const auto screens = connectedScreens();
    std::optional<geometry::Rect> screenFrame;
    if (const auto pick = geometry::screenOverlappingMost(current, screens, false))
        screenFrame = screens[*pick].frame;
    else if (const QScreen* own = screenOf(window))
        screenFrame = toRect(own->geometry());
    if (!screenFrame || *screenFrame == current) return;
    syncLog("écrans modifiés : plein écran reposé sur " + whole(screenFrame->width) + "×" +
            whole(screenFrame->height));
    // The move this causes is not stored, since persistVideoWindowFrame refuses while the model's
    // full-screen flag is up.
    window.setFrame(*screenFrame);
}

void VideoWindowManager::recenterVideoOutputWindow() {
    if (!window_) return;
    // Leaving full screen puts the old windowed frame back and stores it; the default frame below
    // then replaces it.
    if (model_.isVideoFullscreen()) toggleWindowedFullscreen();
    // Asked again because the toggle changes the model's state, and a reaction to that could have
    // dropped the window.
    if (!window_) return;
    VideoOutputWindow& window = *window_;
    if (const auto frame = defaultVideoWindowFrame()) window.setFrame(*frame);
    applyVideoWindowAspect(window);
    window.show();
    window.raise();
    window.requestActivate();
    // Called outright, because setting a visible window to the frame it already has produces no
    // move or resize signal, and the session would not be told.
    persistVideoWindowFrame();
    syncLog("fenêtre vidéo recentrée à la demande : " + rectText(window.frame()));
}

// --- The session's view state ---

void VideoWindowManager::applySessionVideoWindowState(double x, double y, double w, double h,
                                                      bool pinned) {
    // Taken before the frame is checked, so an unusable frame does not cost the pin state.
    model_.setIsVideoPinnedOnTop(pinned);
    // Comparisons with NaN are false, so such a value could slip through the clamping rules; it is
    // stopped before them.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    const auto clamped = frameWithDecorationsOnAScreen({x, y, w, h});
    if (!clamped) {
        syncLog("fenêtre vidéo de la session ignorée : hors des écrans branchés");
        return;
    }
    // Stored even without a window, so that the next one built starts from the session's frame.
    defaults_.set(kFrameKey, QString::fromStdString(rectText(*clamped)));
    if (!model_.isVideoFullscreen() && !aspectSuspendu_) {
        if (window_) window_->setFrame(*clamped);
    } else {
        syncLog("vue de session mémorisée, cadre NON appliqué (plein écran en cours)");
    }
}

// --- Windowed full screen and pinning ---

void VideoWindowManager::hideVideoWindowChrome(VideoOutputWindow& window) {
    window.setChromeHidden(true);
}

void VideoWindowManager::restoreVideoWindowChrome(VideoOutputWindow& window) {
    window.setChromeHidden(false);
}

void VideoWindowManager::toggleWindowedFullscreen() {
    if (!window_) return;
    if (!model_.isVideoFullscreen())
        enterWindowedFullscreen(*window_);
    else
        leaveWindowedFullscreen(*window_);

    // Flipped after the manoeuvre, not before: while leaving, the raised flag keeps the
    // intermediate frames from being stored. The call to persistVideoWindowFrame below works
    // because both flags are down by then.
    model_.setIsVideoFullscreen(!model_.isVideoFullscreen());
    if (model_.isVideoFullscreen()) {
        // The remembered frame is the windowed one, never the screen-sized one; the session is
        // not told.
        if (preFullscreenFrame_)
            defaults_.set(kFrameKey, QString::fromStdString(rectText(*preFullscreenFrame_)));
    } else {
        persistVideoWindowFrame();
    }
}

void VideoWindowManager::enterWindowedFullscreen(VideoOutputWindow& window) {
    aspectSuspendu_ = true;
    // Frame and screen are read while the window is still as the user left it; once the chrome
    // goes and the frame is set, neither could be recovered.
    preFullscreenFrame_ = window.frame();
    const QScreen* screen = screenOf(window);
    // The lock would fight the screen's shape: 1920×1200 has a ratio of 1.6, and a 16:9 lock
    // (about 1.78) would have resizeEvent correct it.
    window.setContentAspectRatio(std::nullopt);
    hideVideoWindowChrome(window);
    window.setCouvreLaDalleEntiere(true);
    // Without any screen there is nothing to cover: the window keeps its frame.
    if (!screen) return;
    const geometry::Rect screenFrame = toRect(screen->geometry());
    const geometry::Size aspect = window.contentAspectRatio().value_or(geometry::Size{});
    const geometry::Rect frame = window.frame();
    syncLog("AVANT POSE : aspect=" + whole(aspect.width) + "×" + whole(aspect.height) +
            " | style=" + (window.chromeHidden() ? "fullSize" : "normal") + " | cadre=" +
            whole(frame.width) + "×" + whole(frame.height) + " | contenu attendu=" +
            whole(screenFrame.width) + "×" + whole(screenFrame.height));
    window.setFrame(screenFrame);

    // The window manager may still move or resize it: put it back at the next turn, and look
    // once more a little later, for the log only.
    QPointer<VideoOutputWindow> weak(&window);
    // The window may be gone when this runs, hence the guarded pointer. The target is captured by
    // value, so the frame is compared with the one set above.
    main_.post([weak, screenFrame] {
        if (!weak || weak->frame() == screenFrame) return;
        const geometry::Rect derived = weak->frame();
        syncLog("PLEIN ÉCRAN : cadre dérivé après coup (" + whole(derived.width) + "×" +
                whole(derived.height) + ") — repose");
        weak->setFrame(screenFrame);
    });
    // The delay is 600,000,000 ns, or 0.6 s. Only the height decides the verdict: 1079.5 against
    // 1080 conforms, 1050 deviates by 30.
    main_.postAfter(kFullscreenCheckDelayNs, [weak] {
        const QScreen* screen = weak ? screenOf(*weak) : nullptr;
        if (!screen) return;
        const geometry::Rect f = weak->frame();
        const geometry::Rect s = toRect(screen->geometry());
        syncLog("PLEIN ÉCRAN : fenêtre=" + whole(f.width) + "×" + whole(f.height) + " @y=" +
                whole(f.y) + " | dalle=" + whole(s.width) + "×" + whole(s.height) + " @y=" +
                whole(s.y) + " | " +
                (std::fabs(f.height - s.height) < 1.0 ? "conforme" : "⚠️ DÉVIE"));
    });
}

void VideoWindowManager::leaveWindowedFullscreen(VideoOutputWindow& window) {
    restoreVideoWindowChrome(window);
    window.setCouvreLaDalleEntiere(false);
    // Lowered before the aspect is applied at the end, which would otherwise refuse to set the
    // lock again.
    aspectSuspendu_ = false;
    std::optional<geometry::Rect> target = preFullscreenFrame_;
    // The windowed frame is given back exactly, unless its screen has gone meanwhile: the window
    // would then be out of sight.
    if (!target || !frameWithDecorationsOnAScreen(*target)) target = defaultVideoWindowFrame();
    // The target is a copy, so the member can be emptied before the frame is set.
    preFullscreenFrame_.reset();
    if (target) window.setFrame(*target);
    applyVideoWindowAspect(window);
}

// The model is flipped first, and the window, the defaults and the session line all take their
// value from it. Without a window the choice is still stored, and the next window built picks it
// up.
void VideoWindowManager::toggleVideoWindowPinned() {
    model_.setIsVideoPinnedOnTop(!model_.isVideoPinnedOnTop());
    if (window_) window_->setStaysOnTop(model_.isVideoPinnedOnTop());
    defaults_.set(kPinnedKey, model_.isVideoPinnedOnTop());
    pushVideoWindowStateToSession();
}

}  // namespace qv
