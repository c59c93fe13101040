// The delegate's subscriptions to the model on a real event loop: plain windows stand for the
// console, settings and Getting Started windows, a recording fake for the other window actions
// and for the learning overlay's three subscriptions. What happens at launch (first values, in
// order), the console's height with the reels, the pop-out window with the plug-in connection,
// the user's pop-out choice, the video size filter, the auxiliary windows and the colour target.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/model/Observe.h"
#include "app/shell/LearningOverlaySubscriptions.h"
#include "app/shell/ModelObservation.h"
#include "app/shell/VideoWindowManager.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "tests/model/FollowFixture.h"

namespace qv {
namespace {

using Target = WaveformViewModel::ColorTarget;
using Lines = std::vector<std::string>;

// Every action the subscriptions take, one line each, in one list with the overlay's.
class RecordingActions final : public ShellWindowActions {
public:
    explicit RecordingActions(Lines& log) : log_(log) {
        console.resize(1265, 943);
        console.setPosition(100, 50);
        settings.resize(485, 655);
        help.resize(485, 655);
    }

    QWindow console;
    QWindow settings;
    QWindow help;
    bool videoWindow = false;

    QWindow* consoleWindow() override { return &console; }
    QWindow* settingsWindow() override { return &settings; }
    QWindow* helpWindow() override { return &help; }
    void placeAuxWindows(bool h, bool s) override {
        log_.push_back(std::string("place help=") + (h ? "1" : "0") + " settings=" + (s ? "1" : "0"));
    }
    void showColorPanel(Target target) override {
        log_.push_back("color panel " + std::to_string(int(target)));
    }
    void closeColorPanel() override { log_.push_back("color panel closed"); }
    bool hasVideoOutputWindow() override { return videoWindow; }
    void showVideoOutputWindow() override {
        videoWindow = true;
        log_.push_back("show video window");
    }
    void orderOutVideoOutputWindow() override { log_.push_back("order out video window"); }
    void applyVideoWindowAspect() override { log_.push_back("aspect"); }
    void restoreVideoWindowIfNeeded() override { log_.push_back("restore video window"); }
    void showConsole() override { log_.push_back("show console"); }

private:
    Lines& log_;
};

// The overlay's subscriptions stand-in: records when it is asked to subscribe, and the first
// value of a queued subscription of its own, which shows where its deliveries fall.
class RecordingOverlay final : public QObject, public LearningOverlaySubscriptions {
public:
    explicit RecordingOverlay(Lines& log) : log_(log) {}
    void subscribe(WaveformViewModel& model) override {
        log_.push_back("overlay subscribe");
        observe(&model, &WaveformViewModel::pluginStateChanged, this,
                [this](const std::string& state) {
                    QMetaObject::invokeMethod(
                        this, [this, state] { log_.push_back("overlay " + state); },
                        Qt::QueuedConnection);
                });
    }

private:
    Lines& log_;
};

VideoInfo sized(int64_t width, int64_t height) {
    VideoInfo info;
    info.width = width;
    info.height = height;
    info.frameRate = 25;
    return info;
}

class ModelObservationTest : public test::ModelFixture {
protected:
    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        SyncDiagnosticLog::clear();
        build();
    }
    void TearDown() override {
        observation.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    // Makes the subscriptions and lets their first values arrive.
    void launch() {
        observation = std::make_unique<ModelObservation>(*model, metrics, defaults, actions);
        observation->subscribe(&overlay);
        log.push_back("-- launched");
        drain();
    }
    // Runs what is posted, and what that posts.
    static void drain() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    Lines take() {
        drain();
        return std::exchange(log, {});
    }
    void setReelCount(int count) {
        std::vector<Reel> reels(count);
        for (auto& reel : reels) reel.id = Uuid::random();
        model->setReels(reels);
    }
    void setConnected(bool connected) {
        WaveformViewModelTestAccess::setPluginConnected(*model, connected);
    }

    Lines log;
    ui::AuxWindowMetrics metrics{nullptr};
    RecordingActions actions{log};
    RecordingOverlay overlay{log};
    std::unique_ptr<ModelObservation> observation;
};

TEST_F(ModelObservationTest, LaunchDeliversTheFirstValuesInTheSubscriptionsOrder) {
    launch();
    // The overlay subscribes while the subscriptions are made; every first value arrives after
    // the launch, in the order of the subscriptions: settings (1), colour (3), help (4), the
    // overlay's (6-8), the pop-out (11). 2, 5, 10, 12 and 13 wait for changes; 9 has no window;
    // 14 waits for a connection.
    const Lines expected = {"overlay subscribe",
                            "-- launched",
                            "place help=0 settings=0",
                            "color panel closed",
                            "place help=0 settings=0",
                            "overlay idle",
                            "show console"};
    EXPECT_EQ(take(), expected);
    EXPECT_FALSE(actions.settings.isVisible());
    EXPECT_FALSE(actions.help.isVisible());
    EXPECT_EQ(actions.console.height(), 943);
    EXPECT_FALSE(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey).has_value());
    // The pop-out subscription's line in the synchronisation log.
    std::ifstream in(SyncDiagnosticLog::path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("video window isVideoPoppedOut=false\n"), std::string::npos) << text;
}

TEST_F(ModelObservationTest, TheConsoleGrowsWithTheFirstReelAndShrinksWithTheLast) {
    // At launch the console keeps its size, whatever the reels.
    setReelCount(2);
    launch();
    take();
    EXPECT_EQ(actions.console.height(), 943);

    setReelCount(0);
    drain();
    EXPECT_EQ(actions.console.geometry(), QRect(100, 50, 1265, 943 - 54));
    setReelCount(1);
    drain();
    setReelCount(2);
    setReelCount(3);
    drain();
    // Only the first reel counts, and the top edge stays.
    EXPECT_EQ(actions.console.geometry(), QRect(100, 50, 1265, 943));
}

// Growing for the first reel keeps the console within its screen's available area: near the
// area's bottom it moves up, as tall as the area it grows only by the room left; the last reel
// going takes back what was added.
TEST_F(ModelObservationTest, TheConsoleGrowsOnlyWithinItsScreen) {
    const QRect area = actions.console.screen()->availableGeometry();
    struct Case {
        const char* what;
        QRect before;
        QRect grown;
    };
    const Case cases[] = {
        {"bottom on the area's bottom: moves up by the row",
         {area.x(), area.bottom() + 1 - 600, 1010, 600},
         {area.x(), area.bottom() + 1 - 654, 1010, 654}},
        {"as tall as the area: no room to grow", {area.x(), area.y(), 1010, area.height()},
         {area.x(), area.y(), 1010, area.height()}},
        {"twenty points short of the area: grows by twenty",
         {area.x(), area.y(), 1010, area.height() - 20}, {area.x(), area.y(), 1010, area.height()}},
    };
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actions.console.setGeometry(c.before);
        setReelCount(1);
        drain();
        EXPECT_EQ(actions.console.geometry(), c.grown);
        setReelCount(0);
        drain();
        EXPECT_EQ(actions.console.geometry().height(), c.before.height());
    }
}

TEST_F(ModelObservationTest, LosingTheConnectionTakesThePopOutInAndTheNextOneGivesItBack) {
    model->setIsVideoPoppedOut(true);
    setConnected(true);
    launch();
    take();
    defaults.set(VideoWindowManager::kWasPoppedOutKey, true);

    setConnected(false);
    // The window goes; the console is not brought forward; the user's choice stays.
    EXPECT_EQ(take(), (Lines{"order out video window"}));
    EXPECT_FALSE(model->isVideoPoppedOut());
    EXPECT_TRUE(observation->videoWasPoppedOutBeforeSessionClose());
    EXPECT_FALSE(observation->popoutChangeIsOurs());
    EXPECT_EQ(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey), true);

    // The next connection pops the video out again, as the user had it.
    setConnected(true);
    EXPECT_EQ(take(), (Lines{"show video window"}));
    EXPECT_TRUE(model->isVideoPoppedOut());
    EXPECT_FALSE(observation->videoWasPoppedOutBeforeSessionClose());
    EXPECT_EQ(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey), true);
}

// A socket that closes and then the session's end both say "not connected": in one turn of the
// main queue or in two, the second notice changes nothing, and the pop-out comes back with the
// next connection. Repeated "connected" notices give it back once.
TEST_F(ModelObservationTest, RepeatedNoticesOfOneLossOrOneReturnActOnce) {
    struct Case {
        const char* name;
        bool drainBetweenLosses;
        int returns;
    };
    const Case cases[] = {
        {"two losses in one turn", false, 1},
        {"two losses in two turns", true, 1},
        {"one loss, the return said twice", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observation.reset();
        setConnected(false);
        model->setIsVideoPoppedOut(true);
        setConnected(true);
        launch();
        take();
        defaults.set(VideoWindowManager::kWasPoppedOutKey, true);

        setConnected(false);
        if (c.drainBetweenLosses) drain();
        setConnected(false);
        EXPECT_EQ(take(), (Lines{"order out video window"}));
        EXPECT_TRUE(observation->videoWasPoppedOutBeforeSessionClose());
        EXPECT_EQ(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey), true);

        for (int i = 0; i < c.returns; ++i) setConnected(true);
        EXPECT_EQ(take(), (Lines{"show video window"}));
        EXPECT_TRUE(model->isVideoPoppedOut());
        EXPECT_EQ(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey), true);
    }
}

TEST_F(ModelObservationTest, WithoutPopOutALossAndAReturnLeaveThePopOutAlone) {
    launch();
    take();
    setConnected(true);
    // The first connection restores the last run's pop-out, once.
    EXPECT_EQ(take(), (Lines{"restore video window"}));
    for (const bool connected : {false, true, false}) {
        setConnected(connected);
        EXPECT_EQ(take(), Lines{});
    }
    EXPECT_FALSE(model->isVideoPoppedOut());
    EXPECT_FALSE(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey).has_value());
}

TEST_F(ModelObservationTest, AConnectionAlreadyThereAtLaunchRestoresAtOnce) {
    setConnected(true);
    launch();
    const Lines lines = take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "restore video window"), 1);
    setConnected(false);
    setConnected(true);
    const Lines later = take();
    EXPECT_EQ(std::count(later.begin(), later.end(), "restore video window"), 0);
}

TEST_F(ModelObservationTest, TheUsersCloseStoresFalseAndRaisesTheConsole) {
    model->setIsVideoPoppedOut(true);
    launch();
    take();
    actions.videoWindow = true;
    model->setIsVideoPoppedOut(false);
    EXPECT_EQ(take(), (Lines{"order out video window", "show console"}));
    EXPECT_EQ(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey), false);
    // The same value again is stored again, but the window is not touched twice.
    model->setIsVideoPoppedOut(false);
    EXPECT_EQ(take(), Lines{});
    EXPECT_EQ(defaults.storedBool(VideoWindowManager::kWasPoppedOutKey), false);
}

TEST_F(ModelObservationTest, OnlyANewFrameSizeTouchesThePopOutAspect) {
    model->setLoadedVideoInfo(sized(1920, 1080));
    launch();
    take();
    actions.videoWindow = true;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool aspect;
    };
    const Step steps[] = {
        {"same size, other rate",
         [&] {
             auto info = sized(1920, 1080);
             info.frameRate = 24;
             model->setLoadedVideoInfo(info);
         },
         false},
        {"the session format at that size", [&] { model->setSessionFormat(sized(1920, 1080)); },
         false},
        {"a new size", [&] { model->setLoadedVideoInfo(sized(1280, 720)); }, true},
        {"none", [&] { model->setLoadedVideoInfo(std::nullopt); }, true},
        {"none again", [&] { model->setSessionFormat(std::nullopt); }, false},
        {"a size after none", [&] { model->setSessionFormat(sized(1280, 720)); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(take(), step.aspect ? Lines{"aspect"} : Lines{});
    }
}

TEST_F(ModelObservationTest, SettingsBesideHelpAndClosingOneReplacesTheOther) {
    launch();
    take();
    model->setHelpVisible(true);
    EXPECT_EQ(take(), (Lines{"place help=1 settings=0"}));
    EXPECT_TRUE(actions.help.isVisible());
    EXPECT_EQ(actions.help.transientParent(), &actions.console);

    model->setSettingsVisible(true);
    EXPECT_EQ(take(), (Lines{"place help=1 settings=1"}));
    EXPECT_TRUE(actions.settings.isVisible());
    EXPECT_EQ(actions.settings.transientParent(), &actions.console);

    // Every assignment passes: asking again places and raises again.
    model->setSettingsVisible(true);
    EXPECT_EQ(take(), (Lines{"place help=1 settings=1"}));

    model->setHelpVisible(false);
    EXPECT_EQ(take(), (Lines{"place help=0 settings=1"}));
    EXPECT_FALSE(actions.help.isVisible());
    EXPECT_EQ(actions.help.transientParent(), nullptr);

    // A new height re-places the windows on screen; a repeated one does not.
    metrics.setHeight(700);
    metrics.setHeight(700);
    EXPECT_EQ(take(), (Lines{"place help=0 settings=1"}));
    model->setSettingsVisible(false);
    take();
    metrics.setHeight(640);
    EXPECT_EQ(take(), Lines{});
}

TEST_F(ModelObservationTest, AColourTargetShowsThePanelAndNoneClosesIt) {
    launch();
    take();
    model->setActiveColorTarget(Target::playhead);
    model->setActiveColorTarget(Target::waveform2);
    model->setActiveColorTarget(std::nullopt);
    EXPECT_EQ(take(), (Lines{"color panel 2", "color panel 1", "color panel closed"}));
}

}  // namespace
}  // namespace qv
