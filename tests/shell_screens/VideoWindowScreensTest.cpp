// The pop-out video window's screen rules on two screens (Qt's offscreen platform), with screens
// removed and resized while the window is open: a new window's frame, a window on a screen that
// goes, a full-screen window following its screen, and leaving full screen once that screen
// has gone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/shell/VideoOutputWindow.h"
#include "app/shell/VideoWindowManager.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tests/shell_screens/OffscreenScreens.h"

namespace qv {
namespace {

using geometry::Rect;

std::vector<std::string> syncLines() {
    std::ifstream in(SyncDiagnosticLog::path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t field = line.find("ms] ");
        lines.push_back(field == std::string::npos ? line : line.substr(field + 4));
    }
    return lines;
}

// The screen-change checks are queued: they run here.
void deliver() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class VideoWindowScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::setOffscreenScreens(test::twoScreens()));
        deliver();
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));

        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        SyncDiagnosticLog::clear();

        WaveformViewModel::Services services{main, defaults, {}, {}};
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            return std::make_unique<MMCListener>(std::move(callbacks),
                                                 std::make_unique<SimulatedMidiInput>(), clock);
        };
        model = std::make_unique<WaveformViewModel>(std::move(services));
        clock.runDue();
        model->sendToPlugin = [this](const std::string& line) { sent.push_back(line); };
        // No view: the platform has no OpenGL for the picture.
        manager = std::make_unique<VideoWindowManager>(nullptr, *model, defaults, main);
        manager->setupScreenChangeObserver();
    }
    void TearDown() override {
        manager.reset();
        model.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
        test::setOffscreenScreens(test::twoScreens());
        deliver();
    }

    VideoOutputWindow& show() {
        manager->showVideoOutputWindow();
        deliver();
        return *manager->videoOutputWindow();
    }

    void removeRightScreen() {
        ASSERT_TRUE(test::setOffscreenScreens({test::offscreenScreen("a-left", 0, 0, 1920, 1080)}));
        deliver();
        ASSERT_EQ(QGuiApplication::screens().size(), 1);
    }

    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<VideoWindowManager> manager;
    std::vector<std::string> sent;
};

TEST_F(VideoWindowScreensTest, NewWindowTakesTheRememberedFrameElseTheSecondScreen) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: nothing stored
        Rect expected;
    };
    const Case cases[] = {
        {"nothing stored: the default frame on the 1280-wide second screen", nullptr,
         {1920 + 128, 112, 1024, 576}},
        {"a remembered frame on the second screen", "{{2000, 100}, {960, 540}}",
         {2000, 100, 960, 540}},
        {"a remembered frame across both: onto the one it overlaps most",
         "{{1500, 100}, {960, 540}}", {1920, 100, 960, 540}},
        {"a remembered frame off both screens: the default frame", "{{9000, 100}, {960, 540}}",
         {1920 + 128, 112, 1024, 576}},
        {"a frame text that does not parse: the default frame", "{{2000, 100}, {960}}",
         {1920 + 128, 112, 1024, 576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.set(VideoWindowManager::kFrameKey, QString::fromUtf8(c.stored));
        else
            defaults.remove(VideoWindowManager::kFrameKey);
        VideoOutputWindow& window = show();
        EXPECT_EQ(window.frame(), c.expected);
        window.close();
        deliver();
        ASSERT_EQ(manager->videoOutputWindow(), nullptr);
    }
}

TEST_F(VideoWindowScreensTest, WindowOnARemovedScreenMovesToTheRemainingOne) {
    defaults.set(VideoWindowManager::kFrameKey, QStringLiteral("{{2000, 100}, {960, 540}}"));
    VideoOutputWindow& window = show();
    ASSERT_EQ(window.frame(), (Rect{2000, 100, 960, 540}));
    SyncDiagnosticLog::clear();

    removeRightScreen();
    // It overlaps nothing that is left: the default frame of the single screen.
    EXPECT_EQ(window.frame(), (Rect{320, 180, 1280, 720}));
    EXPECT_EQ(syncLines(), std::vector<std::string>{
                               "écrans modifiés : fenêtre vidéo recadrée de {{2000, 100}, {960, "
                               "540}} vers {{320, 180}, {1280, 720}}"});

    // A new window whose remembered frame lies on no screen is centred on the single one,
    // keeping its size.
    window.close();
    deliver();
    defaults.set(VideoWindowManager::kFrameKey, QStringLiteral("{{2000, 100}, {960, 540}}"));
    EXPECT_EQ(show().frame(), (Rect{480, 270, 960, 540}));
}

TEST_F(VideoWindowScreensTest, ShrinkingScreenPushesTheWindowBackOntoIt) {
    defaults.set(VideoWindowManager::kFrameKey, QStringLiteral("{{900, 100}, {960, 540}}"));
    VideoOutputWindow& window = show();
    ASSERT_EQ(window.frame(), (Rect{900, 100, 960, 540}));
    ASSERT_TRUE(test::setOffscreenScreens({test::offscreenScreen("a-left", 0, 0, 1600, 1000),
                                           test::offscreenScreen("b-right", 1600, 0, 1280, 800)}));
    deliver();
    // Now across both, mostly on the left one: pushed onto it.
    EXPECT_EQ(window.frame(), (Rect{640, 100, 960, 540}));
}

TEST_F(VideoWindowScreensTest, FullScreenFollowsItsScreenAndLeavesOntoAScreen) {
    VideoOutputWindow& window = show();
    const Rect windowed{1920 + 128, 112, 1024, 576};
    ASSERT_EQ(window.frame(), windowed);
    manager->toggleWindowedFullscreen();
    deliver();
    EXPECT_EQ(window.frame(), (Rect{1920, 0, 1280, 800}));
    SyncDiagnosticLog::clear();

    removeRightScreen();
    EXPECT_EQ(window.frame(), (Rect{0, 0, 1920, 1080}));
    // Its moves in full screen are not remembered.
    EXPECT_EQ(syncLines(),
              (std::vector<std::string>{"écrans modifiés : plein écran reposé sur 1920×1080",
                                        "cadre NON mémorisé : manœuvre de plein écran en cours",
                                        "cadre NON mémorisé : manœuvre de plein écran en cours"}));
    EXPECT_TRUE(model->isVideoFullscreen());

    // The windowed frame was on the screen that went: leaving puts the window on the default
    // frame of a screen that is there, rather than out of sight.
    sent.clear();
    manager->toggleWindowedFullscreen();
    deliver();
    EXPECT_EQ(window.frame(), (Rect{320, 180, 1280, 720}));
    EXPECT_FALSE(window.chromeHidden());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(),
              R"({"type":"set_view_state","x":320.0,"y":180.0,"w":1280.0,"h":720.0,"pinned":false})");
}

}  // namespace
}  // namespace qv
