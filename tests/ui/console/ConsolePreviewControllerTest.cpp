// The console preview pane's controller without a scene graph: the status message's priority,
// the badge, the pop-out button in its three cases, the format text, the no-video text with and
// without pop-out, the menus' actions, the outline during a drop hover, the file hand-off and the
// live preview's frame source over the model.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/reeltrack/ReelTrackController.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using DataSource = WaveformViewModel::DataSource;
using StatusInputs = ConsolePreviewController::StatusInputs;
using StatusMessage = ConsolePreviewController::StatusMessage;

// Only size and rate are set; the other fields keep their defaults. The rate is a float, so
// 23.976f is only near 23.976 and the text tests rely on the controller's rounding to two
// decimals.
VideoInfo format(int64_t width, int64_t height, float rate) {
    VideoInfo info;
    info.width = width;
    info.height = height;
    info.frameRate = rate;
    return info;
}

// The texts are compared whole, line break included, so a change of wording in the controller has
// to be repeated here.
const QString kStall = QStringLiteral(
    "Your DAW has stopped feeding this track.\nCheck it isn't inactive, muted or bypassed.");
// The rules get the hold's text as an input and must pass it on unchanged, so any sentence does
// here. In the controller tests the text comes from the model's frameRateBlockMessage().
const QString kHold = QStringLiteral("Playback held: the reel runs at 25 fps & the session at 24.");
const QString kScanning = QStringLiteral("Waveform learn in progress, please wait");
const QString kNeeded = QStringLiteral("Waveform learn needed");

TEST(ConsolePreviewRules, StatusMessageByPriority) {
    struct Case {
        const char* name;
        StatusInputs in;
        std::optional<StatusMessage> expected;
    };
    // The last field is the place: true puts the message at the top of the picture, false is the
    // hold's place away from the top. The colour does not follow the place, as hold and needed are
    // both red.
    const StatusMessage stall{kStall, ProTheme::orange(), true};
    const StatusMessage hold{kHold, ProTheme::systemRed(), false};
    const StatusMessage scanning{kScanning, ProTheme::orange(), true};
    const StatusMessage needed{kNeeded, ProTheme::systemRed(), true};
    const auto sim = DataSource::simulation;
    const auto plugin = DataSource::plugin;
    // Inputs in order: stalled, position reconstructed, hold, hold text, plug-in state, data
    // source. The rows pin this order: a hold wins, then a stall with no reconstructed position,
    // then the exact state "scanning", then the simulated source. For example {true, true, false,
    // {}, "idle", sim} has no hold, its stall is bridged and it is not scanning, so the simulation
    // gives "learn needed"; the same row with plug-in data gives nothing.
    const Case cases[] = {
        {"stall first", {true, false, false, {}, "scanning", sim}, stall},
        {"stall over real data", {true, false, false, {}, "idle", plugin}, stall},
        {"a reconstructed position bridges the stall", {true, true, false, {}, "idle", sim},
         needed},
        {"bridged stall with real data shows nothing", {true, true, false, {}, "idle", plugin},
         std::nullopt},
        {"the hold hides the stall", {true, false, true, kHold, "scanning", sim}, hold},
        {"hold over a learn", {false, false, true, kHold, "scanning", plugin}, hold},
        {"scanning over the simulation", {false, false, false, {}, "scanning", sim}, scanning},
        {"scanning over real data", {false, false, false, {}, "scanning", plugin}, scanning},
        {"simulation", {false, false, false, {}, "idle", sim}, needed},
        {"simulation without a plug-in state", {false, false, false, {}, "", sim}, needed},
        {"none", {false, false, false, {}, "idle", plugin}, std::nullopt},
        {"a state only like scanning", {false, false, false, {}, "Scanning", plugin},
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing the optionals checks text, colour and place in one go, and also that no
        // message appears where std::nullopt is expected. A failed row does not stop the loop, so
        // its name is needed to find it.
        EXPECT_EQ(ConsolePreviewController::statusFor(c.in), c.expected) << c.name;
    }
}

// The four rows are the full truth table of source and hold. The plug-in state is no input, so the
// badge stays up during a learn on the simulated waveform.
TEST(ConsolePreviewRules, TheBadgeOnlyForTheSimulationWithoutAHold) {
    EXPECT_TRUE(ConsolePreviewController::badgeShownFor(DataSource::simulation, false));
    EXPECT_FALSE(ConsolePreviewController::badgeShownFor(DataSource::simulation, true));
    EXPECT_FALSE(ConsolePreviewController::badgeShownFor(DataSource::plugin, false));
    EXPECT_FALSE(ConsolePreviewController::badgeShownFor(DataSource::plugin, true));
}

// Format and popped-out state act separately: the format alone decides enabled and opacity, the
// popped-out state alone decides icon and name, and the hint needs both. Without a format the hint
// is the same either way.
TEST(ConsolePreviewRules, PopOutButtonInItsThreeCases) {
    struct Case {
        bool hasFormat;
        bool poppedOut;
        const char* icon;
        bool enabled;
        qreal opacity;
        const char* hint;
        // What a screen reader names it: what a press does, never the hint.
        const char* name;
    };
    const char* loadFirst = "Load a video first: there is nothing to pop out yet.";
    const Case cases[] = {
        {false, false, "rectangle.on.rectangle", false, 0.4, loadFirst, "Pop Out"},
        // The session closed after the pop-out: still disabled, the symbol says popped out.
        {false, true, "rectangle.on.rectangle.slash", false, 0.4, loadFirst, "Pop In"},
        {true, false, "rectangle.on.rectangle", true, 1.0,
         "Pop the video out into its own window", "Pop Out"},
        {true, true, "rectangle.on.rectangle.slash", true, 1.0,
         "Bring the video back into the console", "Pop In"},
    };
    for (const Case& c : cases) {
        // The result is built from the two flags alone, so all four combinations can be checked
        // without a model or a window.
        const auto button = ConsolePreviewController::popOutButtonFor(c.hasFormat, c.poppedOut);
        // The trace lives for one pass of the loop and is added to each failure below, which would
        // otherwise not say which combination it belongs to.
        SCOPED_TRACE(std::string("format ") + (c.hasFormat ? "yes" : "no") + ", popped out " +
                     (c.poppedOut ? "yes" : "no"));
        EXPECT_EQ(button.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(button.enabled, c.enabled);
        EXPECT_DOUBLE_EQ(button.opacity, c.opacity);
        EXPECT_EQ(button.hint, QString::fromUtf8(c.hint));
        EXPECT_EQ(button.name, QString::fromUtf8(c.name));
    }
}

// The expected places follow from a gap of 8 between text and box. The text goes under the box if
// it still fits the picture, otherwise above it, otherwise to the top edge at 0. Only a visible
// box that overlaps the centred text moves it, and never while popped out.
TEST(ConsolePreviewRules, TheNoVideoTextKeepsClearOfTheTimecodeBox) {
    const QSizeF picture(800, 450);
    const QSizeF text(300, 20);
    // This is 215, so the centred text covers y 215 to 235 and, 300 wide in a picture of 800, x
    // 250 to 550. The box at the top left ends at x 210 and y 60 and misses it.
    const qreal centred = (450 - 20) / 2.0;
    struct Case {
        const char* name;
        bool poppedOut;
        bool tcVisible;
        QRectF box;
        qreal y;
    };
    // Box 200 to 250: under it is 250 + 8 = 258, and the text ends at 278. Box 210 to 440: under
    // it the text would end at 440 + 8 + 20 = 468, past 450, so it goes above, at 210 - 8 - 20 =
    // 182. Box 5 to 445: under it ends at 473 and above it starts at -23, so neither fits and y is
    // 0.
    const Case cases[] = {
        {"box at the top left", false, true, QRectF(10, 10, 200, 50), centred},
        {"box off", false, false, QRectF(300, 200, 200, 50), centred},
        {"popped out: no box on the placeholder", true, true, QRectF(300, 200, 200, 50), centred},
        {"box over the middle: under it", false, true, QRectF(300, 200, 200, 50), 258},
        {"box low in the middle: above it", false, true, QRectF(300, 210, 200, 230), 182},
        {"box over the whole height: at the top", false, true, QRectF(300, 5, 200, 440), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ConsolePreviewController::noVideoTextY(picture, text, c.poppedOut,
                                                                c.tcVisible, c.box),
                         c.y);
    }
}

TEST(ConsolePreviewRules, FormatText) {
    EXPECT_EQ(ConsolePreviewController::formatTextFor(format(1920, 1080, 25)),
              QStringLiteral("1920×1080 · 25p"));
    // Two decimals at most and no trailing zeros: 23.976 is shown as 23.98, while 25 stays 25
    // without a decimal point.
    EXPECT_EQ(ConsolePreviewController::formatTextFor(format(3840, 2160, 23.976f)),
              QStringLiteral("3840×2160 · 23.98p"));
    EXPECT_EQ(ConsolePreviewController::formatTextFor(format(1280, 720, 29.97f)),
              QStringLiteral("1280×720 · 29.97p"));
    EXPECT_EQ(ConsolePreviewController::formatTextFor(std::nullopt), QString());
    EXPECT_EQ(ConsolePreviewController::formatTextFor(format(1920, 1080, 25), true),
              QStringLiteral("1920×1080 · 25p · rate from the reels"));
    // Without a format the text stays empty even with the flag set, so the note about the reels
    // cannot stand alone in the title row.
    EXPECT_EQ(ConsolePreviewController::formatTextFor(std::nullopt, true), QString());
}

// A host that gives no frame rate (base 0) leaves the rate to the reels; a reported rate, or no
// plug-in at all, does not say so.
TEST(ConsolePreviewRules, TheRateComesFromTheReelsOnlyWhenTheDawGivesNone) {
    struct Case {
        const char* name;
        bool connected;
        std::optional<TimecodeConvention> session;
        bool expected;
    };
    // The answer is true only with a plug-in connected and either no convention yet or one of base
    // 0. The last row shows that the connection counts first: a base 0 that outlives the plug-in
    // is ignored.
    const Case cases[] = {
        {"base 0 from the plug-in", true, TimecodeConvention{0, false, false}, true},
        {"no rate line yet", true, std::nullopt, true},
        {"25 reported", true, TimecodeConvention{25, false, false}, false},
        {"29.97 drop reported", true, TimecodeConvention{30, true, true}, false},
        {"no plug-in", false, std::nullopt, false},
        {"no plug-in, base 0 left over", false, TimecodeConvention{0, false, false}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConsolePreviewController::rateFromReels(c.connected, c.session), c.expected)
            << c.name;
    }
}

// The controller is built on a real model and the console's shared state but without a view, so
// each test changes one of these and reads the controller's properties back.
class ConsolePreviewControllerTest : public test::FollowFixture {
protected:
    test::AlwaysShownConsole visibility;
    std::unique_ptr<ConsoleSharedState> console;
    std::unique_ptr<ConsolePreviewController> preview;

    // The order is fixed by the references: the base sets up the model first, the shared state is
    // built on main, and the preview takes both.
    void SetUp() override {
        FollowFixture::SetUp();
        console = std::make_unique<ConsoleSharedState>(main);
        preview = std::make_unique<ConsolePreviewController>(*model, main, *console, visibility);
    }
    // Taken down in reverse, so the preview goes while the console state and the model it refers
    // to still exist. Resetting an empty pointer does nothing, which lets a test release them
    // early itself.
    void TearDown() override {
        preview.reset();
        console.reset();
        FollowFixture::TearDown();
    }

    // Positions that stop advancing while the session plays, until the stall is measured.
    void stallWhilePlaying() {
        // The first sample sets position 10.0 as playing. The 13 that follow repeat it at steps of
        // 100, 1300 in all, which is enough for the model to report the stall.
        send({0, 10.0, true});
        for (int i = 1; i <= 13; ++i) send({100, 10.0, true});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(model->pluginPositionStalled());
    }
};

// The starting state: no format, no plug-in data, nothing popped out. Texts that do not depend on
// a video, such as the hint and the flash text, are already filled in, and the aspect falls back
// to 16:9.
TEST_F(ConsolePreviewControllerTest, NothingLoaded) {
    EXPECT_EQ(preview->title(), QStringLiteral("LIVE OUTPUT PREVIEW"));
    EXPECT_EQ(preview->formatText(), QString());
    EXPECT_FALSE(preview->popOutEnabled());
    EXPECT_DOUBLE_EQ(preview->popOutOpacity(), 0.4);
    EXPECT_FALSE(preview->poppedOut());
    EXPECT_FALSE(preview->popOutMenuAvailable());
    EXPECT_TRUE(preview->noVideoVisible());
    EXPECT_EQ(preview->noVideoText(), QStringLiteral("No video loaded. Drop your videos here"));
    EXPECT_TRUE(preview->badgeVisible());
    EXPECT_EQ(preview->badgeText(), QStringLiteral("Simulated waveform(s)"));
    EXPECT_EQ(preview->statusText(), kNeeded);
    EXPECT_EQ(preview->statusColor(), ProTheme::systemRed());
    EXPECT_TRUE(preview->statusAtTop());
    EXPECT_EQ(preview->colorSpaceName(), QString());
    EXPECT_EQ(preview->previewLabel(), QStringLiteral("console"));
    EXPECT_EQ(preview->previewFramesPerSecond(), 60);
    EXPECT_DOUBLE_EQ(preview->aspect(), 16.0 / 9.0);
    EXPECT_EQ(preview->hintText(),
              QStringLiteral("Drop your videos above, drag the waveform band to move it, or its "
                             "handle to resize"));
    EXPECT_EQ(preview->hintIcon(), QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"));
    EXPECT_EQ(preview->flashText(), QStringLiteral("Plug-in connected"));
    EXPECT_EQ(preview->flashColor(), ProTheme::green());
}

TEST_F(ConsolePreviewControllerTest, ModelChangesReachThePane) {
    // The spy has to exist before the first change, as it counts only signals sent after it was
    // made.
    QSignalSpy changed(preview.get(), &ConsolePreviewController::paneChanged);
    model->setSessionFormat(format(1920, 1080, 25));
    EXPECT_EQ(preview->formatText(), QStringLiteral("1920×1080 · 25p"));
    EXPECT_FALSE(preview->noVideoVisible());
    EXPECT_TRUE(preview->popOutEnabled());
    // The format made here names no colour space, so this is the default for a loaded video; with
    // nothing loaded the name is empty.
    EXPECT_EQ(preview->colorSpaceName(), QStringLiteral("sRGB"));

    model->updatePluginState("scanning");
    EXPECT_EQ(preview->statusText(), kScanning);
    EXPECT_TRUE(preview->badgeVisible());  // the learn runs on the simulated waveform

    // The hold is forced directly, without two rates that differ. State and source are still
    // "scanning" and simulation, so the badge and the learn message go because of the hold alone.
    WaveformViewModelTestAccess::setFrameRateHold(*model, true);
    EXPECT_FALSE(preview->badgeVisible());
    EXPECT_FALSE(preview->statusAtTop());
    EXPECT_EQ(preview->statusColor(), ProTheme::systemRed());
    EXPECT_EQ(preview->statusText().toStdString(), model->frameRateBlockMessage());
    // At least one signal for each of the three changes. The model may announce one change more
    // than once, so an exact count would be too strict.
    EXPECT_GE(changed.count(), 3);
}

// The plug-in of a host that gives no frame rate: the title row says where the rate comes from,
// and no hold or rate warning follows; a rate reported later takes the line away.
TEST_F(ConsolePreviewControllerTest, TheTitleRowSaysTheRateComesFromTheReels) {
    model->setSessionFormat(format(1920, 1080, 25));
    // The connection is needed first: without a plug-in, base 0 would not add the note about the
    // reels.
    WaveformViewModelTestAccess::setPluginConnected(*model, true);
    // Made after the format and the connection are set, so that the count below can only come from
    // the rate update.
    QSignalSpy changed(preview.get(), &ConsolePreviewController::paneChanged);
    model->updateSessionFrameRate(0, false, false);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(preview->formatText(), QStringLiteral("1920×1080 · 25p · rate from the reels"));
    EXPECT_FALSE(model->isBlockedByFrameRateMismatch());
    EXPECT_EQ(model->frameRateBlockMessage(), "");
    model->updateSessionFrameRate(25, false, false);
    EXPECT_EQ(preview->formatText(), QStringLiteral("1920×1080 · 25p"));
}

TEST_F(ConsolePreviewControllerTest, AStallShowsOnlyOnceNoPositionCanBeReconstructed) {
    // Real data moves the source to the plug-in. On the simulation the bridged stall would fall
    // through to "learn needed", and the check for no status below would fail.
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    ASSERT_EQ(model->dataSource(), DataSource::plugin);
    QSignalSpy changed(preview.get(), &ConsolePreviewController::paneChanged);
    stallWhilePlaying();
    // Playing on from the play anchor: nothing to report.
    EXPECT_FALSE(preview->statusVisible());
    EXPECT_GE(changed.count(), 1);

    // The socket goes while playing: the transport stops where it stands and the stall stays,
    // with no position to run on from.
    model->handlePluginSocketDisconnected();
    ASSERT_TRUE(model->pluginPositionStalled());
    // This and the stall above are the two inputs that give the stall message; checking them first
    // tells a change in the model from a change in the controller's rule.
    ASSERT_FALSE(model->reconstructedTime(main.now()));
    EXPECT_EQ(preview->statusText(), kStall);
    EXPECT_EQ(preview->statusColor(), ProTheme::orange());
    EXPECT_TRUE(preview->statusAtTop());

    // A hold hides it.
    WaveformViewModelTestAccess::setFrameRateHold(*model, true);
    EXPECT_FALSE(preview->statusAtTop());
}

TEST_F(ConsolePreviewControllerTest, PopOutAndPopIn) {
    // Without a loaded video nothing pops out, by the button or by the menu.
    preview->togglePopOut();
    // popOut() is tried apart from the button because it is a path of its own, taken by the menu,
    // and has to refuse without a video too.
    preview->popOut();
    EXPECT_FALSE(model->isVideoPoppedOut());

    model->setSessionFormat(format(1920, 1080, 25));
    EXPECT_TRUE(preview->popOutMenuAvailable());
    preview->togglePopOut();
    EXPECT_TRUE(preview->poppedOut());
    EXPECT_EQ(preview->popOutIcon(), QStringLiteral("rectangle.on.rectangle.slash"));
    preview->togglePopOut();
    EXPECT_FALSE(preview->poppedOut());
    preview->popOut();
    EXPECT_TRUE(model->isVideoPoppedOut());

    // The session closes while popped out: placeholder and no-video text together, the button
    // stays disabled, and the placeholder's "Pop In" brings the video back.
    model->setSessionFormat(std::nullopt);
    EXPECT_TRUE(preview->poppedOut());
    EXPECT_TRUE(preview->noVideoVisible());
    EXPECT_FALSE(preview->popOutEnabled());
    // The toggle follows the disabled button and does nothing, although the video is popped out.
    // popIn() below does not depend on a format, so it is the way back in this state.
    preview->togglePopOut();
    EXPECT_TRUE(model->isVideoPoppedOut());
    EXPECT_EQ(preview->popInMenuText(), QStringLiteral("Pop In"));
    preview->popIn();
    EXPECT_FALSE(model->isVideoPoppedOut());
}

TEST_F(ConsolePreviewControllerTest, OutlineFollowsTheConsolesDropTarget) {
    QSignalSpy changed(preview.get(), &ConsolePreviewController::dropTargetChanged);
    EXPECT_EQ(preview->liveOutlineColor(), ProTheme::border());
    EXPECT_EQ(preview->liveOutlineWidth(), 1);
    // Set through the preview but stored in the shared state, where other parts of the console can
    // read it. Further down the flag is cleared on the console's side and has to show up here.
    preview->setIsDropTargeted(true);
    EXPECT_TRUE(console->isDropTargeted());
    EXPECT_EQ(preview->liveOutlineColor(), ProTheme::accent());
    EXPECT_EQ(preview->liveOutlineWidth(), 2);
    // The placeholder's outline never changes.
    EXPECT_EQ(preview->placeholderOutlineColor(), ProTheme::border());
    EXPECT_EQ(preview->placeholderOutlineWidth(), 1);
    console->setIsDropTargeted(false);
    EXPECT_FALSE(preview->isDropTargeted());
    // One signal for each real change, on and off, whichever side made it. More than two would
    // mean that the preview announces its own write as well as the console's.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ConsolePreviewControllerTest, FlashValuesComeFromTheConsole) {
    QSignalSpy changed(preview.get(), &ConsolePreviewController::flashChanged);
    console->setFlashOpacity(1);
    console->setGlowRadius(8);
    EXPECT_EQ(preview->flashOpacity(), 1);
    EXPECT_EQ(preview->glowRadius(), 8);
    // One signal for each value set, so opacity and glow are announced separately even when set
    // together.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ConsolePreviewControllerTest, FilesFromTheDropAndTheReelTrackGoThroughOneHandOff) {
    std::vector<QList<QUrl>> handed;
    QObject::connect(preview.get(), &ConsolePreviewController::filesHandedOff,
                     [&](const QList<QUrl>& urls) { handed.push_back(urls); });
    const QList<QUrl> two{QUrl::fromLocalFile(QStringLiteral("/m/R2.mov")),
                          QUrl::fromLocalFile(QStringLiteral("/m/R1.mov"))};
    // An empty list is dropped before the signal, so receivers never have to deal with a drop of
    // no files.
    preview->handOff({});
    EXPECT_TRUE(handed.empty());
    preview->handOff(two);
    // The reel track has no hand-off signal of its own to listen to here: its files come out of
    // the preview's signal, and its empty list is dropped as well.
    preview->reelTrack()->addReels({QUrl::fromLocalFile(QStringLiteral("/m/R3.mov"))});
    preview->reelTrack()->addReels({});
    ASSERT_EQ(handed.size(), 2u);
    // R2 stands before R1 on purpose: the list is passed on in the order given, not sorted by
    // name.
    EXPECT_EQ(handed[0], two);
    EXPECT_EQ(handed[1], QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/m/R3.mov"))});
}

TEST_F(ConsolePreviewControllerTest, TheReelTrackShowsTheConsolesConvention) {
    EXPECT_EQ(preview->reelTrack()->quanta(), 25);
    // The reel track was built with the preview, before these changes, so it has to follow the
    // shared state rather than keep the values it started with.
    console->setTcQuanta(30);
    console->setTcDropFrame(true);
    console->setTcPullDown(true);
    EXPECT_EQ(preview->reelTrack()->quanta(), 30);
    EXPECT_TRUE(preview->reelTrack()->dropFrame());
    EXPECT_TRUE(preview->reelTrack()->pullDown());
    EXPECT_EQ(preview->reelTrack()->trackHeight(), 46);
}

TEST_F(ConsolePreviewControllerTest, LiveFramesComeFromTheModelsRouter) {
    // Taken before there is a router: the source has to look the router up at each call, not keep
    // the one it found when it was made.
    const PreviewFrameSource source = preview->frameSource().frameSource();
    addRouter(0);
    // An unusual size, so that the frame returned below can be recognised as the router's answer.
    router->setPreviewAnswer(PixelBuffer::create(16, 9));
    const PixelBuffer frame = source.provider(42);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.width(), 16);
    source.onDrawableSize(800, 450);
    source.onDrawableGone();
    const auto calls = router->calls();
    // Adding the router may already have caused calls, so only the last three are compared. This
    // check must stop the test first, as end() - 3 is not valid on a shorter list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"previewFrame 42 console",
                                        "setPreviewTargetSize console 800x450",
                                        "clearPreviewTargetSize console"}));
}

TEST_F(ConsolePreviewControllerTest, LiveFramesStopWithTheModel) {
    const PreviewFrameSource source = preview->frameSource().frameSource();
    addRouter(0);
    router->setPreviewAnswer(PixelBuffer::create(16, 9));
    // Released in the order of TearDown, with the model last. The copied source stays alive, as it
    // can in a view that is still drawing.
    preview.reset();
    console.reset();
    model.reset();
    // Whatever the release itself sent to the router is dropped, so that the empty list at the end
    // speaks only for the calls made after the model is gone.
    router->clearCalls();
    // The provider gives back an empty buffer, and the size report below is swallowed; neither may
    // reach the router, which is still there.
    EXPECT_FALSE(source.provider(42));
    source.onDrawableSize(800, 450);
    EXPECT_TRUE(router->calls().empty());
}

}  // namespace
}  // namespace qv::ui
