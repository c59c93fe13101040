// The real executable on an X display with its window manager, clicked as a user clicks it: the
// pointer moved and pressed through the X server (xdotool's XTEST), so that the press goes the
// whole way a user's goes (the window manager's grabs, the focus it gives, Qt's handling of the
// X event) rather than being handed to a window object. ctest runs it on a display of its own
// (PointerClicksOnTheApplication), where moving the pointer and the focus disturbs no other test.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/model/QtTestApp.h"
#include "tests/support/AppProcess.h"
#include "tests/support/X11Display.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Places in the console's menu bar and in the settings window, in each window's content: the
// bar's first title sits at its left end, the first item of an open menu just below the bar (40
// px tall), and the settings window's "Done" 14 px from its right edge, 110 px wide, centred in a
// footer at least 50 px tall.
constexpr int kFirstMenuTitleX = 30;
constexpr int kMenuBarMiddleY = 12;
constexpr int kFirstMenuItemX = 60;
constexpr int kFirstMenuItemY = 60;
constexpr int kDoneFromRight = 14 + 110 / 2;
constexpr int kDoneFromBottom = 25;

// xdotool's answer, or nothing when it failed (or is missing).
std::optional<QString> xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class PointerClickTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QV_POINTER_CLICK_DISPLAY") == nullptr)
            GTEST_SKIP() << "moves the display's pointer and focus: ctest runs it on a display of "
                            "its own (PointerClicksOnTheApplication)";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/with-display)";
        ASSERT_TRUE(test::onPath("xdotool")) << "xdotool is missing (scripts/packages-test.txt)";
        test::ensureQtApplication();
        base_ = fs::temp_directory_path() / ("qv-pointer-click-" + std::to_string(getpid()));
        fs::remove_all(base_);
        auto env = test::appHomeEnvironment(base_.string());
        test::writeFirstLaunchDone(base_.string(), /*diagnosticLogs=*/false);
        env["XDG_RUNTIME_DIR"] = (base_ / "run").string();
        fs::create_directories(base_ / "run");
        chmod((base_ / "run").c_str(), 0700);
        app_ = test::spawnChild({QV_APP_EXECUTABLE}, {env, false, (base_ / "app.log").string()});
        ASSERT_TRUE(app_.has_value());
    }
    void TearDown() override {
        if (app_) app_->stop();
        if (!base_.empty()) fs::remove_all(base_);
    }

    // The application's shown window of that exact title, waited for.
    std::optional<QString> shownWindow(const QString& title, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        do {
            if (const auto found = test::shownClientWindow(app_->pid, title.toStdString()))
                return QString::number(*found);
            QThread::msleep(50);
        } while (timer.elapsed() < timeoutMs);
        return std::nullopt;
    }

    // A left click at (x, y) of the window's content, made by the X server's pointer.
    static bool click(const QString& window, int x, int y) {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QStringLiteral("--window"), window, QString::number(x), QString::number(y),
                        QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    }

    // The window's content size, once its place and size have held for half a second: a window
    // just shown is still placed beside the console and drawn for the first time.
    static std::optional<std::pair<int, int>> settledSizeOf(const QString& window) {
        QString last;
        int same = 0;
        QElapsedTimer timer;
        timer.start();
        while (same < 10 && timer.elapsed() < 10000) {
            const auto shell =
                xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
            const QString now = shell.value_or(QString());
            same = !now.isEmpty() && now == last ? same + 1 : 0;
            last = now;
            QThread::msleep(50);
        }
        int width = -1, height = -1;
        for (const QString& line : last.split('\n')) {
            if (line.startsWith(QStringLiteral("WIDTH="))) width = line.mid(6).toInt();
            if (line.startsWith(QStringLiteral("HEIGHT="))) height = line.mid(7).toInt();
        }
        if (same < 10 || width <= 0 || height <= 0) return std::nullopt;
        return std::pair{width, height};
    }

    fs::path base_;
    std::optional<test::ChildProcess> app_;
};

// The console's application menu opened and its first item chosen with the pointer: the settings
// window comes up; its "Done" button clicked: it goes away.
TEST_F(PointerClickTest, TheMenuOpensSettingsAndItsDoneButtonClosesThem) {
    const QString settingsTitle = QStringLiteral("Quorvelle Pro: Settings");
    const auto console = shownWindow(QStringLiteral("Quorvelle Pro"));
    ASSERT_TRUE(console) << "the console did not come up; see " << (base_ / "app.log");
    EXPECT_FALSE(shownWindow(settingsTitle, 500));
    ASSERT_TRUE(settledSizeOf(*console));

    ASSERT_TRUE(click(*console, kFirstMenuTitleX, kMenuBarMiddleY));
    ASSERT_TRUE(click(*console, kFirstMenuItemX, kFirstMenuItemY));
    const auto settings = shownWindow(settingsTitle, 30000);
    ASSERT_TRUE(settings) << "the menu did not open the settings";

    const auto size = settledSizeOf(*settings);
    ASSERT_TRUE(size);
    ASSERT_TRUE(click(*settings, size->first - kDoneFromRight, size->second - kDoneFromBottom));
    // The press waits in the queue while the application draws the new window for the first
    // time, which takes seconds with software rendering on a loaded machine.
    EXPECT_TRUE(test::spinUntil([&] { return !shownWindow(settingsTitle, 0); }, 30000))
        << "Done did not close the settings";
    EXPECT_TRUE(app_->alive());
}

}  // namespace
}  // namespace qv
