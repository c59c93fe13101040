// The console's preview pane under Xvfb, inside the console's root view: the live preview fed by
// the model's gap frames and by a router, popping out and in through the button and the context
// menus, file drags switching the live outline (never the placeholder's) and a drop handed over
// once, the status messages' places, and the connection flash taking no clicks; pictures of each
// state in build/test-output/.

#include <gtest/gtest.h>

#include <algorithm>

#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/placement/PlacementController.h"
#include "app/ui/preview/PreviewGlView.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

// The first gap frame builds its compositor, slow on a loaded machine.
constexpr int kPreviewPatienceMs = 30000;

class ConsolePreviewViewTest : public test::FollowFixture {
protected:
    test::AlwaysShownConsole visibility;
    AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<ProConsoleController> console;
    std::unique_ptr<ConsolePreviewController> preview;
    std::unique_ptr<ViewHarness> harness;
    std::vector<QList<QUrl>> handed;

    void SetUp() override {
        FollowFixture::SetUp();
        console = std::make_unique<ProConsoleController>(*model, visibility, a11y, noLogo);
        preview =
            std::make_unique<ConsolePreviewController>(*model, main, *console->state(), visibility);
        QObject::connect(preview.get(), &ConsolePreviewController::filesHandedOff,
                         [this](const QList<QUrl>& urls) { handed.push_back(urls); });
    }
    void TearDown() override {
        harness.reset();  // the view goes before its controllers
        preview.reset();
        console.reset();
        FollowFixture::TearDown();
    }

    void loadVideo() {
        VideoInfo format;
        format.width = 1920;
        format.height = 1080;
        format.frameRate = 25;
        model->setSessionFormat(format);
        addRouter(0);
        router->setPreviewAnswer(test::solidFrame(480, 270, test::rgb(40, 90, 160)));
    }
    void show() {
        harness = std::make_unique<ViewHarness>();
        ASSERT_TRUE(harness->show(
            UiEngine::viewUrl(QStringLiteral("ProConsoleView")), QSize(1265, 800),
            {{QStringLiteral("controller"), QVariant::fromValue(console.get())},
             {QStringLiteral("previewController"), QVariant::fromValue(preview.get())}}))
            << harness->error().toStdString();
    }
    QQuickItem* item(const char* name) const { return harness->find(QString::fromLatin1(name)); }
    PreviewGlView* liveView() const {
        return qobject_cast<PreviewGlView*>(item("previewView"));
    }
    bool waitForFrame() {
        return harness->waitFor([&] { return liveView() && !liveView()->frameRect().isEmpty(); },
                                kPreviewPatienceMs);
    }
    // A point of the picture, in window coordinates.
    QPoint picturePoint(qreal fx, qreal fy) const {
        QQuickItem* picture = item("previewPicture");
        return picture->mapToScene(QPointF(picture->width() * fx, picture->height() * fy))
            .toPoint();
    }
    QObject* menu(const char* name) const {
        return harness->root()->findChild<QObject*>(QString::fromLatin1(name));
    }
    bool rightClickOpens(const char* menuName, QPoint at) {
        QTest::mouseClick(harness->window(), Qt::RightButton, Qt::NoModifier, at);
        return harness->waitFor([&] {
            QObject* found = menu(menuName);
            return found && found->property("opened").toBool();
        });
    }
    void sendDrag(QEvent::Type type, const QList<QUrl>& urls, QPoint at) {
        QMimeData data;
        data.setUrls(urls);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(harness->window(), &event);
        } else {
            QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(harness->window(), &event);
        }
    }
    void sendDragLeave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(harness->window(), &event);
    }
    qreal outlineWidth() const { return item("outline")->property("strokeWidth").toReal(); }
    QColor outlineColor() const {
        return item("outline")->property("strokeColor").value<QColor>();
    }
};

TEST_F(ConsolePreviewViewTest, NoVideoShowsGapFramesAndItsTexts) {
    show();
    ASSERT_TRUE(waitForFrame());
    QQuickItem* picture = item("previewPicture");
    EXPECT_NEAR(picture->width() / picture->height(), 16.0 / 9.0, 0.01);
    EXPECT_TRUE(item("noVideoText")->isVisible());
    EXPECT_TRUE(item("simulatedBadge")->isVisible());
    EXPECT_TRUE(item("statusMessage")->isVisible());
    EXPECT_EQ(item("face")->property("text").toString(), QStringLiteral("Waveform learn needed"));
    EXPECT_FALSE(item("formatText")->isVisible());
    QQuickItem* button = item("popOutButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 0.4);
    EXPECT_EQ(item("popOutHint")->property("text").toString(),
              QStringLiteral("Load a video first: there is nothing to pop out yet."));
    EXPECT_TRUE(item("reelTrack"));
    EXPECT_EQ(item("hintText")->property("text").toString(), preview->hintText());
    harness->grabTo(QStringLiteral("console-preview-no-video"));

    // The live view's menu is empty without a video: nothing opens.
    EXPECT_FALSE(rightClickOpens("liveMenu", picturePoint(0.5, 0.6)));
    harness->click(button);
    EXPECT_FALSE(model->isVideoPoppedOut());
}

TEST_F(ConsolePreviewViewTest, TheNoVideoTextIsNotDrawnUnderTheTimecodeBox) {
    // The session placed the box in the middle of the picture; the video went with the session.
    model->setTcCenterX(0.5);
    model->setTcCenterY(0.5);
    show();
    ASSERT_TRUE(waitForFrame());
    QQuickItem* text = item("noVideoText");
    ASSERT_TRUE(text->isVisible());
    const QRectF box = preview->placement()->tcRect();
    ASSERT_TRUE(preview->placement()->tcVisible());
    const QRectF drawn = text->mapRectToItem(item("previewPicture"),
                                             QRectF(0, 0, text->width(), text->height()));
    harness->grabTo(QStringLiteral("console-preview-no-video-timecode-box-centred"));
    EXPECT_FALSE(drawn.intersects(box)) << "text at " << drawn.y() << ".." << drawn.bottom()
                                        << ", box at " << box.y() << ".." << box.bottom();
}

TEST_F(ConsolePreviewViewTest, AVideoThroughTheRouterPopsOutAndBackIn) {
    loadVideo();
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    show();
    ASSERT_TRUE(waitForFrame());
    EXPECT_EQ(item("formatText")->property("text").toString(), QStringLiteral("1920×1080 · 25p"));
    EXPECT_FALSE(item("noVideoText")->isVisible());
    EXPECT_FALSE(item("simulatedBadge")->isVisible());
    EXPECT_FALSE(item("statusMessage")->isVisible());
    const auto calls = router->calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("previewFrame ") && call.ends_with(" console");
    }));
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("setPreviewTargetSize console ");
    }));
    harness->wait(100);
    harness->grabTo(QStringLiteral("console-preview-video"));

    // The live view's menu: "Pop Out".
    ASSERT_TRUE(rightClickOpens("liveMenu", picturePoint(0.5, 0.6)));
    QQuickItem* popOut = harness->root()->findChild<QQuickItem*>(QStringLiteral("popOutEntry"));
    ASSERT_NE(popOut, nullptr);
    EXPECT_EQ(popOut->property("text").toString(), QStringLiteral("Pop Out"));
    router->clearCalls();
    harness->click(popOut);
    ASSERT_TRUE(model->isVideoPoppedOut());
    ASSERT_TRUE(harness->waitFor([&] { return item("placeholder") != nullptr; }));
    EXPECT_EQ(liveView(), nullptr);
    // The console's target size is forgotten with its drawable.
    EXPECT_TRUE(harness->waitFor([&] {
        const auto now = router->calls();
        return std::find(now.begin(), now.end(), "clearPreviewTargetSize console") != now.end();
    }));
    EXPECT_EQ(item("placeholderText")->property("text").toString(),
              QStringLiteral("Video shown in a separate window"));
    EXPECT_EQ(item("popOutHint")->property("text").toString(),
              QStringLiteral("Bring the video back into the console"));
    harness->wait(50);
    harness->grabTo(QStringLiteral("console-preview-popped-out"));

    // The placeholder's menu: "Pop In"; a new live view reports its size again.
    ASSERT_TRUE(rightClickOpens("placeholderMenu", picturePoint(0.5, 0.6)));
    QQuickItem* popIn = harness->root()->findChild<QQuickItem*>(QStringLiteral("popInEntry"));
    ASSERT_NE(popIn, nullptr);
    EXPECT_EQ(popIn->property("text").toString(), QStringLiteral("Pop In"));
    router->clearCalls();
    harness->click(popIn);
    EXPECT_FALSE(model->isVideoPoppedOut());
    ASSERT_TRUE(waitForFrame());
    EXPECT_TRUE(harness->waitFor([&] {
        const auto now = router->calls();
        return std::any_of(now.begin(), now.end(), [](const std::string& call) {
            return call.starts_with("setPreviewTargetSize console ");
        });
    }));

    // The pop-out button toggles too.
    harness->click(item("popOutButton"));
    EXPECT_TRUE(model->isVideoPoppedOut());
}

TEST_F(ConsolePreviewViewTest, FileDragsSwitchTheLiveOutlineAndADropIsHandedOverOnce) {
    loadVideo();
    show();
    const QPoint at = picturePoint(0.5, 0.5);
    EXPECT_EQ(outlineWidth(), 1);
    EXPECT_EQ(outlineColor(), ProTheme::border());

    // A drag with images only is refused: no highlight.
    sendDrag(QEvent::DragEnter, {QUrl::fromLocalFile(QStringLiteral("/m/still.png"))}, at);
    EXPECT_FALSE(console->state()->isDropTargeted());
    sendDragLeave();

    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/m/R2.mov")),
                            QUrl::fromLocalFile(QStringLiteral("/m/R1.mov"))};
    sendDrag(QEvent::DragEnter, files, at);
    EXPECT_TRUE(console->state()->isDropTargeted());
    harness->wait(20);
    EXPECT_EQ(outlineWidth(), 2);
    EXPECT_EQ(outlineColor(), ProTheme::accent());
    harness->grabTo(QStringLiteral("console-preview-drop-targeted"));
    sendDragLeave();
    EXPECT_FALSE(console->state()->isDropTargeted());
    EXPECT_EQ(outlineWidth(), 1);

    sendDrag(QEvent::DragEnter, files, at);
    sendDrag(QEvent::Drop, files, at);
    EXPECT_FALSE(console->state()->isDropTargeted());
    ASSERT_TRUE(harness->waitFor([&] { return !handed.empty(); }));
    harness->wait(50);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], files);

    // Popped out: the drag still counts, the placeholder's outline stays as it is.
    model->setIsVideoPoppedOut(true);
    ASSERT_TRUE(harness->waitFor([&] { return item("placeholder") != nullptr; }));
    sendDrag(QEvent::DragEnter, files, at);
    EXPECT_TRUE(console->state()->isDropTargeted());
    harness->wait(20);
    EXPECT_EQ(outlineWidth(), 1);
    EXPECT_EQ(outlineColor(), ProTheme::border());
    sendDragLeave();
}

TEST_F(ConsolePreviewViewTest, StatusMessagesAtTheTopOrCentred) {
    loadVideo();
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    model->updatePluginState("scanning");
    show();
    ASSERT_TRUE(waitForFrame());
    QQuickItem* message = item("statusMessage");
    QQuickItem* picture = item("previewPicture");
    EXPECT_EQ(item("face")->property("text").toString(),
              QStringLiteral("Waveform learn in progress, please wait"));
    EXPECT_EQ(message->y(), 28);
    EXPECT_EQ(message->x(), 18);
    EXPECT_EQ(message->width(), picture->width() - 36);
    harness->grabTo(QStringLiteral("console-preview-learning"));

    // The reel counts 25 frames a second, the session 24: the hold's text, centred, in red.
    model->updateSessionFrameRate(24, false, false);
    ASSERT_TRUE(model->isBlockedByFrameRateMismatch());
    harness->wait(50);
    EXPECT_EQ(item("face")->property("text").toString().toStdString(),
              model->frameRateBlockMessage());
    EXPECT_EQ(item("face")->property("color").value<QColor>().rgb(), ProTheme::systemRed().rgb());
    EXPECT_NEAR(message->y() + message->height() / 2, picture->height() / 2, 1);
    harness->grabTo(QStringLiteral("console-preview-frame-rate-hold"));
    model->updateSessionFrameRate(25, false, false);

    // Positions stop while playing, then the socket goes: nothing to run on from.
    model->updatePluginState("idle");
    send({0, 10.0, true});
    for (int i = 1; i <= 13; ++i) send({100, 10.0, true});
    model->handlePluginSocketDisconnected();
    harness->wait(50);
    EXPECT_EQ(item("face")->property("text").toString(),
              QStringLiteral("Your DAW has stopped feeding this track.\nCheck it isn't "
                             "inactive, muted or bypassed."));
    EXPECT_EQ(message->y(), 28);
    harness->grabTo(QStringLiteral("console-preview-stall"));
}

TEST_F(ConsolePreviewViewTest, TheConnectionFlashTakesNoClicks) {
    loadVideo();
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    console->state()->setFlashOpacity(1);
    console->state()->setGlowRadius(8);
    show();
    ASSERT_TRUE(waitForFrame());
    QQuickItem* flash = item("connectionFlash");
    EXPECT_DOUBLE_EQ(flash->opacity(), 1);
    QQuickItem* text = item("flashText");
    const QPointF centre = text->mapToItem(item("previewPicture"),
                                           QPointF(text->width() / 2, text->height() / 2));
    EXPECT_NEAR(centre.x(), item("previewPicture")->width() / 2, 1);
    EXPECT_NEAR(centre.y(), item("previewPicture")->height() / 4, 1);
    harness->wait(100);
    harness->grabTo(QStringLiteral("console-preview-flash"));

    // A click on the flash reaches the live view underneath, whose menu opens.
    ASSERT_TRUE(rightClickOpens("liveMenu", picturePoint(0.5, 0.25)));

    // At opacity 0 it stays in place, invisible.
    console->state()->setFlashOpacity(0);
    EXPECT_DOUBLE_EQ(flash->opacity(), 0);
    EXPECT_TRUE(flash->isVisible());
}

TEST_F(ConsolePreviewViewTest, AStillPictureIsDrawnOnce) {
    loadVideo();  // the router answers with the same picture every time, as while stopped
    show();
    ASSERT_TRUE(waitForFrame());
    harness->wait(500);
    int frames = 0;
    QObject::connect(harness->window(), &QQuickWindow::frameSwapped, harness->window(),
                     [&frames] { ++frames; }, Qt::DirectConnection);
    auto asked = [&] {
        const auto calls = router->calls();
        return std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("previewFrame ", 0) == 0;
        });
    };
    const auto before = asked();
    harness->wait(1500);
    // The draw loop kept asking (about 60 times a second) and the window drew nothing.
    EXPECT_GE(asked() - before, 10);
    EXPECT_EQ(frames, 0);
}

// Each frame of the live preview is drawn once, straight into the window: no item between the
// view and the window renders it into an offscreen layer first (a mask layer drew every frame
// twice). The picture still has rounded corners in the console's background, live and popped
// out, shows the frame up to its edges and nothing beyond them.
TEST_F(ConsolePreviewViewTest, FramesAreDrawnOnceWithRoundedCorners) {
    loadVideo();
    show();
    ASSERT_TRUE(waitForFrame());
    PreviewGlView* view = liveView();
    for (QQuickItem* above = view; above; above = above->parentItem()) {
        auto* layer = above->property("layer").value<QObject*>();
        ASSERT_NE(layer, nullptr);
        EXPECT_FALSE(layer->property("enabled").toBool())
            << "drawn through a layer: " << above->metaObject()->className() << " "
            << above->objectName().toStdString();
    }

    struct Case {
        const char* name;
        bool poppedOut;
    };
    const QColor frame(40, 90, 160);
    for (const Case& c : {Case{"live", false}, Case{"popped out", true}}) {
        SCOPED_TRACE(c.name);
        model->setIsVideoPoppedOut(c.poppedOut);
        if (c.poppedOut) {
            ASSERT_TRUE(harness->waitFor([&] { return item("placeholder") != nullptr; }));
        } else {
            ASSERT_TRUE(waitForFrame());
        }
        harness->wait(100);
        const QImage image = harness->grab();
        const QRectF picture = test::sceneRect(item("previewPicture"));
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](QPointF point) {
            return image.pixelColor((point * ratio).toPoint());
        };
        // The outermost pixel of each corner: outside the rounded outline.
        for (const QPointF corner : {picture.topLeft(), picture.topRight() - QPointF(1, 0),
                                     picture.bottomLeft() - QPointF(0, 1),
                                     picture.bottomRight() - QPointF(1, 1)}) {
            EXPECT_LE(test::distance(at(corner), ProTheme::bg()), 3)
                << corner.x() << "," << corner.y() << " " << at(corner).name().toStdString();
        }
        // Nothing of the picture's layer (the overlay's handles) reaches beyond it: a band 2 to
        // 8 pixels outside its top and left edges, clear of the outline's stroke.
        int spilled = 0;
        for (int out = 2; out <= 8; ++out) {
            for (int along = 0; along < 200; ++along) {
                for (const QPointF outside : {picture.topLeft() + QPointF(along, -out),
                                              picture.topLeft() + QPointF(-out, along / 3)}) {
                    if (test::distance(at(outside), ProTheme::bg()) > 3) ++spilled;
                }
            }
        }
        EXPECT_EQ(spilled, 0);
        if (!c.poppedOut) {
            // The frame reaches the straight edges, inside the outline's stroke.
            for (const QPointF inside :
                 {picture.center(), QPointF(picture.center().x(), picture.top() + 3),
                  QPointF(picture.left() + 3, picture.center().y() + 40)}) {
                EXPECT_LE(test::distance(at(inside), frame), 6)
                    << inside.x() << "," << inside.y() << " " << at(inside).name().toStdString();
            }
        }
        harness->grabTo(QStringLiteral("console-preview-corners-%1")
                            .arg(c.poppedOut ? QStringLiteral("popped-out")
                                             : QStringLiteral("live")));
    }
}

TEST_F(ConsolePreviewViewTest, TheFlashFollowsTheModelsClockNotTheFrames) {
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    show();
    QQuickItem* flash = item("connectionFlash");
    ASSERT_NE(flash, nullptr);
    // The model's clock runs through the whole pulse while no frame is drawn (as when each
    // frame takes seconds): what the item shows is where the pulse is, frames or not.
    model->triggerConnectionFlash();
    struct Moment {
        int64_t atMs;
        double opacity;
        double glowRadius;
    };
    const std::vector<Moment> moments{{0, 1, 28}, {630, 1, 8}, {1100, 1, 21}, {2000, 0, 0}};
    const int64_t start = clock.nowNs();
    for (const Moment& moment : moments) {
        while (clock.nowNs() < start + moment.atMs * kNsPerMs) clock.advance(10 * kNsPerMs);
        EXPECT_DOUBLE_EQ(flash->opacity(), moment.opacity) << moment.atMs;
        EXPECT_NEAR(flash->property("glowRadius").toDouble(), moment.glowRadius, 0.5)
            << moment.atMs;
    }
}

}  // namespace
}  // namespace qv::ui
