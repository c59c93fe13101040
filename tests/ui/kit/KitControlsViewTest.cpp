// The wide button, the pointing-hand area and the height reporter, shown on the display.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include "app/ui/harness/ViewHarness.h"

namespace qv::ui {
namespace {

// Loads small QML scenes on the display, drives them with mouse moves, clicks and size changes,
// and checks how the kit's controls answer. Results come back through counters and lists the QML
// keeps on its root item, through the window's cursor, or through grabbed images. Every test
// asserts that its scene loaded before it uses the items, and the pointer and report tests poll
// where an effect may arrive after the call that caused it.
TEST(ProWideButtonView, ClickBesideAShortTitleRunsTheActionOnce) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            property int runs: 0
            Column {
                x: 20; y: 20; width: 300
                ProWideButton { objectName: "button"; title: "Go"; onClicked: runs++ }
            }
        })",
                                   QSize(340, 80)))
        << harness.error().toStdString();
    QQuickItem* button = harness.find(QStringLiteral("button"));
    QQuickItem* title = harness.find(QStringLiteral("wideButtonTitle"));
    ASSERT_TRUE(button && title);
    // Only the Column is given a width, and a Column does not stretch its children, so 300 shows
    // the button takes its parent's width by itself.
    EXPECT_EQ(button->width(), 300);
    // The title's glyphs are narrow; its height is the text plus 6 above and below.
    EXPECT_EQ(button->height(), title->height() + 12);

    harness.grabTo(QStringLiteral("ProWideButton"));
    harness.click(button, QPointF(10, button->height() / 2));  // far left of "Go"
    EXPECT_EQ(harness.root()->property("runs").toInt(), 1);
    // At 3 below the top edge the click lands in the 6 of padding above the title, so the padding
    // must take clicks too. The count goes from 1 to exactly 2, so a click that ran the action
    // twice would fail.
    harness.click(button, QPointF(button->width() - 4, 3));  // near the top right corner
    EXPECT_EQ(harness.root()->property("runs").toInt(), 2);
}

TEST(ProWideButtonView, BorderOnlyLooksTheSameWhateverTheTint) {
    const char* scene = R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            required property color tint
            Column {
                x: 10; y: 10; width: 200; spacing: 10
                ProWideButton { title: "Choose folder"; tint: parent.parent.tint; borderOnly: true }
                ProWideButton { title: "Choose folder"; tint: parent.parent.tint }
            }
        })";
    QImage images[2];
    const QColor tints[2] = {QColor(0x2e, 0xc2, 0x7e), QColor(0xf2, 0x99, 0x26)};
    // The tint is a required property and has to be there when the root is created, so each tint
    // gets a harness of its own. The grabbed images outlive it for the comparison below.
    for (int i = 0; i < 2; ++i) {
        ViewHarness harness;
        ASSERT_TRUE(harness.showSource(scene, QSize(220, 90),
                                       {{QStringLiteral("tint"), tints[i]}}))
            << harness.error().toStdString();
        images[i] = harness.grab();
        harness.grabTo(QStringLiteral("ProWideButton-tint%1").arg(i));
    }
    // The two strips split the scene between the buttons. The first button starts at y 10 and the
    // second 10 below its end, so a height of 30 puts them at 10 to 40 and 50 to 80. A taller
    // button or wider spacing means moving these strips.
    const QRect borderOnly(0, 0, 220, 42);
    const QRect tinted(0, 44, 220, 46);
    EXPECT_EQ(images[0].copy(borderOnly), images[1].copy(borderOnly));
    // The tinted button does change with the tint, so the comparison above can tell.
    EXPECT_NE(images[0].copy(tinted), images[1].copy(tinted));
}

// The hand is declared after the MouseArea in the same Rectangle, so it would be the first to get
// a press if it took any; the click count shows that it does not.
TEST(PointingHandCursorView, ClicksPassThroughAndTheCursorFollowsTheMouse) {
    ViewHarness harness;
    // The display's own pointer starts at the screen's centre, where the window manager centres
    // the window: over the target, which would take the hover as the window appears. It is put
    // in a corner, off the window, first.
    QCursor::setPos(QGuiApplication::primaryScreen(), QPoint(1, 1));
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            property int clicks: 0
            Rectangle {
                objectName: "target"
                x: 40; y: 40; width: 80; height: 30; color: "#404850"
                MouseArea { anchors.fill: parent; onClicked: clicks++ }
                PointingHandCursor { objectName: "hand" }
            }
        })",
                                   QSize(200, 120)))
        << harness.error().toStdString();
    QQuickItem* target = harness.find(QStringLiteral("target"));
    ASSERT_NE(target, nullptr);
    QQuickWindow* window = harness.window();

    // Looked up as a plain QObject, so it need not be a visual item. Past the null check it serves
    // only the failure message below.
    QObject* hand = harness.root()->findChild<QObject*>(QStringLiteral("hand"));
    ASSERT_NE(hand, nullptr);
    auto shape = [&] { return window->cursor().shape(); };

    // The target covers x 40 to 120 and y 40 to 70, so (5, 5) is outside it. Seeing the arrow
    // first proves that the hand shape comes from the move onto the target.
    harness.moveMouseToWindow(QPointF(5, 5));
    EXPECT_EQ(shape(), Qt::ArrowCursor);
    harness.moveMouse(target);
    EXPECT_TRUE(harness.waitFor([&] { return shape() == Qt::PointingHandCursor; }))
        << "hovered: " << hand->property("hovered").toBool() << ", shape " << shape();
    harness.click(target);
    EXPECT_EQ(harness.root()->property("clicks").toInt(), 1);
    harness.moveMouseToWindow(QPointF(180, 110));
    EXPECT_TRUE(harness.waitFor([&] { return shape() == Qt::ArrowCursor; })) << shape();
}

TEST(HeightReporterView, ReportsOnAppearThenOnlyHeightChanges) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            property var reports: []
            Rectangle {
                objectName: "measured"
                width: 100; height: 40; color: "#303840"
                HeightReporter { onHeightReported: (h) => reports = reports.concat([h]) }
            }
        })",
                                   QSize(200, 120)))
        << harness.error().toStdString();
    QQuickItem* measured = harness.find(QStringLiteral("measured"));
    ASSERT_NE(measured, nullptr);
    // Reads the property afresh at each call, because the QML replaces the list with a longer one
    // at every report.
    auto reports = [&] { return harness.root()->property("reports").toList(); };
    ASSERT_TRUE(harness.waitFor([&] { return !reports().isEmpty(); }));
    harness.wait(50);  // a few more frames: still one report
    ASSERT_EQ(reports().size(), 1);
    EXPECT_EQ(reports().at(0).toReal(), 40);

    measured->setWidth(160);
    // Gives a late report time to arrive; without the wait the count could still be 1 only because
    // nothing had run yet.
    harness.wait(20);
    EXPECT_EQ(reports().size(), 1);

    measured->setHeight(55);
    // No wait here: the report has to come within setHeight itself. The assertion stops the test
    // before at(1) could read past the end.
    ASSERT_EQ(reports().size(), 2);
    EXPECT_EQ(reports().at(1).toReal(), 55);
}

TEST(HeightReporterView, FirstReportComesAfterTheLayoutPlacedTheItem) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import QtQuick.Layouts
        import Quorvelle.Ui
        Item {
            property var reports: []
            ColumnLayout {
                width: 200; spacing: 0
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 70
                    HeightReporter { onHeightReported: (h) => reports = reports.concat([h]) }
                }
            }
        })",
                                   QSize(200, 120)))
        << harness.error().toStdString();
    ASSERT_TRUE(harness.waitFor(
        [&] { return !harness.root()->property("reports").toList().isEmpty(); }));
    // The first report is checked, not the last: a report made before the layout ran would carry a
    // height other than 70, and a later correct one must not hide it.
    EXPECT_EQ(harness.root()->property("reports").toList().first().toReal(), 70);
}

}  // namespace
}  // namespace qv::ui
