// Hover hints on the display: real pointer events, the hint delay on the harness's virtual clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/ConsoleVisibility.h"
#include "app/ui/kit/HintCoordinator.h"
#include "tests/support/Units.h"

namespace qv::ui {
namespace {

using qv::test::kMs;

// Each test loads a QML snippet into a real harness window, moves the pointer onto a control and
// reads back the bubble's visibility, text and frame. The fixture's harness holds the window, the
// virtual clock and the hint coordinator, so show() has to run before an item is looked up or
// hovered. hoverFor() then brings the pointer in and lets the delay pass, and frames are mapped to
// window coordinates so that bubble and control can be compared. The console visibility test at
// the end stands apart: it watches a plain QWindow and makes its own harness.
class HintViewTest : public ::testing::Test {
protected:
    ViewHarness harness;

    // The imports are put in front of the body, so a test writes only its root item. ASSERT_TRUE
    // returns from this helper alone: after a failed load the test itself runs on, with the
    // failure recorded.
    void show(const char* body, QSize size = {600, 400}) {
        const QByteArray source = QByteArray(R"(
            import QtQuick
            import QtQuick.Controls.Basic
            import Quorvelle.Ui
            )") + body;
        ASSERT_TRUE(harness.showSource(source, size)) << harness.error().toStdString();
    }
    // A name that is not found is recorded as a failure and still comes back as null, so stopping
    // there is left to the test.
    QQuickItem* item(const char* name) {
        QQuickItem* found = harness.find(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The hover delay passes on the virtual clock; the window then polishes what it changed.
    void hoverFor(QQuickItem* target, int64_t ms) {
        // From a blank corner first: a new window under a pointer that has not moved sees no
        // hover change.
        harness.moveMouseToWindow({1, 1});
        harness.moveMouse(target);
        EXPECT_TRUE(harness.settle());
        // The settle before this lets the hover arrive while the clock stands still. If the clock
        // moved first, the delay would start counting after the jump and the bubble would still be
        // waiting.
        harness.clock().advance(ms * kMs);
        EXPECT_TRUE(harness.settle());
    }
    // The visible bubble's frame in window coordinates, or an empty rectangle.
    QRectF visibleBubble(const char* name) {
        QQuickItem* bubble = item(name);
        if (!bubble || !bubble->isVisible()) return {};
        return bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
    }
};

TEST_F(HintViewTest, HoverShowsTheBubbleAndAClickStillRunsTheAction) {
    show(R"(
        Item {
            property int clicks: 0
            Hint {
                objectName: "hint"
                x: 250; y: 200
                text: "Play the session from here"
                Button { objectName: "button"; text: "Play"; onClicked: clicks++ }
            }
        })");
    QQuickItem* button = item("button");
    QQuickItem* hint = item("hint");
    ASSERT_TRUE(button && hint);
    // A hint with no HintLayer around it shows its own bubble, found among its children. Under a
    // layer the shared bubble is looked up from the root instead.
    QQuickItem* bubble = hint->findChild<QQuickItem*>(QStringLiteral("hintBubble"));
    ASSERT_NE(bubble, nullptr);

    // One millisecond short of the delay nothing may show; the single millisecond added below
    // makes 350 and brings the bubble. The clock is advanced directly for that step, because a
    // second hoverFor() would leave the control and begin a new hover.
    hoverFor(button, 349);
    EXPECT_FALSE(bubble->isVisible());
    harness.clock().advance(1 * kMs);
    EXPECT_TRUE(harness.settle());
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->property("text").toString(), "Play the session from here");
    const QRectF frame = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
    // The hint's y of 200 is the control's top in the window, so the bubble's bottom edge is
    // expected at 194, give or take half a point.
    EXPECT_NEAR(frame.bottom(), 200 - 6, 0.5);  // above the control, 6 points away
    harness.grabTo(QStringLiteral("hint-above-button"));

    harness.click(button);
    EXPECT_TRUE(harness.settle());
    // A count of exactly 1 shows that the hint around the button neither swallows the click nor
    // passes it on twice.
    EXPECT_EQ(harness.root()->property("clicks").toInt(), 1);
    EXPECT_FALSE(bubble->isVisible());
    // Closing by a click leaves no hide time behind, so this hint cannot pass for one the pointer
    // has just left.
    EXPECT_FALSE(harness.hintCoordinator().lastHiddenAt().has_value());
}

TEST_F(HintViewTest, DisabledControlKeepsItsHint) {
    show(R"(
        Item {
            Hint {
                objectName: "hint"
                x: 250; y: 200
                text: "Connect the plug-in first"
                Button { objectName: "button"; text: "Learn"; enabled: false }
            }
        })");
    QQuickItem* bubble = item("hint")->findChild<QQuickItem*>(QStringLiteral("hintBubble"));
    ASSERT_NE(bubble, nullptr);
    // Only the button is disabled, not the Hint around it. Qt gives a disabled item no hover
    // events, so the hover has to be noticed by the hint for the bubble to appear.
    hoverFor(item("button"), 350);
    EXPECT_TRUE(bubble->isVisible());
}

TEST_F(HintViewTest, RemovedControlTakesItsHintWithIt) {
    show(R"(
        HintLayer {
            Loader {
                objectName: "loader"
                x: 250; y: 200
                sourceComponent: Hint {
                    text: "Pop out the video"
                    Button { objectName: "button"; text: "Pop out" }
                }
            }
        })");
    hoverFor(item("button"), 350);
    // Without an active hint at this point, the last check would pass even if removal did nothing.
    ASSERT_TRUE(harness.hintCoordinator().active().has_value());
    item("loader")->setProperty("active", false);
    // Loader releases its item through deferred deletion, so the deletion is forced here. The
    // pointer has not moved, which leaves the removal as the reason for the hint to end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(harness.settle());
    EXPECT_FALSE(harness.hintCoordinator().active().has_value());
}

// One layer over a measured container with a control in each corner: bubbles go below the
// controls at the top and above the others, flush with the control's outer edge near a side.
TEST_F(HintViewTest, BubblesAtTheEdgesOfAWindow) {
    show(R"(
        HintLayer {
            HintContainer {
                anchors.fill: parent
                Hint {
                    x: 10; y: 10; text: "Top left: the hint goes below and starts at the control"
                    Button { objectName: "topLeft"; text: "TL"; implicitWidth: 40 }
                }
                Hint {
                    x: 555; y: 10; text: "Top right"
                    Button { objectName: "topRight"; text: "TR"; implicitWidth: 40 }
                }
                Hint {
                    x: 10; y: 350; text: "Bottom left"
                    Button { objectName: "bottomLeft"; text: "BL"; implicitWidth: 40 }
                }
                Hint {
                    x: 555; y: 350
                    text: "Bottom right: a longer text that wraps inside the bubble and ends with an ellipsis once it needs more than three lines of the bubble's width"
                    Button { objectName: "bottomRight"; text: "BR"; implicitWidth: 40 }
                }
                Hint {
                    x: 250; y: 200; text: "Centred"
                    Button { objectName: "middle"; text: "Mid" }
                }
            }
        })");
    // All five hints share this one bubble, so it is found once and measured again for each
    // control.
    QQuickItem* layerBubble = harness.root()->findChild<QQuickItem*>(QStringLiteral("layerBubble"));
    ASSERT_NE(layerBubble, nullptr);
    struct Case {
        const char* control;
        bool below;
        enum { leading, centred, trailing } side;
    };
    // The sides follow from the 600 wide window. A 40 wide control at x 555 has its centre at 575,
    // so a centred bubble wider than 50 would cross the right edge; at x 10 the centre is 30, and
    // one wider than 60 would cross the left edge. In the middle there is room to centre.
    const Case cases[] = {
        {"topLeft", true, Case::leading},     {"topRight", true, Case::trailing},
        {"bottomLeft", false, Case::leading}, {"bottomRight", false, Case::trailing},
        {"middle", false, Case::centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QQuickItem* control = item(c.control);
        ASSERT_NE(control, nullptr);
        hoverFor(control, 350);
        ASSERT_TRUE(layerBubble->isVisible());
        const QRectF bubble =
            layerBubble->mapRectToScene(QRectF(0, 0, layerBubble->width(), layerBubble->height()));
        // The expected place is worked out from the item that holds the button, so the checks
        // follow its laid-out size and not numbers copied from the QML.
        const QRectF anchor =
            control->parentItem()->mapRectToScene(QRectF(0, 0, control->parentItem()->width(),
                                                         control->parentItem()->height()));
        if (c.below) {
            EXPECT_NEAR(bubble.top(), anchor.bottom() + 6, 0.5);
        } else {
            EXPECT_NEAR(bubble.bottom(), anchor.top() - 6, 0.5);
        }
        if (c.side == Case::leading) {
            EXPECT_NEAR(bubble.left(), anchor.left(), 0.5);
        } else if (c.side == Case::trailing) {
            EXPECT_NEAR(bubble.right(), anchor.right(), 0.5);
        } else if (c.side == Case::centred) {
            EXPECT_NEAR(bubble.center().x(), anchor.center().x(), 0.5);
        }
        // Whatever the side, the bubble stays within the width that show() gives by default. The
        // long bottom right text tests this hardest, as it must wrap to fit.
        EXPECT_GE(bubble.left(), 0);
        EXPECT_LE(bubble.right(), 600);
        harness.grabTo(QStringLiteral("hint-edge-") + QString::fromLatin1(c.control));
        // Leave the control: the next one shows at once (a visible hint was just left).
        harness.moveMouseToWindow({300, 120});
        EXPECT_TRUE(harness.settle());
    }
}

TEST(ConsoleVisibilityTest, FollowsHideAndShowOfARealWindow) {
    QWindow window;
    window.resize(200, 100);
    WindowConsoleVisibility visibility(&window);
    EXPECT_TRUE(visibility.consoleHidden());  // made, not shown
    window.show();
    ViewHarness harness;  // only for its event loop helpers
    // show() only asks for the window; exposure comes later through the event loop, so the test
    // has to wait for it. After hide() there is no wait, so the answer must change at once.
    ASSERT_TRUE(harness.waitFor([&] { return window.isExposed(); }));
    EXPECT_FALSE(visibility.consoleHidden());
    window.hide();
    EXPECT_TRUE(visibility.consoleHidden());
    // With no window to watch, the console counts as visible.
    WindowConsoleVisibility none;
    EXPECT_FALSE(none.consoleHidden());
}

}  // namespace
}  // namespace qv::ui
