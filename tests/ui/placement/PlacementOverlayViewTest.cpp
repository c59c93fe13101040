// The placement overlay on a real window: mouse drags move what they started on (the box over
// the bands, band 2 over band 1), short drags and drags from elsewhere change nothing, the hover
// cursors follow the regions and the arrow comes back after a drag; and a picture of the
// outlines over a composed preview frame.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/placement/HandleCursor.h"
#include "app/ui/placement/HoverCursorItem.h"
#include "app/ui/placement/PlacementController.h"
#include "app/ui/preview/PreviewGlView.h"
#include "tests/model/ModelFixture.h"

namespace qv::ui {
namespace {

constexpr int kOverlayPatienceMs = 15000;

class PlacementOverlayViewTest : public test::ModelFixture {
protected:
    std::unique_ptr<PlacementController> controller;
    ViewHarness harness;
    HoverCursorItem* hover = nullptr;
    bool windowActive = true;

    // An 800 × 450 overlay: band 1 over y 180-270, band 2 over y 225-315 (they overlap from 225
    // to 270), the box centred at (400, 67.5), 45 high.
    void SetUp() override {
        build();
        model->setSessionFormat(std::nullopt);
        model->setWaveformVisible(true);
        model->setWaveformVerticalPosition(0.5);
        model->setWaveformHeight(0.1);
        model->setWaveform2Visible(true);
        model->setWaveform2VerticalPosition(0.6);
        model->setWaveform2Height(0.1);
        model->setTcEnabled(true);
        model->setTcCenterX(0.5);
        model->setTcCenterY(0.15);
        model->setTcHeight(0.1);
        controller = std::make_unique<PlacementController>(*model);
    }

    void show() {
        ASSERT_TRUE(harness.show(UiEngine::viewUrl(QStringLiteral("WaveformPlacementOverlay")),
                                 QSize(800, 450),
                                 {{QStringLiteral("controller"),
                                   QVariant::fromValue(controller.get())}}))
            << harness.error().toStdString();
        EXPECT_EQ(controller->areaSize(), QSizeF(800, 450));
        hover = qobject_cast<HoverCursorItem*>(harness.find(QStringLiteral("hoverCursor")));
        ASSERT_NE(hover, nullptr);
        // Other tests' windows share the display and take its focus at any time.
        hover->setActiveWindowProbe([this] { return windowActive; });
    }

    // A left-button drag from `from` to `to` in ten steps (window coordinates).
    void drag(QPointF from, QPointF to) {
        QQuickWindow* window = harness.window();
        QTest::mouseMove(window, from.toPoint());
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        harness.wait(0);
        for (int step = 1; step <= 10; ++step) {
            const QPointF at = from + (to - from) * (step / 10.0);
            QTest::mouseMove(window, at.toPoint());
            harness.wait(0);
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        harness.wait(0);
    }

    struct Placement {
        double band1, height1, band2, height2, tcX, tcY, tcHeight;
    };
    Placement placement() const {
        return {model->waveformVerticalPosition(), model->waveformHeight(),
                model->waveform2VerticalPosition(), model->waveform2Height(),
                model->tcCenterX(), model->tcCenterY(), model->tcHeight()};
    }
    void expectUnchanged(const Placement& before) const {
        const Placement now = placement();
        EXPECT_DOUBLE_EQ(now.band1, before.band1);
        EXPECT_DOUBLE_EQ(now.height1, before.height1);
        EXPECT_DOUBLE_EQ(now.band2, before.band2);
        EXPECT_DOUBLE_EQ(now.height2, before.height2);
        EXPECT_DOUBLE_EQ(now.tcX, before.tcX);
        EXPECT_DOUBLE_EQ(now.tcY, before.tcY);
        EXPECT_DOUBLE_EQ(now.tcHeight, before.tcHeight);
    }
};

TEST_F(PlacementOverlayViewTest, ShortDragsAndDragsFromElsewhereChangeNothing) {
    show();
    const Placement before = placement();
    // 8 pixels on band 1's body: under the 10-pixel threshold.
    drag({100, 200}, {100, 208});
    expectUnchanged(before);
    // From above every target, down across band 1 into the overlap.
    drag({100, 120}, {100, 250});
    expectUnchanged(before);
    EXPECT_FALSE(controller->dragging());
}

TEST_F(PlacementOverlayViewTest, DragsMoveWhatTheyStartedOn) {
    show();
    // Band 1 alone, grabbed above band 2, follows the pointer and keeps following it over band 2.
    drag({100, 200}, {100, 300});
    EXPECT_NEAR(model->waveformVerticalPosition(), 300.0 / 450, 1e-9);
    EXPECT_DOUBLE_EQ(model->waveform2VerticalPosition(), 0.6);

    // Where the bands overlap (band 1 now 255-345, band 2 225-315), band 2 lies above.
    const double band1 = model->waveformVerticalPosition();
    drag({600, 260}, {600, 400});
    EXPECT_NEAR(model->waveform2VerticalPosition(), 400.0 / 450, 1e-9);
    EXPECT_DOUBLE_EQ(model->waveformVerticalPosition(), band1);

    // Band 1's handle (its top edge's middle, 400, 255), taken 13 pixels off its centre.
    drag({413, 255}, {413, 160});
    EXPECT_NEAR(model->waveformHeight(), 300.0 / 450 - 160.0 / 450, 1e-9);
    EXPECT_NEAR(model->waveformVerticalPosition(), band1, 1e-12);
}

TEST_F(PlacementOverlayViewTest, TheBoxWinsOverTheBands) {
    model->setTcCenterY(0.5);  // the box over band 1 and band 2: y 202.5-247.5 around x 400
    show();
    const double band1 = model->waveformVerticalPosition();
    const double band2 = model->waveform2VerticalPosition();
    drag({400, 230}, {200, 300});
    EXPECT_NEAR(model->tcCenterX(), 200.0 / 800, 1e-9);
    EXPECT_NEAR(model->tcCenterY(), 300.0 / 450, 1e-9);
    EXPECT_DOUBLE_EQ(model->waveformVerticalPosition(), band1);
    EXPECT_DOUBLE_EQ(model->waveform2VerticalPosition(), band2);
    // Its corner handle sizes it: the bottom edge goes to the pointer.
    const QPoint corner = controller->tcCorner().toPoint();
    drag(corner, corner + QPoint(-30, 45));
    EXPECT_NEAR(model->tcHeight(), 2 * ((corner.y() + 45) / 450.0 - 300.0 / 450), 1e-9);
}

TEST_F(PlacementOverlayViewTest, HiddenTargetsTakeNoDrags) {
    model->setWaveform2Visible(false);
    model->setTcEnabled(false);
    show();
    EXPECT_FALSE(harness.find(QStringLiteral("band2"))->isVisible());
    EXPECT_FALSE(harness.find(QStringLiteral("timecode"))->isVisible());
    // Only band 1 is left under the overlap, and nothing where the box was.
    drag({100, 260}, {100, 350});
    EXPECT_NEAR(model->waveformVerticalPosition(), 350.0 / 450, 1e-9);
    EXPECT_DOUBLE_EQ(model->waveform2VerticalPosition(), 0.6);
    drag({400, 67}, {300, 120});
    EXPECT_DOUBLE_EQ(model->tcCenterX(), 0.5);
}

TEST_F(PlacementOverlayViewTest, CursorsFollowTheRegionsAndTheArrowComesBackAfterADrag) {
    show();
    struct Case {
        const char* name;
        QPointF at;
        std::optional<HoverRegions::Kind> kind;
        const QCursor* cursor;
    };
    const Case cases[] = {
        {"band", {100, 200}, HoverRegions::Kind::BandBody, &HandleCursor::move()},
        {"band handle", {400, 185}, HoverRegions::Kind::BandHandle, &HandleCursor::resize()},
        {"box", {380, 60}, HoverRegions::Kind::TcBox, &HandleCursor::moveFree()},
        {"box corner", controller->tcCorner() + QPointF(5, 5), HoverRegions::Kind::TcHandle,
         &HandleCursor::resizeDiagonal()},
        {"nothing", {100, 400}, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.moveMouseToWindow(c.at);
        EXPECT_EQ(hover->shownKind(), c.kind);
        if (c.cursor) {
            EXPECT_EQ(hover->cursor().shape(), Qt::BitmapCursor);
            EXPECT_EQ(hover->cursor().pixmap().cacheKey(), c.cursor->pixmap().cacheKey());
        } else {
            EXPECT_EQ(hover->cursor().shape(), Qt::ArrowCursor);
        }
    }

    harness.moveMouseToWindow({100, 200});
    ASSERT_EQ(hover->shownKind(), HoverRegions::Kind::BandBody);
    drag({100, 200}, {100, 150});
    EXPECT_NEAR(model->waveformVerticalPosition(), 150.0 / 450, 1e-9);
    // Frames go by with the band moved under the still pointer: the arrow stays.
    harness.wait(200);
    EXPECT_EQ(hover->shownKind(), std::nullopt);
    EXPECT_EQ(hover->cursor().shape(), Qt::ArrowCursor);
    // The next movement brings the band's cursor back.
    harness.moveMouseToWindow({101, 150});
    EXPECT_EQ(hover->shownKind(), HoverRegions::Kind::BandBody);

    // Only the active window shows the cursors.
    windowActive = false;
    harness.moveMouseToWindow({102, 150});
    EXPECT_EQ(hover->shownKind(), std::nullopt);
    EXPECT_EQ(hover->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PlacementOverlayViewTest, PictureOfTheOutlinesOverAComposedPreview) {
    // The gap frame draws the bands and the box from the same properties, so the outlines must
    // frame them.
    model->setTcCenterX(0.3);
    model->setTcCenterY(0.2);
    model->setTcHeight(0.12);
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            id: root
            required property PlacementController controller
            PreviewGlView { objectName: "preview"; label: "console"; anchors.fill: parent }
            WaveformPlacementOverlay { anchors.fill: parent; controller: root.controller }
        })",
                                   QSize(960, 540),
                                   {{QStringLiteral("controller"),
                                     QVariant::fromValue(controller.get())}}))
        << harness.error().toStdString();
    auto* preview = qobject_cast<PreviewGlView*>(harness.find(QStringLiteral("preview")));
    ASSERT_NE(preview, nullptr);
    WaveformViewModel* model = this->model.get();
    preview->setFrameSource(PreviewFrameSource{
        [model](uint64_t hostNs) { return model->fallbackGapFrame(hostNs); }, {}, {}});
    ASSERT_TRUE(harness.waitFor([&] { return !preview->frameRect().isEmpty(); }, kOverlayPatienceMs));
    harness.wait(200);
    const QImage image = harness.grab();
    EXPECT_FALSE(harness.grabTo(QStringLiteral("WaveformPlacementOverlay")).isEmpty());
    // The handle discs: grey 0.08 inside a bright ring.
    const QPointF handle = controller->band1Handle();
    EXPECT_LT(pixelAt(image, handle).red(), 40);
    EXPECT_GT(pixelAt(image, handle + QPointF(6, 0)).red(), 150);
}

}  // namespace
}  // namespace qv::ui
