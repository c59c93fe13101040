// The placement overlay's rules without a scene graph: where the bands and the timecode box lie
// over the picture, what each drag writes to the model (clamps and the centre snap), and that a
// drag counts only for the target it started on.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "app/ui/placement/PlacementController.h"
#include "tests/model/ModelFixture.h"

namespace qv::ui {
namespace {

using PlacementTarget = PlacementController::Target;

// Checks both directions of the controller's mapping: fractions in the model become rectangles and
// points in a 1600 × 900 area, and pointer positions become fractions again. The fixture puts the
// model into one known placement before it makes the controller. A drag is a run of dragChanged
// calls with the same press point, closed by dragEnded; the first call decides whether the press
// hit its target, and the end clears that decision. Since a drag moves the very geometry that the
// next press is tested against, a test must place the model anew or ask the controller for current
// points first.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

void expectPoint(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

VideoInfo format(int64_t width, int64_t height) {
    VideoInfo info;
    info.width = width;
    info.height = height;
    return info;
}

class PlacementControllerTest : public test::ModelFixture {
protected:
    std::unique_ptr<PlacementController> controller;

    void SetUp() override {
        build();
        place();
        controller = std::make_unique<PlacementController>(*model);
        controller->setAreaSize(QSizeF(1600, 900));
    }

    // Both bands and the box shown, on a 1600 × 900 area without a session format.
    void place() {
        model->setWaveformVisible(true);
        model->setWaveformVerticalPosition(0.5);
        // This is half of the band's height, measured from its centre: 0.1 around 0.5 covers 0.4
        // to 0.6 of the picture, which is 360 to 540 in 900.
        model->setWaveformHeight(0.1);
        model->setWaveform2Visible(true);
        model->setWaveform2VerticalPosition(0.8);
        model->setWaveform2Height(0.05);
        model->setTcEnabled(true);
        model->setTcCenterX(0.5);
        model->setTcCenterY(0.1);
        // Unlike the bands' values this is the full height: 0.08 of 900 is 72, so the box reaches
        // from 54 to 126 around its centre at 90.
        model->setTcHeight(0.08);
        // With no format the picture is the whole area, so the tests can divide pointer positions
        // by 1600 and 900 directly.
        model->setSessionFormat(std::nullopt);
    }

    // A drag on `target` pressed at `press` with one change at `current`, then ended.
    void drag(PlacementTarget target, QPointF press, QPointF current) {
        // The press point goes along with the change because the controller tests that point, not
        // the current one, against the target. Ending the drag drops the result, so each call of
        // this helper is decided afresh.
        controller->dragChanged(target, press, current);
        controller->dragEnded(target);
    }
};

TEST_F(PlacementControllerTest, GeometryOnTheFittedPicture) {
    struct Case {
        const char* name;
        std::optional<VideoInfo> session;
        QRectF picture;
    };
    // The wider shape keeps the full width: 1600 × 1716 / 4096 is 670.3125 high, leaving bars of
    // 114.84375 above and below. The portrait shape keeps the full height and is 506.25 wide, with
    // 546.875 free on either side.
    const double wide = 1600 / (4096.0 / 1716.0);
    const double portrait = 900 * (1080.0 / 1920.0);
    const Case cases[] = {
        {"no session format: the whole area", std::nullopt, {0, 0, 1600, 900}},
        {"a height of 0 counts as none", format(1920, 0), {0, 0, 1600, 900}},
        {"16:9 fills the area", format(3840, 2160), {0, 0, 1600, 900}},
        {"scope: bars above and below", format(4096, 1716), {0, (900 - wide) / 2, 1600, wide}},
        {"portrait: bars left and right",
         format(1080, 1920),
         {(1600 - portrait) / 2, 0, portrait, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSessionFormat(c.session);
        const QRectF p = c.picture;
        expectRect(controller->pictureRect(), p);

        const auto band1 = controller->bandGeometry(1);
        // The factors follow from place(): the top edge is 0.5 - 0.1 = 0.4 and the height twice
        // 0.1. Band 2 likewise starts at 0.8 - 0.05 = 0.75 and is 0.1 high. Each handle sits in
        // the middle of its band's top edge.
        expectRect(band1.band, {p.x(), p.y() + p.height() * 0.4, p.width(), p.height() * 0.2});
        expectPoint(band1.resize, {p.x() + p.width() / 2, p.y() + p.height() * 0.4});
        const auto band2 = controller->bandGeometry(2);
        expectRect(band2.band, {p.x(), p.y() + p.height() * 0.75, p.width(), p.height() * 0.1});
        expectPoint(band2.resize, {p.x() + p.width() / 2, p.y() + p.height() * 0.75});

        const double b = p.height() * 0.08;
        // The width comes from the box's height and a fixed aspect, not from the picture's width,
        // so the box keeps its shape in a narrow portrait picture.
        const double a = b * PlacementController::tcAspect();
        const auto tc = controller->tcGeometry();
        expectRect(tc.rect, {p.x() + p.width() / 2 - a / 2, p.y() + p.height() * 0.1 - b / 2, a, b});
        expectPoint(tc.corner, {p.x() + p.width() / 2 + a / 2, p.y() + p.height() * 0.1 + b / 2});
    }
    // The box has the burnt-in timecode's shape, "00:00:00:00" being far wider than high.
    EXPECT_GT(PlacementController::tcAspect(), 3.0);
}

TEST_F(PlacementControllerTest, ActiveListsFollowVisibility) {
    struct Case {
        bool band1, band2, tc;
        size_t bands;
    };
    const Case cases[] = {
        {true, true, true, 2}, {false, true, false, 1}, {true, false, true, 1}, {false, false, false, 0}};
    for (const Case& c : cases) {
        model->setWaveformVisible(c.band1);
        model->setWaveform2Visible(c.band2);
        model->setTcEnabled(c.tc);
        const auto rects = controller->activeBandRects();
        const auto points = controller->activeResizePoints();
        ASSERT_EQ(rects.size(), c.bands);
        ASSERT_EQ(points.size(), c.bands);
        if (c.bands > 0) {
            // Band 1 first whenever it shows.
            const int first = c.band1 ? 1 : 2;
            // A hidden band leaves no gap in the lists. With only band 2 shown, its rectangle and
            // handle stand at index 0, so an index is not a band number.
            expectRect(rects[0], controller->bandGeometry(first).band);
            expectPoint(points[0], controller->bandGeometry(first).resize);
        }
        // The box has no list to be missing from, so a null rectangle and a null point say that it
        // is hidden.
        EXPECT_EQ(controller->activeTcRect().isNull(), !c.tc);
        EXPECT_EQ(controller->activeTcCorner().isNull(), !c.tc);
        // A hidden target is never under a point.
        EXPECT_EQ(controller->targetContains(PlacementTarget::Band1Body, {10, 450}), c.band1);
        EXPECT_EQ(controller->targetContains(PlacementTarget::TcHandle, controller->tcCorner()), c.tc);
    }
}

TEST_F(PlacementControllerTest, ModelChangesNotifyTheGeometry) {
    QSignalSpy spy(controller.get(), &PlacementController::geometryChanged);
    model->setWaveformVerticalPosition(0.3);
    model->setWaveform2Height(0.2);
    model->setTcCenterY(0.4);
    model->setSessionFormat(format(4096, 1716));
    controller->setAreaSize(QSizeF(800, 450));
    // One signal for each of the five calls, whether the change came from the model or from the
    // area.
    EXPECT_EQ(spy.count(), 5);
    // The top edge is 0.3 - 0.1 = 0.2 of the picture. In 800 × 450 the picture is 335.15625 high
    // and starts at 57.421875, so the band starts at 124.453125.
    EXPECT_DOUBLE_EQ(controller->band1Rect().top(), controller->pictureRect().top() +
                                                        controller->pictureRect().height() * 0.2);
}

TEST_F(PlacementControllerTest, DragsWriteClampedValues) {
    // Band 1's body is (0, 360)-(1600, 540), its handle (800, 360); band 2's handle (800, 675);
    // the box's centre (800, 90).
    const QPointF body1(100, 450), handle1(800, 360), handle2(800, 675), box(800, 90);
    const QPointF corner = controller->tcCorner();
    struct Case {
        const char* name;
        PlacementTarget target;
        QPointF press, current;
        // The getter for the one value that the row checks, so a single table can cover positions
        // and heights of bands and box.
        double (WaveformViewModel::*read)() const;
        double expected;
    };
    // Positions are the pointer's share of the area: 630 / 900 = 0.7. A band's height is the
    // distance up from its centre: (450 - 270) / 900 = 0.2, kept within 0.05 and 0.5. The box's
    // height is twice the distance down from its centre: 2 × (180 - 90) / 900 = 0.2, kept within
    // 0.02 and 0.42. The distances are signed, so a handle pulled past the centre gives the
    // minimum instead of growing again on the other side.
    const Case cases[] = {
        {"band centre to the pointer", PlacementTarget::Band1Body, body1, {5, 630}, &WaveformViewModel::waveformVerticalPosition, 0.7},
        {"band above the area", PlacementTarget::Band1Body, body1, {5, -80}, &WaveformViewModel::waveformVerticalPosition, 0.0},
        {"band below the area", PlacementTarget::Band1Body, body1, {5, 2000}, &WaveformViewModel::waveformVerticalPosition, 1.0},
        {"band handle up", PlacementTarget::Band1Handle, handle1, {900, 270}, &WaveformViewModel::waveformHeight, 0.2},
        {"band handle below the centre", PlacementTarget::Band1Handle, handle1, {800, 600}, &WaveformViewModel::waveformHeight, 0.05},
        {"band handle far up", PlacementTarget::Band1Handle, handle1, {800, -900}, &WaveformViewModel::waveformHeight, 0.5},
        {"band 2 handle", PlacementTarget::Band2Handle, handle2, {800, 630}, &WaveformViewModel::waveform2Height, 0.1},
        {"box snaps from 0.49", PlacementTarget::TcBox, box, {0.49 * 1600, 450}, &WaveformViewModel::tcCenterX, 0.5},
        {"box snaps from 0.51", PlacementTarget::TcBox, box, {0.51 * 1600, 450}, &WaveformViewModel::tcCenterX, 0.5},
        {"box stays at 0.53", PlacementTarget::TcBox, box, {0.53 * 1600, 450}, &WaveformViewModel::tcCenterX, 0.53},
        {"box left of the area", PlacementTarget::TcBox, box, {-40, 450}, &WaveformViewModel::tcCenterX, 0.0},
        {"box centre height", PlacementTarget::TcBox, box, {400, 720}, &WaveformViewModel::tcCenterY, 0.8},
        {"box below the area", PlacementTarget::TcBox, box, {400, 1200}, &WaveformViewModel::tcCenterY, 1.0},
        {"box handle down", PlacementTarget::TcHandle, corner, {0, 180}, &WaveformViewModel::tcHeight, 0.2},
        {"box handle above the centre", PlacementTarget::TcHandle, corner, {1500, 30}, &WaveformViewModel::tcHeight, 0.02},
        {"box handle far down", PlacementTarget::TcHandle, corner, {1500, 900}, &WaveformViewModel::tcHeight, 0.42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The press points fit only the starting placement. After the first row band 1 covers 540
        // to 720, so the next press at 450 would miss it and the drag would be ignored.
        place();
        drag(c.target, c.press, c.current);
        EXPECT_NEAR(((*model).*c.read)(), c.expected, 1e-12);
    }
}

TEST_F(PlacementControllerTest, DragsMapOntoTheFittedPicture) {
    // 4096 × 1716 in 1600 × 900: the picture starts below a bar.
    model->setSessionFormat(format(4096, 1716));
    const QRectF p = controller->pictureRect();
    drag(PlacementTarget::Band1Body, controller->band1Rect().center(), {0, p.top() + p.height() * 0.25});
    // Counted from the picture's top, not the area's: the pointer is at about 282.4, which would
    // be 0.31 of the 900 high area.
    EXPECT_NEAR(model->waveformVerticalPosition(), 0.25, 1e-12);
    // The pointer lies in the bar above the picture, which gives a negative fraction and so 0. The
    // centre is asked for again because the drag before moved the band.
    drag(PlacementTarget::Band1Body, controller->band1Rect().center(), {0, p.top() - 10});
    EXPECT_DOUBLE_EQ(model->waveformVerticalPosition(), 0.0);
    // Portrait: the box's horizontal place counts from the picture's left edge.
    model->setSessionFormat(format(1080, 1920));
    const QRectF q = controller->pictureRect();
    // The pointer is at 546.875 + 405 = 951.875; divided by the area's width that would be about
    // 0.59 instead of 0.8.
    drag(PlacementTarget::TcBox, controller->tcRect().center(), {q.left() + q.width() * 0.8, 450});
    EXPECT_NEAR(model->tcCenterX(), 0.8, 1e-12);
}

TEST_F(PlacementControllerTest, SmallStoredBoxHeightShowsUnchangedUntilItsHandleIsDragged) {
    model->setTcHeight(0.015);
    // 13.5 high, since the geometry shows the stored value as it is; the lower limit of 0.02
    // belongs to the drag.
    EXPECT_NEAR(controller->tcRect().height(), 900 * 0.015, 1e-9);
    const QPointF corner = controller->tcCorner();
    // The pointer at the box's own bottom edge would give 0.015: any drag stores at least 0.02.
    drag(PlacementTarget::TcHandle, corner, corner);
    EXPECT_DOUBLE_EQ(model->tcHeight(), 0.02);
}

TEST_F(PlacementControllerTest, EveryChangeWritesAtOnceAndTheEndWritesNothing) {
    QSignalSpy writes(model.get(), &WaveformViewModel::waveformVerticalPositionChanged);
    const QPointF press(100, 450);
    controller->dragChanged(PlacementTarget::Band1Body, press, {100, 400});
    controller->dragChanged(PlacementTarget::Band1Body, press, {100, 300});
    EXPECT_EQ(writes.count(), 2);
    EXPECT_NEAR(model->waveformVerticalPosition(), 300.0 / 900, 1e-12);
    // The band now lies elsewhere; the drag that started on it keeps moving it.
    controller->dragChanged(PlacementTarget::Band1Body, press, {100, 800});
    // The band covers 210 to 390 by now, so the press at 450 is no longer on it. Testing the press
    // at every change would stop the drag here.
    EXPECT_NEAR(model->waveformVerticalPosition(), 800.0 / 900, 1e-12);
    controller->dragEnded(PlacementTarget::Band1Body);
    EXPECT_EQ(writes.count(), 3);
}

TEST_F(PlacementControllerTest, DragStartedOffItsTargetNeverMovesIt) {
    QSignalSpy dragging(controller.get(), &PlacementController::draggingChanged);
    // Pressed above band 1, then across it and inside it: the first change decides.
    const QPointF outside(100, 200);
    controller->dragChanged(PlacementTarget::Band1Body, outside, {100, 300});
    // False means that the press was tested and missed; before the first change and after the end
    // the result is empty instead.
    EXPECT_EQ(controller->validation(PlacementTarget::Band1Body), false);
    EXPECT_TRUE(controller->dragging());
    controller->dragChanged(PlacementTarget::Band1Body, outside, {100, 450});
    controller->dragChanged(PlacementTarget::Band1Body, outside, {100, 500});
    EXPECT_DOUBLE_EQ(model->waveformVerticalPosition(), 0.5);
    controller->dragEnded(PlacementTarget::Band1Body);
    EXPECT_EQ(controller->validation(PlacementTarget::Band1Body), std::nullopt);
    EXPECT_FALSE(controller->dragging());
    // One signal for the start and one for the end; the two further changes add none. A drag that
    // missed still counts as dragging.
    EXPECT_EQ(dragging.count(), 2);

    // The next drag decides anew.
    controller->dragChanged(PlacementTarget::Band1Body, {100, 450}, {100, 540});
    EXPECT_EQ(controller->validation(PlacementTarget::Band1Body), true);
    EXPECT_DOUBLE_EQ(model->waveformVerticalPosition(), 0.6);
    controller->dragEnded(PlacementTarget::Band1Body);

    // A handle is on within 14 pixels of its centre, not beyond.
    const QPointF handle = controller->band1Handle();
    EXPECT_TRUE(controller->targetContains(PlacementTarget::Band1Handle, handle + QPointF(0, -14)));
    EXPECT_FALSE(controller->targetContains(PlacementTarget::Band1Handle, handle + QPointF(0, -14.01)));
}

}  // namespace
}  // namespace qv::ui
