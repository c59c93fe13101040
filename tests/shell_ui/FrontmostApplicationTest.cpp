// The application in front, as the learning overlay sees it on X11 under the test display's
// window manager: the process of the active window (this one, the DAW that hosts the plug-in,
// or another one), a call on each activation, and the answer of a window manager that does not
// say which window is active.

#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/ui/overlay/LearningOverlayController.h"
#include "app/ui/overlay/QtOverlayPlatform.h"
#include "tests/support/X11Display.h"

namespace qv::ui {
namespace {

template <typename Pred>
bool waitFor(Pred done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A connection of the test's own to the display, to do what a pager or the user would.
class Desktop {
public:
    Desktop() : connection_(xcb_connect(nullptr, &number_)) {}
    ~Desktop() { xcb_disconnect(connection_); }
    bool ok() const { return !xcb_connection_has_error(connection_) && root() != XCB_NONE; }

    // Asks the window manager to make `window` the active one (as a pager does).
    void activate(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = test::x11::atom(connection_, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;  // from a pager: the window manager does not second-guess it
        xcb_send_event(connection_, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }
    // Takes the root window's _NET_ACTIVE_WINDOW away, as a window manager without it has none.
    void forgetActiveWindow() {
        xcb_delete_property(connection_, root(),
                            test::x11::atom(connection_, "_NET_ACTIVE_WINDOW"));
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                            nullptr));  // the deletion has been done
    }
    bool hasActiveWindowProperty() {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, root(),
                             test::x11::atom(connection_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_ANY, 0,
                             1),
            nullptr);
        const bool has = reply && reply->type != XCB_ATOM_NONE;
        std::free(reply);
        return has;
    }

private:
    xcb_window_t root() const {
        const xcb_screen_t* screen = test::x11::screenNumber(connection_, number_);
        return screen ? screen->root : xcb_window_t(XCB_NONE);
    }

    int number_ = 0;
    xcb_connection_t* connection_;
};

// A window of another process, closed with the test.
class OtherApplication {
public:
    OtherApplication() {
        process_.start(QStringLiteral(QV_OTHER_APP_WINDOW), {});
        if (process_.waitForReadyRead(10000)) window_ = process_.readLine().trimmed().toUInt();
    }
    ~OtherApplication() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    xcb_window_t window() const { return window_; }
    pid_t pid() const { return pid_t(process_.processId()); }

private:
    QProcess process_;
    xcb_window_t window_ = XCB_NONE;
};

TEST(FrontmostApplicationTest, TheActiveWindowsProcessUnderTheWindowManager) {
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    OtherApplication other;
    ASSERT_NE(other.window(), xcb_window_t(XCB_NONE)) << "the other process shows no window";
    QWindow own;
    own.setGeometry(400, 300, 200, 100);
    own.show();
    ASSERT_TRUE(waitFor([&] { return own.isExposed(); }));
    desktop.activate(xcb_window_t(own.winId()));
    ASSERT_TRUE(waitFor([&] { return desktop.hasActiveWindowProperty(); }))
        << "the test display runs a window manager (scripts/with-display)";

    pid_t host = 0;
    QtFrontmostApplication frontmost([&] { return host; });
    int activations = 0;
    frontmost.watchActivations([&] { ++activations; });

    const std::string ownId = QtFrontmostApplication::kOwnBundleIdentifier;
    const std::string dawId = LearningOverlayController::kProToolsBundleIdentifier;
    const std::string otherId =
        QtFrontmostApplication::kProcessPrefix + std::to_string(other.pid());
    struct Case {
        const char* name;
        bool otherInFront;
        bool otherHostsThePlugIn;
        std::string expected;
    };
    const Case cases[] = {
        {"another application", true, false, otherId},
        {"this application", false, false, ownId},
        {"the DAW", true, true, dawId},
        {"this application while the DAW hosts the plug-in", false, true, ownId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = c.otherHostsThePlugIn ? other.pid() : 0;
        const int before = activations;
        desktop.activate(c.otherInFront ? other.window() : xcb_window_t(own.winId()));
        EXPECT_TRUE(waitFor([&] { return frontmost.bundleIdentifier() == c.expected; }))
            << frontmost.bundleIdentifier().value_or("(unknown)");
        EXPECT_TRUE(waitFor([&] { return activations > before; })) << "no call on activation";
    }
    EXPECT_EQ(frontmost.ownBundleIdentifier(), ownId);

    // The calls stop when the watch is ended.
    frontmost.watchActivations({});
    host = 0;
    const int watched = activations;
    desktop.activate(other.window());
    ASSERT_TRUE(waitFor([&] { return frontmost.bundleIdentifier() == otherId; }));
    QGuiApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(activations, watched);

    // A window manager that does not say which window is active: only this application, while
    // it is active, is known; otherwise nothing is.
    ASSERT_TRUE(
        waitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    desktop.forgetActiveWindow();
    EXPECT_EQ(frontmost.bundleIdentifier(), std::nullopt);
}

}  // namespace
}  // namespace qv::ui
