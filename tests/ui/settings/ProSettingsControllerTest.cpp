// The settings window's controller without a scene graph: the height rule, the login switch's
// read-back, the offsets' text and editor, the bounce folder's choice against the folder rules on
// a temporary home, and overlapping free-space refreshes on a worker.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "app/learn/BounceWorkFolder.h"
#include "app/model/JsonUserDefaults.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/settings/ProSettingsController.h"
#include "app/ui/sheets/VideoOutputOffsetEntryPresenter.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/TempHome.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

// Calls the controller the way a view would and checks what comes out: getters, change signals,
// the shared window metrics, the settings store and the view model. The first two tests need only
// static functions and run on tables. The rest share a fixture whose injected services read its
// fields at the moment they are called, so a test alters the login item, screen, card or folder
// choice by assigning a field, even after the controller exists. Calls take effect at once, except
// free-space results, which workers post back and which arrive only while the test runs the
// fixture's clock.
TEST(ProSettingsHeightRule, ContentHeightBetweenTheFloorAndTheScreenCap) {
    const std::optional<double> noScreen;
    // An empty height means that nothing is to be published. Otherwise the sum is cards plus 1
    // plus footer, rounded up: 700.2 + 1 + 60 = 761.2 gives 762. The floor is stronger than the
    // cap, so a screen of 600, whose cap is 540, still gives 655.
    struct Case {
        const char* name;
        double cards, footer;
        std::optional<double> screen;
        std::optional<double> height;
    } cases[] = {
        {"short content takes the floor", 500, 60, 1200.0, 655.0},
        {"tall content stops at the screen less 60", 900, 60, 1000.0, 940.0},
        {"a fraction rounds up", 700.2, 60, 1200.0, 762.0},
        {"the floor beats a small screen's cap", 500, 60, 600.0, 655.0},
        {"the floor beats a small screen's cap, tall content", 2000, 60, 600.0, 655.0},
        {"no screen caps at 840", 2000, 60, noScreen, 840.0},
        {"no screen, content in between", 700, 60, noScreen, 761.0},
        {"no footer yet", 500, 0, 1200.0, std::nullopt},
        {"no cards yet", 0, 60, 1200.0, std::nullopt},
        {"a negative height counts as none", 500, -1, 1200.0, std::nullopt},
        {"not a number counts as none", std::nan(""), 60, 1200.0, std::nullopt},
    };
    for (const Case& c : cases) {
        // The optionals are compared exactly, which works because the expected heights are whole
        // numbers; an empty one equals only another empty one.
        EXPECT_EQ(ProSettingsController::windowHeight(c.cards, c.footer, c.screen), c.height)
            << c.name;
    }
}

TEST(ProSettingsOffsetText, WholeMillisecondsTruncatedTowardZero) {
    // -3.9 gives -3 where rounding down would give -4, and -0.5 loses its sign along with its
    // fraction. NaN, the infinities and 1e300, which is too large for an integer type, give a dash
    // instead of a converted number.
    struct Case {
        double ms;
        const char* text;
    } cases[] = {
        {12.7, "12"},   {-3.9, "-3"}, {500, "500"}, {-50, "-50"}, {0, "0"},
        {-0.5, "0"},    {-0.0, "0"},  {0.99, "0"},  {std::nan(""), "–"},
        {std::numeric_limits<double>::infinity(), "–"},
        {-std::numeric_limits<double>::infinity(), "–"},
        {1e300, "–"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProSettingsController::offsetText(c.ms), c.text) << c.ms;
}

// A login item that the switch's calls change, with what the next call answers.
struct FakeLoginItem {
    // What the status query reports. It is kept apart from the answer of set(), so a test can make
    // the two disagree.
    bool enabled = false;
    // What setEnabled answers; the status changes only when it answers nothing.
    std::optional<std::string> nextError;
    // Registration succeeds but the status stays off (an approval the system waits for).
    std::optional<std::string> nextPending;
    // Requests in order, refused ones included, because set() records before it decides.
    std::vector<bool> calls;

    std::optional<std::string> set(bool value) {
        calls.push_back(value);
        // std::exchange clears the answer while handing it out, so it affects one call and a retry
        // goes through. Both early returns leave the status as it was.
        if (nextError) return std::exchange(nextError, std::nullopt);
        if (nextPending) return std::exchange(nextPending, std::nullopt);
        enabled = value;
        return std::nullopt;
    }
};

// Members are destroyed in reverse order, so the controller, declared last, goes before the
// metrics, the store and the fields that it or its service lambdas refer to.
class ProSettingsControllerTest : public test::ModelFixture {
protected:
    test::TempHome home;
    std::shared_ptr<JsonUserDefaults> settings;
    AuxWindowMetrics metrics{nullptr};
    FakeLoginItem login;
    std::optional<double> screenHeight = 1200.0;
    std::optional<std::string> cardName;
    std::optional<QString> nextChoice;
    int choices = 0;
    std::unique_ptr<ProSettingsController> controller;

    void SetUp() override {
        home.activate();
        settings = std::make_shared<JsonUserDefaults>(home.path() + "/settings.json");
        // The controller writes the folder choice to this store and the folder rules read the
        // installed one. Both must be the same object, or a chosen folder would not show up in
        // folderLine().
        EngineSettings::install(settings);
        build();
    }
    void TearDown() override {
        // The controller refers to the model and the store, so it is destroyed while both still
        // exist. The fresh in-memory store then keeps this test's settings from reaching the next
        // one.
        controller.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    // Leaves freeSpace unset: a test that needs a known answer adds its own, and otherwise the
    // controller computes the real one.
    ProSettingsController::Services services() {
        ProSettingsController::Services s;
        s.setLoginItemEnabled = [this](bool value) { return login.set(value); };
        s.loginItemEnabled = [this] { return login.enabled; };
        s.cardName = [this] { return cardName; };
        s.visibleScreenHeight = [this] { return screenHeight; };
        // The coroutine awaits nothing, so it has finished when the call returns, and tests can
        // check the outcome right after chooseFolder(). An empty nextChoice stands for a cancelled
        // dialog.
        s.chooseFolder = [this]() -> QCoro::Task<std::optional<QString>> {
            ++choices;
            co_return nextChoice;
        };
        return s;
    }
    ProSettingsController& make(ProSettingsController::Services s) {
        // The new controller is built before the old one is destroyed. A reference from an earlier
        // make() must not be used after this.
        controller = std::make_unique<ProSettingsController>(*model, *settings, metrics, main,
                                                             std::move(s));
        return *controller;
    }
    ProSettingsController& make() { return make(services()); }

    // Runs what the workers posted until `done` holds (a few seconds at most).
    template <typename Done>
    bool runUntil(Done done) {
        // The deadline comes from the real clock because the workers run in real time; the
        // fixture's own clock only runs what has been posted to it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            // Posted results are delivered on this thread before the check, so `done` can read the
            // controller without a lock.
            clock.runDue();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(ProSettingsControllerTest, HeightIsPublishedOnceBothPartsAreMeasuredAndOnlyWhenItChanges) {
    ProSettingsController& c = make();
    QSignalSpy changes(&metrics, &AuxWindowMetrics::heightChanged);
    c.reportCardsHeight(900);
    EXPECT_EQ(changes.count(), 0) << "nothing before the footer is measured";
    EXPECT_EQ(metrics.height(), 655);

    // Assigned after the controller was made: the screen is asked for when a part reports its
    // height. Now 900 + 1 + 60 = 961 exceeds the cap of 1000 - 60 = 940.
    screenHeight = 1000;
    c.reportFooterHeight(60);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(metrics.height(), 940);

    c.reportFooterHeight(60);
    c.reportCardsHeight(950);  // still capped at 940
    EXPECT_EQ(changes.count(), 1) << "an unchanged height is not written";

    // 500 + 1 + 60 = 561 is under the floor, so the height drops from 940 to 655, a second real
    // change.
    c.reportCardsHeight(500);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(metrics.height(), 655);
}

TEST_F(ProSettingsControllerTest, LoginSwitchShowsTheStatusReadBackAndTheMessage) {
    login.enabled = true;
    ProSettingsController& c = make();
    EXPECT_TRUE(c.launchAtLoginEnabled()) << "read at creation";
    QSignalSpy changes(&c, &ProSettingsController::launchAtLoginChanged);

    // Off, then on again: plain successes, no message.
    c.setLaunchAtLogin(false);
    EXPECT_FALSE(c.launchAtLoginEnabled());
    EXPECT_EQ(c.launchAtLoginMessage(), "");
    c.setLaunchAtLogin(true);
    EXPECT_TRUE(c.launchAtLoginEnabled());

    // A failed unregistration: the switch stays on and shows the error verbatim.
    login.nextError = "Permission denied";
    c.setLaunchAtLogin(false);
    EXPECT_TRUE(c.launchAtLoginEnabled());
    EXPECT_EQ(c.launchAtLoginMessage(), "Permission denied");

    // Off succeeds: the earlier message goes.
    c.setLaunchAtLogin(false);
    EXPECT_FALSE(c.launchAtLoginEnabled());
    EXPECT_EQ(c.launchAtLoginMessage(), "");

    // A registration that answers text but leaves the status off springs back to off.
    login.nextPending = "Almost there.";
    c.setLaunchAtLogin(true);
    EXPECT_FALSE(c.launchAtLoginEnabled());
    EXPECT_EQ(c.launchAtLoginMessage(), "Almost there.");

    // Hiding and showing the window keeps the message.
    model->setSettingsVisible(true);
    model->setSettingsVisible(false);
    model->setSettingsVisible(true);
    EXPECT_EQ(c.launchAtLoginMessage(), "Almost there.");

    // The refused request and the pending one reached the login item too. Five requests bring five
    // notifications, and hiding and showing the window adds none.
    EXPECT_EQ(login.calls, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(ProSettingsControllerTest, OffsetsFollowTheModel) {
    ProSettingsController& c = make();
    QSignalSpy changes(&c, &ProSettingsController::offsetsChanged);
    // The model is changed directly, not through the controller, so the texts and the two signals
    // show that the controller listens to it.
    model->setPreviewOutputOffsetMs(12.7);
    model->setCardOutputOffsetMs(-3.9);
    EXPECT_EQ(c.previewOffsetText(), "12");
    EXPECT_EQ(c.cardOffsetText(), "-3");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ProSettingsControllerTest, EditorConfirmWritesPreviewThenCardAndCancelWritesNothing) {
    model->setPreviewOutputOffsetMs(10);
    model->setCardOutputOffsetMs(20);
    ProSettingsController& c = make();
    std::vector<std::string> writes;
    // The model signals even when the value written equals the current one; that is how the write
    // of the unchanged card value becomes visible here.
    QObject::connect(model.get(), &WaveformViewModel::previewOutputOffsetMsChanged,
                     [&](double v) { writes.push_back("preview " + std::to_string(int(v))); });
    QObject::connect(model.get(), &WaveformViewModel::cardOutputOffsetMsChanged,
                     [&](double v) { writes.push_back("card " + std::to_string(int(v))); });

    c.editVideoOffsets();
    ASSERT_TRUE(c.sheets()->shown());
    // The sheet host holds presenters of different kinds, so a null cast means that some other
    // sheet, or none, was opened.
    auto* sheet = qobject_cast<VideoOutputOffsetEntryPresenter*>(c.sheets()->presenter());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->previewText(), "10");
    EXPECT_EQ(sheet->cardText(), "20");
    EXPECT_EQ(sheet->cardCaption(), "No video card (optional)");
    sheet->setPreviewText("33");
    sheet->primary();
    EXPECT_FALSE(c.sheets()->shown());
    EXPECT_EQ(writes, (std::vector<std::string>{"preview 33", "card 20"}))
        << "both written, preview first, the unchanged card too";

    writes.clear();
    // The card name is asked for when the sheet opens, so the existing controller picks up a card
    // that appears later.
    cardName = "Card 4K";
    c.editVideoOffsets();
    sheet = qobject_cast<VideoOutputOffsetEntryPresenter*>(c.sheets()->presenter());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->cardCaption(), "Card 4K");
    EXPECT_EQ(sheet->previewText(), "33") << "built from the current values";
    sheet->setCardText("99");
    sheet->cancel();
    EXPECT_FALSE(c.sheets()->shown());
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(model->cardOutputOffsetMs(), 20);
}

TEST_F(ProSettingsControllerTest, ChosenFolderDefaultAndAFolderThatGoesAway) {
    ProSettingsController& c = make();
    // Taken after SetUp has activated the temporary home, so that it is the same path the
    // controller works out.
    const std::string cache = *bounceFallbackDirectory();
    EXPECT_EQ(c.folderLine().toStdString(), cache);
    EXPECT_EQ(c.folderWarning(), "");

    // Cancelled: nothing stored, no tick.
    c.chooseFolder();
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(c.bounceFolderTick(), 0);
    EXPECT_FALSE(settings->object("bounceWorkDirectory"));

    const std::string chosen = home.path() + "/Work Drive/bounces";
    // The folder has to exist before it is chosen; otherwise folderLine() would show the fallback
    // at once.
    fs::create_directories(chosen);
    nextChoice = QString::fromStdString(chosen);
    QSignalSpy ticks(&c, &ProSettingsController::bounceFolderTickChanged);
    c.chooseFolder();
    EXPECT_EQ(c.bounceFolderTick(), 1);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(settings->object("bounceWorkDirectory"), QVariant(QString::fromStdString(chosen)));
    EXPECT_EQ(c.folderLine().toStdString(), chosen);
    EXPECT_EQ(c.folderWarning(), "");

    // The volume goes away: the setting stays, the line shows the fallback and the warning the
    // chosen path.
    fs::remove_all(home.path() + "/Work Drive");
    // No controller call stands between the removal and these reads: the getters look at the disk
    // when they are called.
    EXPECT_EQ(c.folderLine().toStdString(), cache);
    EXPECT_EQ(c.folderWarning().toStdString(),
              "Your chosen folder is not available right now (" + chosen +
                  "), so bounces are going to the system temporary folder instead. Remount the "
                  "volume, or pick another folder.");
    EXPECT_TRUE(settings->object("bounceWorkDirectory"));

    c.useDefaultFolder();
    EXPECT_EQ(c.bounceFolderTick(), 2);
    EXPECT_FALSE(settings->object("bounceWorkDirectory"));
    EXPECT_EQ(c.folderLine().toStdString(), cache);
    EXPECT_EQ(c.folderWarning(), "");

    // "Use Default" without a choice still bumps the tick.
    c.useDefaultFolder();
    EXPECT_EQ(c.bounceFolderTick(), 3);
}

TEST_F(ProSettingsControllerTest, FreeSpaceRefreshesOnShowingAndOnEveryTickTheLastArrivalWins) {
    // Each computation answers with its own number; the first one waits until released.
    std::mutex mutex;
    // The service lambda refers to these locals, so the test waits for the answer of each refresh
    // it starts. A refresh added here needs its own wait.
    std::condition_variable cv;
    bool releaseFirst = false;
    int started = 0;
    ProSettingsController::Services s = services();
    s.freeSpace = [&]() -> std::optional<std::string> {
        std::unique_lock lock(mutex);
        // Numbers follow the order in which the workers start. Whichever starts first is held
        // back, so the test does not depend on thread scheduling.
        const int call = ++started;
        // Waiting releases the mutex; without that the second computation could not enter while
        // the first is held. The predicate also covers a release that comes before the wait
        // begins.
        if (call == 1) cv.wait(lock, [&] { return releaseFirst; });
        return std::to_string(call) + " GB free on the disk";
    };
    ProSettingsController& c = make(std::move(s));
    EXPECT_EQ(c.freeSpaceLine(), "") << "nothing until the window is shown";

    model->setSettingsVisible(true);  // refresh 1, held back
    c.useDefaultFolder();             // refresh 2 (the tick)
    ASSERT_TRUE(runUntil([&] { return c.freeSpaceLine() == "2 GB free on the disk"; }));
    {
        // The flag changes under the mutex, so the waiting worker cannot miss it between its check
        // and its sleep.
        std::lock_guard lock(mutex);
        releaseFirst = true;
    }
    cv.notify_all();
    // The line goes from 2 back to 1: a result is shown on arrival, with no check whether a newer
    // request has already answered.
    ASSERT_TRUE(runUntil([&] { return c.freeSpaceLine() == "1 GB free on the disk"; }))
        << "the older request arrived last and wins";

    // Hiding keeps the line; showing again computes it anew.
    model->setSettingsVisible(false);
    EXPECT_EQ(c.freeSpaceLine(), "1 GB free on the disk");
    model->setSettingsVisible(true);
    ASSERT_TRUE(runUntil([&] { return c.freeSpaceLine() == "3 GB free on the disk"; }));
}

TEST_F(ProSettingsControllerTest, FreeSpaceOfTheRealBounceFolderAndNoLineWhenUnreadable) {
    ProSettingsController& c = make();
    model->setSettingsVisible(true);
    ASSERT_TRUE(runUntil([&] { return !c.freeSpaceLine().isEmpty(); }));
    // Only the fixed middle of the text is checked, because the amount and the disk's name depend
    // on the machine.
    EXPECT_TRUE(c.freeSpaceLine().contains(" free on ")) << c.freeSpaceLine().toStdString();

    ProSettingsController::Services s = services();
    s.freeSpace = [] { return std::optional<std::string>(); };
    ProSettingsController& other = make(std::move(s));
    // The line is empty before and after, so its text cannot tell that the answer came. The signal
    // can, as it is sent for an empty result too.
    bool arrived = false;
    QObject::connect(&other, &ProSettingsController::freeSpaceLineChanged, [&] { arrived = true; });
    other.refreshFreeSpace();  // the model is still shown: this is the second refresh
    ASSERT_TRUE(runUntil([&] { return arrived; }));
    EXPECT_EQ(other.freeSpaceLine(), "");
}

TEST_F(ProSettingsControllerTest, DoneHidesTheWindow) {
    ProSettingsController& c = make();
    model->setSettingsVisible(true);
    c.done();
    // Read without running the clock: done() changes the model's flag within the call.
    EXPECT_FALSE(model->settingsVisible());
}

}  // namespace
}  // namespace qv::ui
