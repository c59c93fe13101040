// The pop-out video window on the X display (Xvfb in scripts/test, one screen, managed by openbox
// through scripts/with-display; the same cases hold on a bare X server): the set_view_state lines
// of moves and resizes, windowed full screen there and back, pinning, the session's frame,
// recentring, closing and popping in, round trips that leave the window where it was, and the
// crash prompt above a pinned window. The multi-screen rules are
// tested without a display (VideoWindowGeometryTest) and on the offscreen platform
// (tests/shell_screens); the placement cases here run on two monitors as well (ctest's
// ShellWindowsOnTwoMonitors). Pictures go to build/test-output/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/shell/CrashPrompt.h"
#include "app/shell/QtRect.h"
#include "app/shell/VideoOutputWindow.h"
#include "app/shell/VideoWindowManager.h"
#include "app/shell/VideoWindowState.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/preview/PreviewGlView.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tests/support/X11Display.h"

namespace qv {
namespace {

using geometry::Rect;

bool spinEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Events that may still arrive for a while (the X server's answers to a configure request).
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
}

// Grabs the window into build/test-output/<name>.png once the preview shows a gap frame (the
// first builds its compositor, slow on a loaded machine).
void savePicture(VideoOutputWindow& window, const char* name) {
    auto* preview = window.contentItem()->findChild<ui::PreviewGlView*>("popoutPreview");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(spinEventsUntil([&] { return !preview->frameRect().isEmpty(); }, 30000));
    settle();
    const QImage picture = window.grabWindow();
    ASSERT_EQ(picture.size(), window.size());
    QDir().mkpath(ui::ViewHarness::outputDir());
    EXPECT_TRUE(picture.save(ui::ViewHarness::outputDir() + "/" + name + ".png"));
}

// The window's lines of the sync log, without the preview's reports of late draws, which a
// busy machine adds at any moment.
std::vector<std::string> windowSyncLines() {
    std::ifstream in(SyncDiagnosticLog::path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t field = line.find("ms] ");
        std::string text = field == std::string::npos ? line : line.substr(field + 4);
        if (text.rfind("PreviewMTKView[", 0) == 0) continue;
        lines.push_back(std::move(text));
    }
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class VideoOutputWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        VideoInfo format;
        format.width = 1920;
        format.height = 1080;
        model->setSessionFormat(format);
        model->sendToPlugin = [this](const std::string& line) { sent.push_back(line); };
        engine = std::make_unique<ui::UiEngine>(ui::UiEngine::Singletons{&metrics, &hints});
        makeManager();
    }
    void TearDown() override {
        manager.reset();
        engine.reset();
        model.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    void makeManager() {
        manager = std::make_unique<VideoWindowManager>(engine.get(), *model, defaults, main);
    }

    // Shows the window and waits until it is drawn and its placement has been reported.
    VideoOutputWindow& show() {
        manager->showVideoOutputWindow();
        VideoOutputWindow* window = manager->videoOutputWindow();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(spinEventsUntil([&] { return window->isExposed(); }));
        settle();
        return *window;
    }

    // Sets the frame and waits until the X server has applied it.
    bool moveTo(VideoOutputWindow& window, const Rect& frame) {
        window.setFrame(frame);
        return spinEventsUntil([&] { return window.frame() == frame; });
    }

    std::string storedFrame() const {
        const auto value = defaults.object(VideoWindowManager::kFrameKey);
        return value ? value->toString().toStdString() : std::string();
    }

    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    ui::AuxWindowMetrics metrics{nullptr};
    ui::HintCoordinator hints{main};
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<ui::UiEngine> engine;
    std::unique_ptr<VideoWindowManager> manager;
    std::vector<std::string> sent;
};

TEST_F(VideoOutputWindowTest, NewWindowIsCentredOnTheSingleScreenWithItsViewAndTitle) {
    VideoOutputWindow& window = show();
    EXPECT_EQ(window.title().toStdString(), "Quorvelle Pro: Video Output");
    EXPECT_EQ(window.color(), QColor(Qt::black));
    EXPECT_TRUE(engine->warnings().isEmpty()) << engine->warnings().join('\n').toStdString();
    // Nothing remembered and a single screen: centred on it, at the size it was built with.
    const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.frame(), (Rect{s.x() + (s.width() - 960) / 2.0,
                                    s.y() + (s.height() - 540) / 2.0, 960, 540}));
    EXPECT_EQ(window.contentAspectRatio(), (geometry::Size{1920, 1080}));
    EXPECT_FALSE(window.staysOnTop());
    EXPECT_FALSE(window.chromeHidden());
    EXPECT_NE(window.contentItem()->findChild<QQuickItem*>("popoutPreview"), nullptr);
}

TEST_F(VideoOutputWindowTest, MovesAndResizesSendOneSetViewStatePerNotification) {
    VideoOutputWindow& window = show();
    int notifications = 0;
    QObject::connect(&window, &VideoOutputWindow::didMove, [&] { ++notifications; });
    QObject::connect(&window, &VideoOutputWindow::didResize, [&] { ++notifications; });
    sent.clear();

    model->setIsVideoPinnedOnTop(true);
    ASSERT_TRUE(moveTo(window, {200, 140, 960, 540}));
    settle();
    ASSERT_GE(notifications, 1);
    EXPECT_EQ(int(sent.size()), notifications);
    for (const std::string& line : sent)
        EXPECT_EQ(line,
                  R"({"type":"set_view_state","x":200.0,"y":140.0,"w":960.0,"h":540.0,"pinned":true})");
    EXPECT_EQ(storedFrame(), "{{200, 140}, {960, 540}}");

    // Only a move: one more line per notification, with the model's pin state at that time.
    model->setIsVideoPinnedOnTop(false);
    notifications = 0;
    sent.clear();
    ASSERT_TRUE(moveTo(window, {300, 140, 960, 540}));
    settle();
    ASSERT_GE(notifications, 1);
    EXPECT_EQ(int(sent.size()), notifications);
    EXPECT_EQ(sent.back(),
              R"({"type":"set_view_state","x":300.0,"y":140.0,"w":960.0,"h":540.0,"pinned":false})");

    // No send function: the frame is stored, nothing is sent or queued.
    model->sendToPlugin = nullptr;
    ASSERT_TRUE(moveTo(window, {320, 140, 960, 540}));
    settle();
    EXPECT_EQ(storedFrame(), "{{320, 140}, {960, 540}}");
}

TEST_F(VideoOutputWindowTest, ResizeAgainstTheAspectIsTrimmedKeepingTheTop) {
    VideoOutputWindow& window = show();
    // What a window manager's resize would give: 960 × 600 becomes 960 × 540, top kept.
    window.setFrame({200, 140, 960, 600});
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == Rect{200, 140, 960, 540}; }));

    // Without a format the window resizes freely.
    model->setSessionFormat(std::nullopt);
    manager->applyVideoWindowAspect(window);
    EXPECT_EQ(window.contentAspectRatio(), std::nullopt);
    ASSERT_TRUE(moveTo(window, {200, 140, 960, 600}));
    settle();
    EXPECT_EQ(window.frame(), (Rect{200, 140, 960, 600}));
}

TEST_F(VideoOutputWindowTest, FullScreenCoversTheScreenAndGivesBackTheExactFrame) {
    VideoOutputWindow& window = show();
    const Rect windowed{250, 160, 1024, 576};
    ASSERT_TRUE(moveTo(window, windowed));
    settle();
    sent.clear();
    SyncDiagnosticLog::clear();

    manager->toggleWindowedFullscreen();
    EXPECT_TRUE(model->isVideoFullscreen());
    EXPECT_TRUE(manager->aspectSuspendu());
    EXPECT_TRUE(window.couvreLaDalleEntiere());
    EXPECT_TRUE(window.chromeHidden());
    EXPECT_EQ(window.contentAspectRatio(), std::nullopt);
    EXPECT_EQ(manager->preFullscreenFrame(), windowed);
    const Rect whole{double(screen().x()), double(screen().y()), double(screen().width()),
                     double(screen().height())};
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == whole; }));
    // The windowed frame is the remembered one; the session is not told.
    EXPECT_EQ(storedFrame(), "{{250, 160}, {1024, 576}}");
    settle();
    EXPECT_TRUE(sent.empty());

    // The next turn finds the frame in place; 0.6 s later the check logs it.
    clock.runDue();
    clock.advance(VideoWindowManager::kFullscreenCheckDelayNs);
    const auto lines = windowSyncLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "AVANT POSE : aspect=0×0 | style=fullSize | cadre=1024×576 | "
                             "contenu attendu=1920×1200");
    EXPECT_TRUE(contains(lines, "PLEIN ÉCRAN : fenêtre=1920×1200 @y=0 | dalle=1920×1200 @y=0 | "
                                "conforme"));
    EXPECT_TRUE(contains(lines, "cadre NON mémorisé : manœuvre de plein écran en cours"));
    savePicture(window, "video-window-fullscreen");

    // Moving while in full screen stores and sends nothing.
    window.setFrame({10, 10, 1900, 1100});
    settle();
    EXPECT_EQ(storedFrame(), "{{250, 160}, {1024, 576}}");
    EXPECT_TRUE(sent.empty());
    // The window manager's move is put back at the next turn, with its log line.
    manager->toggleWindowedFullscreen();
    manager->toggleWindowedFullscreen();
    window.setFrame({10, 10, 1900, 1100});
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == Rect{10, 10, 1900, 1100}; }));
    SyncDiagnosticLog::clear();
    clock.runDue();
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == whole; }));
    EXPECT_TRUE(contains(windowSyncLines(), "PLEIN ÉCRAN : cadre dérivé après coup (1900×1100) — repose"));
    // The frame reads back as asked at once; the X server's answer to the put-back comes later.
    // Left pending, it would land after the windowed frame below and resize the window to it.
    settle();
    sent.clear();

    // Leaving: the exact windowed frame, chrome and aspect lock back, stored and sent once more.
    manager->toggleWindowedFullscreen();
    EXPECT_FALSE(model->isVideoFullscreen());
    EXPECT_FALSE(manager->aspectSuspendu());
    EXPECT_FALSE(window.couvreLaDalleEntiere());
    EXPECT_FALSE(window.chromeHidden());
    EXPECT_EQ(window.contentAspectRatio(), (geometry::Size{1920, 1080}));
    EXPECT_EQ(manager->preFullscreenFrame(), std::nullopt);
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == windowed; }));
    settle();
    EXPECT_EQ(window.frame(), windowed);
    EXPECT_EQ(storedFrame(), "{{250, 160}, {1024, 576}}");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(),
              R"({"type":"set_view_state","x":250.0,"y":160.0,"w":1024.0,"h":576.0,"pinned":false})");
}

TEST_F(VideoOutputWindowTest, QuittingInFullScreenLeavesTheWindowedFrameStored) {
    VideoOutputWindow& window = show();
    ASSERT_TRUE(moveTo(window, {240, 150, 960, 540}));
    settle();
    manager->toggleWindowedFullscreen();
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame().width == screen().width(); }));
    settle();
    // The application ends with the window in full screen.
    manager.reset();
    model->setIsVideoFullscreen(false);
    EXPECT_EQ(storedFrame(), "{{240, 150}, {960, 540}}");

    // The next run opens it windowed at that frame.
    makeManager();
    VideoOutputWindow& again = show();
    EXPECT_EQ(again.frame(), (Rect{240, 150, 960, 540}));
    EXPECT_FALSE(again.chromeHidden());
}

TEST_F(VideoOutputWindowTest, PinningSetsTheLevelKeepsTheFrameAndTellsTheSession) {
    // No window: the flag and the default flip, nothing is sent.
    manager->toggleVideoWindowPinned();
    EXPECT_TRUE(model->isVideoPinnedOnTop());
    EXPECT_EQ(defaults.storedBool(VideoWindowManager::kPinnedKey), true);
    EXPECT_TRUE(sent.empty());

    // A new window takes the stored pin state.
    model->setIsVideoPinnedOnTop(false);
    VideoOutputWindow& window = show();
    EXPECT_TRUE(model->isVideoPinnedOnTop());
    EXPECT_TRUE(window.staysOnTop());
    ASSERT_TRUE(moveTo(window, {300, 200, 960, 540}));
    settle();
    savePicture(window, "video-window-pinned");
    sent.clear();

    // Unpinning changes the window's flags; the frame survives it.
    manager->toggleVideoWindowPinned();
    settle();
    EXPECT_FALSE(model->isVideoPinnedOnTop());
    EXPECT_FALSE(window.staysOnTop());
    EXPECT_EQ(window.frame(), (Rect{300, 200, 960, 540}));
    EXPECT_EQ(defaults.storedBool(VideoWindowManager::kPinnedKey), false);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(),
              R"({"type":"set_view_state","x":300.0,"y":200.0,"w":960.0,"h":540.0,"pinned":false})");
    manager->toggleVideoWindowPinned();
    settle();
    EXPECT_TRUE(window.staysOnTop());
    EXPECT_EQ(window.frame(), (Rect{300, 200, 960, 540}));
}

TEST_F(VideoOutputWindowTest, SessionViewStateMovesTheWindowAndSetsOnlyThePinFlag) {
    VideoOutputWindow& window = show();
    ASSERT_TRUE(moveTo(window, {300, 200, 960, 540}));
    settle();
    sent.clear();
    SyncDiagnosticLog::clear();

    // A frame off every screen is ignored, with its line; the pin flag is taken all the same.
    manager->applySessionVideoWindowState(5000, 5000, 960, 540, true);
    EXPECT_TRUE(model->isVideoPinnedOnTop());
    EXPECT_FALSE(window.staysOnTop());
    EXPECT_EQ(windowSyncLines(), std::vector<std::string>{
                               "fenêtre vidéo de la session ignorée : hors des écrans branchés"});
    // A frame that is not finite is neither stored nor applied.
    manager->applySessionVideoWindowState(std::nan(""), 0, 960, 540, false);
    EXPECT_EQ(storedFrame(), "{{300, 200}, {960, 540}}");

    // A frame on the screen moves the window, whose observers store it and send it back with
    // the model's pin state; the window level stays as it was.
    manager->applySessionVideoWindowState(400, 100, 960, 540, true);
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == Rect{400, 100, 960, 540}; }));
    settle();
    EXPECT_FALSE(window.staysOnTop());
    EXPECT_EQ(storedFrame(), "{{400, 100}, {960, 540}}");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(),
              R"({"type":"set_view_state","x":400.0,"y":100.0,"w":960.0,"h":540.0,"pinned":true})");

    // In full screen the frame is stored but not applied.
    manager->toggleWindowedFullscreen();
    SyncDiagnosticLog::clear();
    manager->applySessionVideoWindowState(500, 100, 960, 540, false);
    EXPECT_EQ(storedFrame(), "{{500, 100}, {960, 540}}");
    EXPECT_EQ(windowSyncLines(), std::vector<std::string>{
                               "vue de session mémorisée, cadre NON appliqué (plein écran en cours)"});
    // Leaving gives back the pre-full-screen frame and stores that one instead.
    manager->toggleWindowedFullscreen();
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == Rect{400, 100, 960, 540}; }));
    EXPECT_EQ(storedFrame(), "{{400, 100}, {960, 540}}");
}

TEST_F(VideoOutputWindowTest, RecentringLeavesFullScreenFirst) {
    VideoOutputWindow& window = show();
    ASSERT_TRUE(moveTo(window, {100, 100, 960, 540}));
    manager->toggleWindowedFullscreen();
    settle();
    SyncDiagnosticLog::clear();
    manager->recenterVideoOutputWindow();
    EXPECT_FALSE(model->isVideoFullscreen());
    EXPECT_FALSE(window.chromeHidden());
    const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
    const Rect centred{s.x() + (s.width() - 1280) / 2.0, s.y() + (s.height() - 720) / 2.0, 1280,
                       720};
    ASSERT_TRUE(spinEventsUntil([&] { return window.frame() == centred; }));
    EXPECT_TRUE(contains(windowSyncLines(), "fenêtre vidéo recentrée à la demande : " + rectText(centred)));
    settle();
    EXPECT_EQ(storedFrame(), rectText(centred));
}

TEST_F(VideoOutputWindowTest, ClosingDropsTheWindowAndPopInKeepsIt) {
    VideoOutputWindow& window = show();
    ASSERT_TRUE(moveTo(window, {300, 200, 960, 540}));
    settle();

    // Pop In (the owner hides the window): the next pop-out shows the same window.
    QPointer<VideoOutputWindow> first(&window);
    window.hide();
    settle();
    VideoOutputWindow& again = show();
    EXPECT_EQ(&again, first.data());
    EXPECT_EQ(again.frame(), (Rect{300, 200, 960, 540}));

    // The user closes it in full screen: dropped, flags cleared, nothing saved.
    model->setIsVideoPoppedOut(true);
    manager->toggleWindowedFullscreen();
    settle();
    sent.clear();
    const std::string stored = storedFrame();
    again.close();
    EXPECT_EQ(manager->videoOutputWindow(), nullptr);
    EXPECT_FALSE(model->isVideoPoppedOut());
    EXPECT_FALSE(model->isVideoFullscreen());
    EXPECT_FALSE(manager->aspectSuspendu());
    EXPECT_EQ(manager->preFullscreenFrame(), std::nullopt);
    ASSERT_TRUE(spinEventsUntil([&] { return first.isNull(); }));
    EXPECT_EQ(storedFrame(), stored);
    EXPECT_TRUE(sent.empty());

    // The next pop-out builds a new window at the remembered, windowed frame.
    VideoOutputWindow& rebuilt = show();
    EXPECT_EQ(rebuilt.frame(), (Rect{300, 200, 960, 540}));
    EXPECT_FALSE(rebuilt.chromeHidden());
}

// Under a window manager that frames the window with a title bar and borders (scripts/
// with-display runs one), closing and popping out again, and full screen there and back, give
// the window back exactly where it was, decorations and all, and full screen covers the screen.
TEST_F(VideoOutputWindowTest, RoundTripsLeaveTheWindowWhereItWas) {
    const Rect windowed{300, 200, 960, 540};
    ASSERT_TRUE(moveTo(show(), windowed));
    settle();
    const QRect placed = manager->videoOutputWindow()->frameGeometry();
    const std::string stored = storedFrame();
    ASSERT_EQ(stored, rectText(windowed));
    const QRect whole = screen();

    const auto inPlace = [&] {
        VideoOutputWindow* window = manager->videoOutputWindow();
        return window && window->frame() == windowed && window->frameGeometry() == placed;
    };
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("close and pop out again, round " + std::to_string(round));
        manager->videoOutputWindow()->close();
        ASSERT_EQ(manager->videoOutputWindow(), nullptr);
        show();
        ASSERT_TRUE(spinEventsUntil(inPlace))
            << rectText(manager->videoOutputWindow()->frame());
        settle();
        EXPECT_TRUE(inPlace());
        EXPECT_EQ(storedFrame(), stored);
    }
    VideoOutputWindow& window = *manager->videoOutputWindow();
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("full screen and back, round " + std::to_string(round));
        SyncDiagnosticLog::clear();
        manager->toggleWindowedFullscreen();
        ASSERT_TRUE(spinEventsUntil([&] {
            return window.geometry() == whole && window.frameGeometry() == whole;
        })) << rectText(window.frame());
        clock.runDue();
        settle();
        clock.advance(VideoWindowManager::kFullscreenCheckDelayNs);
        EXPECT_EQ(window.geometry(), whole);
        const auto lines = windowSyncLines();
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("DÉVIE") != std::string::npos;
        }));
        manager->toggleWindowedFullscreen();
        ASSERT_TRUE(spinEventsUntil(inPlace)) << rectText(window.frame());
        settle();
        EXPECT_TRUE(inPlace());
        EXPECT_EQ(storedFrame(), stored);
    }
}

// A remembered frame whose title bar would be above the screen's top (a frame stored under a
// bigger screen, or a session's) is brought down so that the whole window, decorations
// included, is on the screen's available area.
TEST_F(VideoOutputWindowTest, RestoredFrameIsBroughtOntoTheScreenWithItsTitleBar) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    defaults.set(VideoWindowManager::kFrameKey,
                 QString::fromStdString(rectText({300, double(area.y()), 960, 540})));
    VideoOutputWindow& window = show();
    ASSERT_TRUE(spinEventsUntil([&] { return area.contains(window.frameGeometry()); }))
        << "frame " << rectText(toRect(window.frameGeometry())) << " on "
        << rectText(toRect(area));
    EXPECT_EQ(window.frame().x, 300);
    EXPECT_EQ(window.frame().size(), (geometry::Size{960, 540}));
}

// The window's place on each of the display's screens (ctest runs these on two monitors of
// different sizes as well): on a screen of its own, full screen covers exactly that screen, and
// leaving gives back the exact frame.
TEST_F(VideoOutputWindowTest, FullScreenCoversExactlyTheScreenTheWindowIsOn) {
    VideoOutputWindow& window = show();
    for (QScreen* target : QGuiApplication::screens()) {
        SCOPED_TRACE(target->name().toStdString());
        const QRect area = target->availableGeometry();
        const Rect windowed{area.x() + 60.0, area.y() + 80.0, 640, 360};
        ASSERT_TRUE(moveTo(window, windowed));
        settle();
        manager->toggleWindowedFullscreen();
        const QRect whole = target->geometry();
        EXPECT_TRUE(spinEventsUntil([&] {
            return window.geometry() == whole && window.frameGeometry() == whole;
        })) << rectText(toRect(window.frameGeometry())) << " on " << rectText(toRect(whole));
        clock.runDue();
        settle();
        EXPECT_EQ(window.geometry(), whole);
        manager->toggleWindowedFullscreen();
        EXPECT_TRUE(spinEventsUntil([&] { return window.frame() == windowed; }))
            << rectText(window.frame());
        settle();
    }
}

// The screen whose available area holds the window's whole frame, decorations included.
QScreen* screenHolding(const QRect& frame) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) return screen;
    return nullptr;
}

// A new window with nothing remembered, and remembered frames that lie on no screen any more (a
// monitor unplugged since, or the part of a wide X screen below a shorter monitor): the window
// opens with its whole frame within one screen's available area.
TEST_F(VideoOutputWindowTest, EveryOpeningLandsWithinAScreen) {
    QRect everything;
    int lowestBottom = std::numeric_limits<int>::max();
    for (const QScreen* s : QGuiApplication::screens()) {
        everything |= s->geometry();
        lowestBottom = std::min(lowestBottom, s->geometry().bottom() + 1);
    }
    struct Case {
        std::string name;
        std::optional<Rect> stored;
    };
    std::vector<Case> cases = {
        {"nothing remembered", std::nullopt},
        {"right of every screen", Rect{everything.right() + 200.0, 100, 960, 540}},
        {"below every screen", Rect{100, everything.bottom() + 200.0, 960, 540}},
    };
    // Two screens of different heights side by side leave a part of the X screen on none.
    for (const QScreen* s : QGuiApplication::screens())
        if (s->geometry().bottom() + 1 == lowestBottom && lowestBottom < everything.bottom() + 1)
            cases.push_back({"below a shorter screen",
                             Rect{s->geometry().x() + 40.0, lowestBottom + 20.0, 240, 135}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            defaults.set(VideoWindowManager::kFrameKey, QString::fromStdString(rectText(*c.stored)));
        } else {
            defaults.remove(VideoWindowManager::kFrameKey);
        }
        makeManager();
        VideoOutputWindow& window = show();
        EXPECT_TRUE(spinEventsUntil([&] { return screenHolding(window.frameGeometry()); }))
            << "frame " << rectText(toRect(window.frameGeometry()));
        manager.reset();
    }
}

// A monitor unplugged while the window is on it (the display's second RandR monitor removed
// through xrandr, under the two-monitor ctest entry): windowed or in full screen, the window
// comes onto the screen that is left, whole, and in full screen covers exactly that one.
TEST_F(VideoOutputWindowTest, UnpluggingTheWindowsMonitorBringsItOntoTheOtherOne) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() != 2) GTEST_SKIP() << "needs a display of two monitors";
    QScreen* kept = QGuiApplication::primaryScreen();
    QScreen* unplugged = screens[0] == kept ? screens[1] : screens[0];
    const std::string name = unplugged->name().toStdString();
    const QRect unpluggedArea = unplugged->geometry();
    const auto setMonitor = [&](bool present) {
        const QRect g = unpluggedArea;
        const QStringList args =
            present ? QStringList{"--setmonitor", QString::fromStdString(name),
                                  QString("%1/%2x%3/%4+%5+%6")
                                      .arg(g.width()).arg(g.width() * 254 / 960)
                                      .arg(g.height()).arg(g.height() * 254 / 960)
                                      .arg(g.x()).arg(g.y()),
                                  "none"}
                    : QStringList{"--delmonitor", QString::fromStdString(name)};
        return QProcess::execute("xrandr", args) == 0 &&
               spinEventsUntil([&] { return int(QGuiApplication::screens().size()) ==
                                            (present ? 2 : 1); });
    };
    manager->setupScreenChangeObserver();  // as the launch does
    VideoOutputWindow& window = show();
    for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        // The monitor to unplug, as Qt reports it now (a new screen object once plugged back).
        QRect area;
        for (const QScreen* s : QGuiApplication::screens())
            if (s != kept) area = s->availableGeometry();
        ASSERT_TRUE(moveTo(window, {area.x() + 100.0, area.y() + 100.0, 640, 360}));
        settle();
        if (fullScreen) {
            manager->toggleWindowedFullscreen();
            ASSERT_TRUE(spinEventsUntil([&] { return window.geometry() == unpluggedArea; }));
        }
        ASSERT_TRUE(setMonitor(false));
        const auto onKept = [&] {
            return fullScreen ? window.geometry() == kept->geometry() &&
                                    window.frameGeometry() == kept->geometry()
                              : kept->availableGeometry().contains(window.frameGeometry());
        };
        EXPECT_TRUE(spinEventsUntil(onKept))
            << rectText(toRect(window.frameGeometry())) << " on "
            << rectText(toRect(kept->geometry()));
        if (fullScreen) manager->toggleWindowedFullscreen();
        settle();
        ASSERT_TRUE(setMonitor(true));
        settle();
    }
}

// The crash prompt stays above a pinned video window, also when the user brings the video window
// forward after the prompt appeared (the window manager's stacking order on the display).
TEST_F(VideoOutputWindowTest, TheCrashPromptStaysAboveAPinnedWindow) {
    manager->toggleVideoWindowPinned();
    VideoOutputWindow& window = show();
    ASSERT_TRUE(window.staysOnTop());
    MessageBoxCrashPrompt prompt;
    std::optional<CrashPrompt::Choice> answer;
    prompt.askToSend([&](CrashPrompt::Choice choice) { answer = choice; });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(spinEventsUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        return box && box->windowHandle() && box->windowHandle()->isExposed();
    }));
    settle();
    window.raise();
    window.requestActivate();
    settle();
    const auto order = test::clientStackingOrder();
    const auto at = [&](QWindow* w) {
        return std::find(order.begin(), order.end(), uint32_t(w->winId())) - order.begin();
    };
    if (order.empty()) GTEST_SKIP() << "no window manager reports a stacking order";
    EXPECT_GT(at(box->windowHandle()), at(&window));
    box->reject();
    ASSERT_TRUE(spinEventsUntil([&] { return answer.has_value(); }));
}

TEST_F(VideoOutputWindowTest, QuittingTheApplicationIsNoClosingByTheUser) {
    VideoOutputWindow& window = show();
    model->setIsVideoPoppedOut(true);
    QPointer<VideoOutputWindow> kept(&window);
    // A QGuiApplication closes every window on the way out (a QApplication, as the
    // application's, closes its widgets only): either way the pop-out state stays.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(manager->videoOutputWindow(), kept.data());
    EXPECT_TRUE(model->isVideoPoppedOut());
}

TEST_F(VideoOutputWindowTest, PictureOfTheWindowWithAGapFrame) {
    VideoOutputWindow& window = show();
    ASSERT_TRUE(moveTo(window, {300, 200, 960, 540}));
    savePicture(window, "video-window");
}

}  // namespace
}  // namespace qv
