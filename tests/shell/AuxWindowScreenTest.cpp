// The real executable's Getting Started and settings windows as the screen shows them, on an X
// display with its window manager: the root window read at each window's place (what a user
// sees, with the frames and stacking of the window manager) must be the page the window drew,
// not black. The screen is read with XGetImage of the root. A whole-screen dump made with xwd
// is no witness here: where a window lies wholly inside another of the same visual and colormap
// (both are the GL visual that Qt Quick picks), xwd reads the lower window's obscured part, which
// is undefined and black on Xvfb, and so shows an auxiliary window black that is drawn. ctest runs
// it on displays of its own (AuxWindowsOnScreen_*), where the click that opens the settings
// disturbs no other test.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/model/QtTestApp.h"
#include "tests/support/AppProcess.h"
#include "tests/support/X11Display.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The console's menu bar: its first title at the bar's left end, the first item of its menu
// ("Settings...") just below the bar.
constexpr int kAppMenuTitleX = 30;
constexpr int kAppMenuTitleY = 12;
constexpr int kSettingsItemX = 60;
constexpr int kSettingsItemY = 60;

bool clickAt(uint32_t window, int x, int y) {
    QProcess process;
    process.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                   QStringLiteral("--window"), QString::number(window), QString::number(x),
                   QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

class AuxWindowScreenTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QV_AUX_WINDOW_SCREEN_DISPLAY") == nullptr)
            GTEST_SKIP() << "moves the display's pointer and focus: ctest runs it on displays of "
                            "its own (AuxWindowsOnScreen_*)";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/with-display)";
        ASSERT_TRUE(test::onPath("xdotool")) << "xdotool is missing (scripts/packages-test.txt)";
        test::ensureQtApplication();
        base_ = fs::temp_directory_path() / ("qv-aux-screen-" + std::to_string(getpid()));
        fs::remove_all(base_);
        // A first launch: the Getting Started window comes up over the console by itself.
        auto env = test::appHomeEnvironment(base_.string());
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

    std::optional<uint32_t> shownWindow(const std::string& title, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        do {
            if (const auto found = test::shownClientWindow(app_->pid, title)) return found;
            QThread::msleep(50);
        } while (timer.elapsed() < timeoutMs);
        return std::nullopt;
    }

    // Waits until the screen shows the window's own drawn page at its place (its first frame
    // takes seconds with software rendering on a loaded machine) and says how it ended.
    static std::optional<test::ScreenRead> readOnceDrawn(uint32_t window) {
        std::optional<test::ScreenRead> read;
        QElapsedTimer timer;
        timer.start();
        do {
            read = test::readScreenAt(window);
            if (read && read->pixels > 0 && read->nonBlack > read->pixels / 2 &&
                read->matching > read->pixels * 99 / 100)
                return read;
            QThread::msleep(200);
        } while (timer.elapsed() < 30000);
        return read;
    }

    fs::path base_;
    std::optional<test::ChildProcess> app_;
};

// Getting Started as the first launch brings it up, then the settings opened from the console's
// menu: each shows on screen the page it drew, at its place within the window manager's frame.
TEST_F(AuxWindowScreenTest, GettingStartedAndSettingsShowTheirPagesOnScreen) {
    const auto console = shownWindow("Quorvelle Pro");
    ASSERT_TRUE(console) << "the console did not come up; see " << (base_ / "app.log");
    const auto help = shownWindow("Quorvelle Pro: Getting Started");
    ASSERT_TRUE(help) << "a first launch shows no Getting Started window";
    const auto helpRead = readOnceDrawn(*help);
    ASSERT_TRUE(helpRead) << "Getting Started went before it was read";
    EXPECT_GT(helpRead->nonBlack, helpRead->pixels / 2) << "Getting Started drew no page";
    EXPECT_GT(helpRead->matching, helpRead->pixels * 99 / 100)
        << "the screen shows " << helpRead->matching << " of " << helpRead->pixels
        << " pixels of Getting Started as it drew them";

    ASSERT_TRUE(clickAt(*console, kAppMenuTitleX, kAppMenuTitleY));
    ASSERT_TRUE(clickAt(*console, kSettingsItemX, kSettingsItemY));
    const auto settings = shownWindow("Quorvelle Pro: Settings");
    ASSERT_TRUE(settings) << "the menu did not open the settings";
    const auto settingsRead = readOnceDrawn(*settings);
    ASSERT_TRUE(settingsRead) << "the settings went before they were read";
    EXPECT_GT(settingsRead->nonBlack, settingsRead->pixels / 2) << "the settings drew no page";
    EXPECT_GT(settingsRead->matching, settingsRead->pixels * 99 / 100)
        << "the screen shows " << settingsRead->matching << " of " << settingsRead->pixels
        << " pixels of the settings as they drew them";
    EXPECT_TRUE(app_->alive());
}

}  // namespace
}  // namespace qv
