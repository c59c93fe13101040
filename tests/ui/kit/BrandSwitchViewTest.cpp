// The brand switch, shown on the display: geometry, colours, the owner's toggle, the animation
// of every change, and what screen readers are told.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QEasingCurve>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/ProTheme.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

// The owner holds the value and negates it when the switch asks.
constexpr const char* kScene = R"(
    import QtQuick
    import Quorvelle.Ui
    Item {
        required property bool value
        required property color tint
        property int requests: 0
        BrandSwitch {
            objectName: "switch"
            x: 20; y: 20; width: 34; height: 20
            label: "Launch at login"
            isOn: parent.value
            tint: parent.tint
            onToggleRequested: { parent.requests++; parent.value = !parent.value }
        }
    })";

// One switch on the display with the inner items the tests measure. The harness holds the scene,
// so the item pointers are good only while this object lives, and they stay null until show() has
// found them.
struct Shown {
    ViewHarness harness;
    QQuickItem* control = nullptr;
    QQuickItem* knobSquare = nullptr;
    QQuickItem* knob = nullptr;

    // Gives the scene its two required properties and looks the items up by object name. False
    // means that the scene did not load or that one of the three items is missing, so callers must
    // assert on it before using a pointer.
    bool show(bool value, const QColor& tint) {
        if (!harness.showSource(kScene, QSize(80, 60),
                                {{QStringLiteral("value"), value}, {QStringLiteral("tint"), tint}}))
            return false;
        control = harness.find(QStringLiteral("switch"));
        knobSquare = harness.find(QStringLiteral("switchKnobSquare"));
        knob = harness.find(QStringLiteral("switchKnob"));
        return control && knobSquare && knob;
    }
    // Mapped into the switch's own coordinates, so the result covers both the knob's place in its
    // square and the square's slide along the track.
    qreal knobCentreX() const {
        return knob->mapToItem(control, QPointF(knob->width() / 2, knob->height() / 2)).x();
    }
    bool value() const { return harness.root()->property("value").toBool(); }
};

// The opaque colour seen when top is painted with the given alpha on below, rounded per channel.
// White at 0.15 over a channel of 20 gives 38.25 + 17 = 55.25, so 55.
QColor over(const QColor& top, qreal alpha, const QColor& below) {
    auto mix = [&](int t, int b) { return static_cast<int>(std::lround(t * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()),
                  mix(top.blue(), below.blue()));
}

TEST(BrandSwitchView, KnobSitsAtTheLeadingEndWhenOffAndTheTrailingEndWhenOn) {
    struct Case {
        bool on;
        qreal centreX;
        const char* picture;
    };
    // The knob is 16 wide with a margin of 2, so its centre is 2 + 8 = 10 from the leading end
    // when off. When on it is 10 from the trailing end of the 34 wide switch: 34 - 10 = 24.
    const Case cases[] = {{false, 10, "BrandSwitch-off"}, {true, 24, "BrandSwitch-on"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        Shown shown;
        ASSERT_TRUE(shown.show(c.on, ProTheme::green())) << shown.harness.error().toStdString();
        EXPECT_EQ(shown.knob->width(), 16);
        EXPECT_EQ(shown.knobCentreX(), c.centreX);
        EXPECT_EQ(shown.knob->mapToItem(shown.control, QPointF(0, 0)).y(), 2);
        // The picture is in scene coordinates. The switch lies at 20, 20 and is 20 high, so its
        // middle line is y = 30 and each x inside it is shifted by 20.
        const QImage image = shown.harness.grab();
        shown.harness.grabTo(QString::fromLatin1(c.picture));
        // The knob is white at its centre.
        EXPECT_LE(test::distance(pixelAt(image, {20 + c.centreX, 30}), Qt::white), 6);
    }
}

TEST(BrandSwitchView, OffTrackIsFaintWhiteWhateverTheTintAndOnTrackIsTheTint) {
    const QColor tints[] = {ProTheme::green(), ProTheme::orange(), ProTheme::accent()};
    // The tint has no part in this expected colour, so the same value must hold for each tint in
    // the loop.
    const QColor offTrack = over(Qt::white, 0.15, ProTheme::bg());
    for (const QColor& tint : tints) {
        SCOPED_TRACE(tint.name().toStdString());
        {
            Shown shown;
            ASSERT_TRUE(shown.show(false, tint)) << shown.harness.error().toStdString();
            // The trailing part of the track, away from the knob.
            EXPECT_LE(test::distance(pixelAt(shown.harness.grab(), {20 + 29, 30}), offTrack), 6);
        }
        {
            Shown shown;
            ASSERT_TRUE(shown.show(true, tint)) << shown.harness.error().toStdString();
            // With the switch on, the knob covers x from 16 to 32, so 5 is bare track. With it off
            // the knob covers 2 to 18, which is why the other sample is taken at 29.
            EXPECT_LE(test::distance(pixelAt(shown.harness.grab(), {20 + 5, 30}), tint), 6);
        }
    }
}

TEST(BrandSwitchView, EachClickAsksTheOwnerToNegateSoTwoClicksRestoreTheValue) {
    Shown shown;
    ASSERT_TRUE(shown.show(false, ProTheme::accent())) << shown.harness.error().toStdString();
    shown.harness.click(shown.control);
    EXPECT_TRUE(shown.value());
    shown.harness.click(shown.control);
    EXPECT_FALSE(shown.value());
    // The value alone would also be back at false if neither click had arrived; the count shows
    // that both requests reached the owner.
    EXPECT_EQ(shown.harness.root()->property("requests").toInt(), 2);
}

TEST(BrandSwitchView, AClickChangesNothingWhenTheOwnerDoesNotReact) {
    ViewHarness harness;
    // This scene binds no isOn and handles no request, so a switch that flipped its own state
    // would show up here.
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item { BrandSwitch { objectName: "switch"; label: "Loop" } })",
                                   QSize(60, 40)))
        << harness.error().toStdString();
    QQuickItem* control = harness.find(QStringLiteral("switch"));
    ASSERT_NE(control, nullptr);
    // The signal is declared in QML and QQuickItem has no such member, so it has to be named by
    // string.
    QSignalSpy requests(control, SIGNAL(toggleRequested()));
    harness.click(control);
    EXPECT_EQ(requests.count(), 1);
    EXPECT_FALSE(control->property("isOn").toBool());
}

TEST(BrandSwitchView, KnobAndTrackAnimateOnTheEaseInOutCurveForFifteenHundredths) {
    Shown shown;
    ASSERT_TRUE(shown.show(false, ProTheme::green())) << shown.harness.error().toStdString();
    // The animations are not visual items, so they are looked up by id in the QML context that the
    // knob's square was created in.
    QQmlContext* context = qmlContext(shown.knobSquare);  // the switch's own ids
    ASSERT_NE(context, nullptr);
    for (const char* id : {"knobSlide", "trackFade"}) {
        SCOPED_TRACE(id);
        QObject* animation = context->objectForName(QString::fromLatin1(id));
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->property("duration").toInt(), 150);
        const auto easing = animation->property("easing").value<QEasingCurve>();
        EXPECT_EQ(easing.type(), QEasingCurve::BezierSpline);
        // A cubic spline lists three points per segment, two control points and the end point,
        // with the start at 0, 0 implied. Three points therefore mean a single curve.
        const QList<QPointF> points = easing.toCubicSpline();
        ASSERT_EQ(points.size(), 3);
        EXPECT_EQ(points[0], QPointF(0.42, 0));
        EXPECT_EQ(points[1], QPointF(0.58, 1));
        EXPECT_EQ(points[2], QPointF(1, 1));
    }
}

TEST(BrandSwitchView, AnExternalChangeSlidesTheKnobInsteadOfJumping) {
    Shown shown;
    ASSERT_TRUE(shown.show(false, ProTheme::green())) << shown.harness.error().toStdString();
    QQuickItem* onTrack = shown.harness.find(QStringLiteral("switchTrackOn"));
    ASSERT_NE(onTrack, nullptr);
    QList<qreal> positions;
    // Records each position the square reports, so the path can be checked after the slide has
    // ended.
    QObject::connect(shown.knobSquare, &QQuickItem::xChanged, shown.knobSquare,
                     [&] { positions.append(shown.knobSquare->x()); });

    shown.harness.root()->setProperty("value", true);  // e.g. the model loads a setting
    EXPECT_EQ(shown.knobSquare->x(), 0);                // not moved at once
    EXPECT_EQ(onTrack->opacity(), 0);
    // The square travels from 0 to 14, the distance between the two knob centres, 24 - 10. The
    // fade is waited for separately because it is an animation of its own.
    ASSERT_TRUE(shown.harness.waitFor([&] { return shown.knobSquare->x() == 14; }));
    EXPECT_EQ(shown.knobCentreX(), 24);
    ASSERT_TRUE(shown.harness.waitFor([&] { return onTrack->opacity() == 1; }));
    // It passed through the positions in between, in order.
    const auto between = std::count_if(positions.begin(), positions.end(),
                                       [](qreal x) { return x > 0 && x < 14; });
    // A jump would report 14 alone, which is also sorted, so both checks are needed. The number of
    // steps depends on the frames drawn, hence at least one and no exact count.
    EXPECT_GE(between, 1);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

    // The way back animates the same.
    positions.clear();
    // The list was emptied first; otherwise the positions of the way out would satisfy the count
    // below.
    shown.harness.root()->setProperty("value", false);
    EXPECT_EQ(shown.knobSquare->x(), 14);
    ASSERT_TRUE(shown.harness.waitFor([&] { return shown.knobSquare->x() == 0; }));
    EXPECT_GE(std::count_if(positions.begin(), positions.end(),
                            [](qreal x) { return x > 0 && x < 14; }),
              1);
}

// A check box for assistive technology: the toggle role that carries a checked state.
TEST(BrandSwitchView, IsOneCheckBoxNamedByItsLabelWithItsStateForScreenReaders) {
    Shown shown;
    ASSERT_TRUE(shown.show(true, ProTheme::accent())) << shown.harness.error().toStdString();
    // Qt's accessibility cache owns this interface, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown.control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Launch at login"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("on"));
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    // The shapes inside are not exposed.
    EXPECT_EQ(accessible->childCount(), 0);

    shown.harness.click(shown.control);
    // The same interface is asked again after the click, so it has to report the current state and
    // not the one it was created with.
    EXPECT_FALSE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("off"));
}

}  // namespace
}  // namespace qv::ui
