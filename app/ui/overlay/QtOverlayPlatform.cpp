/*
 * Reports the screens, the cursor and the application in front, using Qt and, on X11, requests on
 * Qt's own xcb connection. For the application in front, bundleIdentifier() looks the display up
 * anew, goes from the root window to the active window to its process id, and maps that id to an
 * identifier; if X11 gives no answer, Qt's application state decides. watchActivations() passes on
 * a bare notice from a native event filter and from Qt's state signal. The callback gets no
 * identifier, so it must ask again, and the answer may be unchanged.
 */
#include "app/ui/overlay/QtOverlayPlatform.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ui/overlay/LearningOverlayController.h"

namespace qv::ui {

namespace {

// Qt's own connection to the X display, its first root window and the two atoms read here.
struct X11Desktop {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t windowPid = XCB_ATOM_NONE;
};

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE means
    // that the request failed, not that the desktop lacks the property. The reply is the caller's
    // to free, and freeing null is harmless.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// None when Qt does not run on X11.
std::optional<X11Desktop> x11Desktop() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // A connection in error stays unusable, so it is treated like having no X11 at all.
    if (!x11 || !x11->connection() || xcb_connection_has_error(x11->connection()))
        return std::nullopt;
    X11Desktop desktop;
    desktop.connection = x11->connection();
    const xcb_screen_iterator_t screens =
        xcb_setup_roots_iterator(xcb_get_setup(desktop.connection));
    // With no screens left in the iterator, its data must not be read.
    if (!screens.rem) return std::nullopt;
    desktop.root = screens.data->root;
    desktop.activeWindow = internAtom(desktop.connection, "_NET_ACTIVE_WINDOW");
    desktop.windowPid = internAtom(desktop.connection, "_NET_WM_PID");
    if (desktop.activeWindow == XCB_ATOM_NONE || desktop.windowPid == XCB_ATOM_NONE)
        return std::nullopt;
    return desktop;
}

// The first 32-bit value of a window's property; none when the window does not have it (or is
// gone).
std::optional<uint32_t> cardinalProperty(const X11Desktop& desktop, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        desktop.connection, xcb_get_property(desktop.connection, 0, window, property, type, 0, 1),
        nullptr);
    std::optional<uint32_t> value;
    // A window without the property still yields a reply, with no type and no value, and a
    // property of another type yields its real type without the value. Type, format and length are
    // therefore all checked before the read. The length of 1 in the request counts 32-bit units,
    // hence the 4 bytes here.
    if (reply && reply->type == type && reply->format == 32 &&
        xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The process of the active window: none when the window manager does not say which window is
// active, 0 when no window is, or the active one names no process.
std::optional<pid_t> activeWindowProcess(const X11Desktop& desktop) {
    const std::optional<uint32_t> window =
        cardinalProperty(desktop, desktop.root, desktop.activeWindow, XCB_ATOM_WINDOW);
    if (!window) return std::nullopt;
    if (*window == XCB_WINDOW_NONE) return 0;
    const std::optional<uint32_t> pid =
        cardinalProperty(desktop, *window, desktop.windowPid, XCB_ATOM_CARDINAL);
    return pid ? pid_t(*pid) : 0;
}

}  // namespace

// Changes of the root window's _NET_ACTIVE_WINDOW, seen among the events Qt reads from the
// display. The root window's property changes are asked for on Qt's connection, keeping the events
// Qt asked for itself.
class QtFrontmostApplication::ActiveWindowWatch final : public QAbstractNativeEventFilter {
public:
    ActiveWindowWatch(const X11Desktop& desktop, std::function<void()> changed)
        : desktop_(desktop), changed_(std::move(changed)) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            desktop_.connection, xcb_get_window_attributes(desktop_.connection, desktop_.root),
            nullptr);
        // The X server keeps one event mask per client and window, and setting it replaces the
        // whole mask. The new bit is therefore added to the current one; sending it alone would
        // end the root window events Qt relies on. If the attributes cannot be read, the mask is
        // left as it is.
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(desktop_.connection, desktop_.root, XCB_CW_EVENT_MASK,
                                         &mask);
            // Requests are buffered on the client side; without the flush this one could wait
            // until something else is sent.
            xcb_flush(desktop_.connection);
        }
        std::free(attributes);
        qApp->installNativeEventFilter(this);
    }
    ~ActiveWindowWatch() override {
        // The application object may already be gone when the watch is destroyed.
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The message has the xcb layout only for this event type, so the test must come before
        // the cast.
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client and is masked off: 0x9c and 0x1c both
        // give 28, the property notification.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == desktop_.root && property->atom == desktop_.activeWindow)
            changed_();
        // False lets Qt go on handling the event, also when it was the one watched for.
        return false;
    }

private:
    const X11Desktop desktop_;
    const std::function<void()> changed_;
};

ScreenLayout QtOverlayScreens::layout() const {
    ScreenLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (int i = 0; i < screens.size(); ++i) {
        // Screens are added in Qt's own order, so index i names the same screen in both lists. If
        // none matches the primary screen, layout.primary keeps its default.
        layout.screens.push_back({screens[i]->geometry(), screens[i]->availableGeometry()});
        if (screens[i] == primary) layout.primary = size_t(i);
    }
    layout.cursor = QCursor::pos();
    return layout;
}

QtFrontmostApplication::QtFrontmostApplication(std::function<pid_t()> hostProcess)
    : hostProcess_(std::move(hostProcess)) {}

// The connection's context object is qApp, not this object, so it would outlive it and go on
// calling the callback.
QtFrontmostApplication::~QtFrontmostApplication() { QObject::disconnect(connection_); }

std::optional<std::string> QtFrontmostApplication::bundleIdentifier() const {
    if (const std::optional<X11Desktop> desktop = x11Desktop()) {
        if (const std::optional<pid_t> front = activeWindowProcess(*desktop)) {
            // An id of 0 is an answer, nothing known in front, and ends here. Only a missing
            // answer goes on to Qt's application state below.
            if (*front <= 0) return std::nullopt;
            if (*front == getpid()) return kOwnBundleIdentifier;
            const pid_t host = hostProcess_ ? hostProcess_() : 0;
            if (host > 0 && *front == host)
                return LearningOverlayController::kProToolsBundleIdentifier;
            // Process 4321 becomes "process:4321", so two other applications in front one after
            // the other get different identifiers.
            return kProcessPrefix + std::to_string(*front);
        }
    }
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) return kOwnBundleIdentifier;
    return std::nullopt;
}

std::optional<std::string> QtFrontmostApplication::ownBundleIdentifier() const {
    return kOwnBundleIdentifier;
}

// Each call replaces the earlier watch: the old connection and filter go first, so two callbacks
// are not served at once. An empty function just stops watching.
void QtFrontmostApplication::watchActivations(std::function<void()> changed) {
    QObject::disconnect(connection_);
    connection_ = {};
    activeWindowWatch_.reset();
    if (!changed) return;
    // The watch takes its copy of the callback before the lambda below moves it away; in the other
    // order it would be given a moved-from function.
    if (const std::optional<X11Desktop> desktop = x11Desktop())
        activeWindowWatch_ = std::make_unique<ActiveWindowWatch>(*desktop, changed);
    // Connected on X11 too, so one switch may be reported twice, and the callback has to bear
    // repeats.
    connection_ =
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                         [changed = std::move(changed)](Qt::ApplicationState) { changed(); });
}

}  // namespace qv::ui
