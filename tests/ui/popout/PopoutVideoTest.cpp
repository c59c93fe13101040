// The pop-out video view: its texts, icons and aspect follow the model's flags and session
// format; its frames come from the router's pop-out output (an empty answer included) or the
// gap frame; its size reports reach the router and the sync log; and the view itself, with its
// buttons, menu and pictures with both flags off and on.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <memory>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/SymbolIcon.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/popout/PopoutVideoController.h"
#include "app/ui/preview/PreviewGlView.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"

namespace qv::ui {
namespace {

// Checks the controller first by itself, then through the QML view shown in a real window. The
// base fixture installs settings with diagnostic logging on, then builds the model and the
// controller; its tests set flags, formats or a router on the model and read what the controller
// answers, or call its frame source's callbacks by hand. In the view fixture the preview makes
// those calls itself, so its tests wait until a condition holds. This constant is the upper limit
// of such a wait.
constexpr int kPopoutPatienceMs = 15000;

// Fields other than the size keep their defaults, and the aspect test expects the name "sRGB" with
// them. Zero is passed through as given, for the case of a format without height.
VideoInfo pictureFormat(int64_t width, int64_t height) {
    VideoInfo info;
    info.width = width;
    info.height = height;
    return info;
}

// The sync log's texts, after the time and elapsed-time fields ("HH:mm:ss.SSS [+  123ms] ").
std::vector<std::string> syncLines() {
    // A log that cannot be opened gives an empty list, since the first getline fails.
    std::ifstream in(SyncDiagnosticLog::path());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const size_t field = line.find("ms] ");
        // The 4 is the length of "ms] ", so "[+  123ms] popout drawable" yields "popout drawable".
        // Lines without that field are skipped.
        if (field != std::string::npos) lines.push_back(line.substr(field + 4));
    }
    return lines;
}

class PopoutVideoTest : public test::ModelFixture {
protected:
    // Built on a reference to the model, so it comes after build(). As a member of the derived
    // fixture it is destroyed before the base's members.
    std::unique_ptr<PopoutVideoController> controller;
    // Not handed to the model in SetUp: the tests without a router depend on that, and the others
    // call setReelRouter themselves.
    std::shared_ptr<test::RecordingReelRouter> router =
        std::make_shared<test::RecordingReelRouter>();

    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        // syncLines() reads the whole log and its result is compared as a complete list, so lines
        // from earlier tests have to go first.
        SyncDiagnosticLog::clear();
        build();
        controller = std::make_unique<PopoutVideoController>(*model);
    }
    // Fresh settings take the logging flag away again, so it does not carry over into later tests.
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }
};

TEST_F(PopoutVideoTest, TextsAndIconsFollowTheFlags) {
    struct Case {
        bool on;
        const char *pinIcon, *pinHelp, *pinMenu, *fullIcon, *fullHelp, *fullMenu;
    };
    const Case cases[] = {
        {false, "pin", "Always on top (stay above your DAW)", "Always on Top",
         "arrow.up.left.and.arrow.down.right", "Enter full screen", "Enter Full Screen"},
        {true, "pin.fill", "Turn off always on top", "Turn Off Always on Top",
         "arrow.down.right.and.arrow.up.left", "Exit full screen", "Exit Full Screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on ? "on" : "off");
        // New spies for each row, so a count of 1 belongs to that row's single set call and not to
        // the rows before it.
        QSignalSpy pinned(controller.get(), &PopoutVideoController::pinnedChanged);
        QSignalSpy fullscreen(controller.get(), &PopoutVideoController::fullscreenChanged);
        // As a stored window state restored by the shell would set them.
        model->setIsVideoPinnedOnTop(c.on);
        model->setIsVideoFullscreen(c.on);
        EXPECT_EQ(pinned.count(), 1);
        EXPECT_EQ(fullscreen.count(), 1);
        EXPECT_EQ(controller->pinIcon(), QString::fromUtf8(c.pinIcon));
        EXPECT_EQ(controller->pinHelp(), QString::fromUtf8(c.pinHelp));
        EXPECT_EQ(controller->pinMenuText(), QString::fromUtf8(c.pinMenu));
        EXPECT_EQ(controller->fullscreenIcon(), QString::fromUtf8(c.fullIcon));
        EXPECT_EQ(controller->fullscreenHelp(), QString::fromUtf8(c.fullHelp));
        EXPECT_EQ(controller->fullscreenMenuText(), QString::fromUtf8(c.fullMenu));
        EXPECT_EQ(controller->popInMenuText(), QStringLiteral("Pop In"));
    }
}

TEST_F(PopoutVideoTest, AspectFollowsTheSessionFormat) {
    struct Case {
        const char* name;
        std::optional<VideoInfo> session;
        double aspect;
        const char* colourSpace;
    };
    // A height of 0 falls back to 16:9 like no format at all, but still names a colour space; only
    // the missing format gives an empty name.
    const Case cases[] = {
        {"UHD", pictureFormat(3840, 2160), 16.0 / 9.0, "sRGB"},
        {"scope", pictureFormat(4096, 1716), 4096.0 / 1716.0, "sRGB"},
        {"portrait", pictureFormat(1080, 1920), 0.5625, "sRGB"},
        {"height 0", pictureFormat(1920, 0), 1.7777777777777777, "sRGB"},
        {"none", std::nullopt, 1.7777777777777777, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(controller.get(), &PopoutVideoController::sessionFormatChanged);
        model->setSessionFormat(c.session);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_DOUBLE_EQ(controller->aspect(), c.aspect);
        EXPECT_EQ(controller->colorSpaceName(), QString::fromUtf8(c.colourSpace));
    }
    // 4096 / 1716 is about 2.38695, within 0.001 of 2.387.
    EXPECT_NEAR(PopoutVideoController::aspectFor(pictureFormat(4096, 1716)), 2.387, 0.001);
}

TEST_F(PopoutVideoTest, PopInClearsOnlyThePoppedOutFlagAndTogglesAskTheOwner) {
    model->setIsVideoPoppedOut(true);
    model->setIsVideoPinnedOnTop(true);
    model->setIsVideoFullscreen(true);
    // Without the owner's actions the toggles do nothing.
    controller->togglePinned();
    controller->toggleFullscreen();
    int pins = 0, fulls = 0;
    // The full-screen action comes first and the pin action second. The different counts below, 2
    // and 1, would show the two being swapped.
    controller->setActions({[&] { ++fulls; }, [&] { ++pins; }});
    controller->togglePinned();
    controller->toggleFullscreen();
    controller->toggleFullscreen();
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(fulls, 2);
    controller->popIn();
    EXPECT_FALSE(model->isVideoPoppedOut());
    EXPECT_TRUE(model->isVideoPinnedOnTop());
    // toggleFullscreen() ran three times in all, so a controller that flipped the flag itself
    // would have left it false here.
    EXPECT_TRUE(model->isVideoFullscreen());
}

TEST_F(PopoutVideoTest, FramesComeFromTheRouterOrTheGapFrame) {
    // Taken once, before there is a router, and used again after one is set: the provider has to
    // look up the router at each call.
    PreviewFrameSource source = controller->frameSource();
    // No router: the gap frame, waveform over black.
    const PixelBuffer gap = source.provider(1000);
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap.width(), 1920);

    // A router's answer stands, an empty one included.
    model->setReelRouter(router);
    // 64 wide, to tell the router's frame from the 1920 wide gap frame.
    router->setPreviewAnswer(test::solidFrame(64, 36, test::rgb(255, 0, 0)));
    EXPECT_EQ(source.provider(2000).width(), 64);
    router->setPreviewAnswer(PixelBuffer());
    // The gap frame must not stand in here, because an empty answer is what lets the view hold its
    // last picture.
    EXPECT_FALSE(source.provider(3000));
    // The host time is passed on unchanged, and the call at 1000 is absent because no router was
    // set then.
    EXPECT_EQ(router->calls(),
              (std::vector<std::string>{"previewFrame 2000 popout", "previewFrame 3000 popout"}));
}

TEST_F(PopoutVideoTest, SizeReportsReachTheRouterAndTheLog) {
    PreviewFrameSource source = controller->frameSource();
    // Without a router: logged only.
    source.onDrawableSize(1920, 1080);
    source.onDrawableGone();
    model->setReelRouter(router);
    source.onDrawableSize(1280, 720);
    // A zero height is forwarded too, and the log gives the ratio as 0.0000 instead of dividing by
    // it.
    source.onDrawableSize(1280, 0);
    source.onDrawableGone();
    // The 1920x1080 reported before the router was set is not sent to it afterwards.
    EXPECT_EQ(router->calls(), (std::vector<std::string>{"setPreviewTargetSize popout 1280x720",
                                                         "setPreviewTargetSize popout 1280x0",
                                                         "clearPreviewTargetSize popout"}));
    // Three lines for three size reports, with or without a router; the two gone reports add none.
    EXPECT_EQ(syncLines(), (std::vector<std::string>{
                               "popout drawable : 1920×1080 (rapport 1.7778)",
                               "popout drawable : 1280×720 (rapport 1.7778)",
                               "popout drawable : 1280×0 (rapport 0.0000)"}));
    EXPECT_EQ(PopoutVideoController::drawableLogLine(1080, 1920),
              "popout drawable : 1080×1920 (rapport 0.5625)");

    // The model gone: the callbacks do nothing.
    router->clearCalls();
    // The fixture still holds the router, so a call that got through would be recorded.
    model.reset();
    source.onDrawableSize(640, 360);
    source.onDrawableGone();
    EXPECT_TRUE(router->calls().empty());
}

class PopoutVideoViewTest : public PopoutVideoTest {
protected:
    // Declared in the derived fixture, so it is destroyed before the controller that its view
    // uses.
    ViewHarness harness;
    // Found by show() and owned by the view, not by the test.
    PreviewGlView* preview = nullptr;

    void show(QSize size) {
        ASSERT_TRUE(harness.show(UiEngine::viewUrl(QStringLiteral("PopoutVideoView")), size,
                                 {{QStringLiteral("controller"),
                                   QVariant::fromValue(controller.get())}}))
            << harness.error().toStdString();
        preview = qobject_cast<PreviewGlView*>(harness.find(QStringLiteral("popoutPreview")));
        ASSERT_NE(preview, nullptr);
    }
};

TEST_F(PopoutVideoViewTest, KeepsItsLastFrameWhileTheRouterHasNone) {
    model->setSessionFormat(pictureFormat(4096, 1716));
    model->setReelRouter(router);
    router->setPreviewAnswer(test::solidFrame(512, 214, test::rgb(200, 60, 40)));
    show(QSize(640, 360));
    // Fitted to the scope picture: bars above and below on black.
    EXPECT_DOUBLE_EQ(preview->width(), 640);
    // About 268.1 high, which leaves bars of about 45.9 above and below in the 360 high window.
    EXPECT_NEAR(preview->height(), 640 / (4096.0 / 1716.0), 1e-9);
    ASSERT_TRUE(harness.waitFor([&] { return !preview->frameRect().isEmpty(); }, kPopoutPatienceMs));
    // The drawable's size reached the router.
    ASSERT_TRUE(harness.waitFor(
        [&] {
            // Only the width is matched, as the fitted height is not a whole number.
            for (const auto& call : router->calls())
                if (call.starts_with("setPreviewTargetSize popout 640x")) return true;
            return false;
        },
        kPopoutPatienceMs));

    // The answer is emptied before the calls are cleared, so the calls counted next come after the
    // change.
    router->setPreviewAnswer(PixelBuffer());
    router->clearCalls();
    // Several calls, since one may already have been under way with the old answer.
    ASSERT_TRUE(harness.waitFor([&] { return router->calls().size() >= 3; }, kPopoutPatienceMs));
    harness.wait(100);
    const QImage image = harness.grab();
    EXPECT_EQ(pixelAt(image, {320, 180}), QColor(200, 60, 40));
    // y 10 lies inside the upper bar, which ends near y 46.
    EXPECT_EQ(pixelAt(image, {320, 10}), QColor(Qt::black));
}

TEST_F(PopoutVideoViewTest, ButtonsAndMenuAskTheOwnerAndPopIn) {
    int pins = 0, fulls = 0;
    controller->setActions({[&] { ++fulls; }, [&] { ++pins; }});
    // Raised first, so that the Pop In entry has something to clear.
    model->setIsVideoPoppedOut(true);
    show(QSize(640, 360));
    harness.click(harness.find(QStringLiteral("pinButton")));
    harness.click(harness.find(QStringLiteral("fullscreenButton")));
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(fulls, 1);

    QQuickItem* root = harness.root();
    auto* menu = harness.root()->findChild<QObject*>(QStringLiteral("contextMenu"));
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_TRUE(harness.waitFor([&] { return menu->property("opened").toBool(); }, kPopoutPatienceMs));
    // Opened where the click was.
    auto* menuItem = qobject_cast<QQuickItem*>(menu->property("contentItem").value<QObject*>());
    ASSERT_NE(menuItem, nullptr);
    const QPointF menuAt = menuItem->mapToScene(QPointF(0, 0));
    EXPECT_NEAR(menuAt.x(), 200, 10);
    EXPECT_NEAR(menuAt.y(), 200, 10);
    // Paired by index with the texts below, which are those for both flags off.
    const QString entries[] = {QStringLiteral("popInEntry"), QStringLiteral("fullscreenEntry"),
                               QStringLiteral("pinEntry")};
    const QString texts[] = {QStringLiteral("Pop In"), QStringLiteral("Enter Full Screen"),
                             QStringLiteral("Always on Top")};
    for (int i = 0; i < 3; ++i) {
        auto* entry = root->findChild<QQuickItem*>(entries[i]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->property("text").toString(), texts[i]);
    }
    // Saved before the click on the entry, while the menu is still open.
    harness.grabTo(QStringLiteral("PopoutVideoView-menu"));
    harness.click(root->findChild<QQuickItem*>(QStringLiteral("popInEntry")));
    EXPECT_FALSE(model->isVideoPoppedOut());
    // Still 1 each from the two buttons: popping in goes to the model and not through the owner's
    // actions.
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(fulls, 1);
}

TEST_F(PopoutVideoViewTest, PicturesWithBothFlagsOffAndOn) {
    model->setSessionFormat(pictureFormat(1920, 1080));
    model->setReelRouter(router);
    router->setPreviewAnswer(test::solidFrame(480, 270, test::rgb(40, 90, 160)));
    show(QSize(640, 360));
    ASSERT_TRUE(harness.waitFor([&] { return !preview->frameRect().isEmpty(); }, kPopoutPatienceMs));
    auto* pin = harness.find(QStringLiteral("pinButton"));
    ASSERT_NE(pin, nullptr);
    // Round buttons 10 from the top right corner, 8 apart.
    auto* full = harness.find(QStringLiteral("fullscreenButton"));
    // Mapped to the scene, so the distances are measured from the window's corner wherever the
    // buttons sit in the item tree.
    const QRectF fullRect = full->mapRectToScene(full->boundingRect());
    const QRectF pinRect = pin->mapRectToScene(pin->boundingRect());
    // 640 wide less the margin of 10.
    EXPECT_DOUBLE_EQ(fullRect.right(), 630);
    EXPECT_DOUBLE_EQ(fullRect.top(), 10);
    // The pin button is the left one of the two.
    EXPECT_DOUBLE_EQ(fullRect.left() - pinRect.right(), 8);
    EXPECT_FALSE(harness.grabTo(QStringLiteral("PopoutVideoView-off")).isEmpty());

    model->setIsVideoPinnedOnTop(true);
    model->setIsVideoFullscreen(true);
    // Time for the changed flags to reach the view before its icon is read and its picture taken.
    harness.wait(50);
    auto* pinIcon = pin->findChild<SymbolIcon*>();
    ASSERT_NE(pinIcon, nullptr);
    EXPECT_EQ(pinIcon->name(), QStringLiteral("pin.fill"));
    EXPECT_FALSE(harness.grabTo(QStringLiteral("PopoutVideoView-on")).isEmpty());
}

}  // namespace
}  // namespace qv::ui
