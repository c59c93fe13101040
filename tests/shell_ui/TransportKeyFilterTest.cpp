// The transport keys and the text-field click rule, driven by real key and mouse events on a
// window of the X display: a text field at the top left and room around it.

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include "app/shell/TransportKeyFilter.h"
#include "app/ui/harness/ViewHarness.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;

// Sends real key and mouse events to a small QML scene while a TransportKeyFilter is installed,
// and checks where each one ends up. A key taken for the transport shows as a call recorded by the
// router; a key left alone shows in the root item's keysSeen or in a changed property of the
// focused control. The fixture loads the scene before it gives the filter the window, and the
// router and reels come only with withRouter(), so a test that skips it runs with nothing to play.
const QByteArray kScene = R"(
import QtQuick
import QtQuick.Controls.Basic
Item {
    id: root
    // The transport's keys that reached the window (modifier keys do too, and are not counted).
    property int keysSeen: 0
    focus: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Left || event.key === Qt.Key_Right)
            root.keysSeen++
    }
    TextInput {
        objectName: "field"
        x: 20; y: 20; width: 200; height: 30
        font.pixelSize: 16
    }
    Rectangle { objectName: "elsewhere"; x: 300; y: 200; width: 100; height: 100; color: "grey" }
    // Controls reached with Tab, as the console's: a switch and a button (Space presses them), a
    // slider row (an item of its own that a screen reader meets as a slider) and a list, which
    // the arrows move.
    Switch { objectName: "switch"; x: 20; y: 140; focusPolicy: Qt.TabFocus }
    Button {
        objectName: "button"
        x: 20; y: 190
        focusPolicy: Qt.TabFocus
        property int presses: 0
        onClicked: presses++
    }
    Item {
        objectName: "slider"
        x: 20; y: 240; width: 100; height: 20
        property int value: 0
        activeFocusOnTab: true
        Accessible.role: Accessible.Slider
        Keys.onRightPressed: value++
        Keys.onUpPressed: value++
        Keys.onLeftPressed: value--
        Keys.onDownPressed: value--
    }
    ListView {
        objectName: "list"
        x: 20; y: 290; width: 100; height: 20
        orientation: ListView.Horizontal
        model: 5
        delegate: Item { width: 20; height: 20 }
    }
    Menu {
        objectName: "menu"
        x: 20; y: 80
        MenuItem { text: "First" }
        MenuItem { text: "Second" }
    }
}
)";

class TransportKeyFilterTest : public test::ModelFixture {
protected:
    void SetUp() override {
        build();
        ASSERT_TRUE(harness.showSource(kScene, QSize(500, 400))) << harness.error().toStdString();
        filter = std::make_unique<TransportKeyFilter>(*model, clock);
        filter->setConsoleWindow(harness.window());
        filter->install();
        // The root starts with the focus, so a key the filter lets through is counted in keysSeen
        // and is not used up by a control.
        harness.root()->forceActiveFocus();
    }
    // Destroys the filter while the model and the window it was given still exist.
    void TearDown() override { filter.reset(); }

    // Gives the model the recording router and reels with ids of their own. Following is switched
    // on last, so a test that later finds it off knows that a key did it.
    void withRouter(int reels = 1) {
        model->setReelRouter(router);
        std::vector<Reel> list(reels);
        for (auto& reel : list) reel.id = Uuid::random();
        model->setReels(list);
        model->setFollowProTools(true);
    }
    void rate(float framesPerSecond) {
        VideoInfo format;
        format.width = 1920;
        format.height = 1080;
        format.frameRate = framesPerSecond;
        model->setSessionFormat(format);
    }
    int keysSeen() const { return harness.root()->property("keysSeen").toInt(); }
    QQuickItem* field() const { return harness.find(QStringLiteral("field")); }
    // The seconds of the one "pause <s> external" call recorded.
    double pausedAt() {
        // Exactly one call must be on record, so a test that presses several keys has to call
        // clearCalls() between them.
        const Lines calls = router->calls();
        EXPECT_EQ(calls.size(), 1u);
        // EXPECT_EQ does not end the function, so this keeps calls[0] from being read on an empty
        // list. No case expects a negative time, so -1 fails the caller's comparison too.
        if (calls.size() != 1) return -1;
        const std::string& call = calls[0];
        EXPECT_TRUE(call.starts_with("pause ") && call.ends_with(" external")) << call;
        // Skips the six characters of "pause "; stod then stops at the space after the number, so
        // "pause 1.04 external" gives 1.04.
        return std::stod(call.substr(6));
    }

    ui::ViewHarness harness;
    // Shared with the model, so the test can still set the position and read the calls after
    // handing it over.
    std::shared_ptr<test::RecordingReelRouter> router =
        std::make_shared<test::RecordingReelRouter>();
    std::unique_ptr<TransportKeyFilter> filter;
};

TEST_F(TransportKeyFilterTest, SpaceTogglesPlayAndTakesThePictureOffProTools) {
    withRouter();
    ASSERT_TRUE(harness.key(Qt::Key_Space));
    EXPECT_EQ(router->calls(), Lines{"togglePlayPause"});
    EXPECT_FALSE(model->followProTools());
    // Swallowed: the window never saw it.
    EXPECT_EQ(keysSeen(), 0);
}

// Without withRouter() there are no reels: each of the three keys adds one to keysSeen.
TEST_F(TransportKeyFilterTest, BeforeAnyReelTheKeysReachTheWindow) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right})
        ASSERT_TRUE(harness.key(key));
    EXPECT_EQ(keysSeen(), 3);
    EXPECT_TRUE(router->calls().empty());
}

TEST_F(TransportKeyFilterTest, ArrowsStepOneFrameAsAPausedLocate) {
    struct Case {
        const char* what;
        std::optional<float> rate;  // the session format's, none without a format
        double position;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // A step is one frame, 1 / rate seconds, from the router's position. With no format it is 1 /
    // 25 = 0.04, so 1.0 becomes 1.04, while 0.02 - 0.04 would be -0.02 and stops at 0. At 23.976
    // fps the step is about 0.0417. The modifiers do not change its length: 2.0 becomes 1.96 or
    // 2.04.
    const Case cases[] = {
        {"no format: 25 fps, never below 0", std::nullopt, 0.02, Qt::Key_Left, Qt::NoModifier, 0.0},
        {"no format, forward", std::nullopt, 1.0, Qt::Key_Right, Qt::NoModifier, 1.04},
        {"23.976 fps", 23.976f, 10.0, Qt::Key_Right, Qt::NoModifier, 10.0 + 1.0 / 23.976},
        {"with shift", 25.0f, 2.0, Qt::Key_Left, Qt::ShiftModifier, 1.96},
        {"with alt", 25.0f, 2.0, Qt::Key_Right, Qt::AltModifier, 2.04},
        {"with control", 25.0f, 2.0, Qt::Key_Right, Qt::ControlModifier, 2.04},
    };
    withRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The format is set or removed for each case, so none depends on what the one before left
        // in the model.
        if (c.rate)
            rate(*c.rate);
        else
            model->setSessionFormat(std::nullopt);
        router->position = c.position;
        // pausedAt() accepts a single call, and the previous case's key turned following off, so
        // both are put back before the next key.
        router->clearCalls();
        model->setFollowProTools(true);
        ASSERT_TRUE(harness.key(c.key, c.modifiers));
        EXPECT_NEAR(pausedAt(), c.expected, 1e-6);
        EXPECT_FALSE(model->followProTools());
    }
    EXPECT_EQ(keysSeen(), 0);
}

TEST_F(TransportKeyFilterTest, ArrowsPassWithRateZeroOrWithoutReels) {
    withRouter();
    // A rate of 0 is not handled like a missing format: the key passes to the window and no 25 fps
    // step is made.
    rate(0);
    ASSERT_TRUE(harness.key(Qt::Key_Right));
    // With the format gone the 25 fps step would apply again, so the empty reel list alone is what
    // lets the second arrow through.
    model->setSessionFormat(std::nullopt);
    model->setReels({});
    ASSERT_TRUE(harness.key(Qt::Key_Left));
    EXPECT_EQ(keysSeen(), 2);
    EXPECT_TRUE(router->calls().empty());
    EXPECT_TRUE(model->followProTools());
}

TEST_F(TransportKeyFilterTest, AnOpenMenuKeepsItsKeys) {
    withRouter();
    // A QML Menu is a popup and not a QQuickItem, so it is looked up as a plain QObject.
    QObject* menu = harness.root()->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "open");
    // Waits until the menu has fully opened, so that the keys go to it and not to the scene
    // behind.
    ASSERT_TRUE(harness.waitFor([&] { return menu->property("opened").toBool(); }));
    // Down highlights the first item, which space then chooses.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Space})
        ASSERT_TRUE(harness.key(key));
    EXPECT_TRUE(router->calls().empty()) << "the menu's keys never reach the transport";
    ASSERT_TRUE(harness.waitFor([&] { return !menu->property("visible").toBool(); }))
        << "space chose an item and closed the menu";

    // Puts the focus back on the root, so the next space meets neither the menu nor a control.
    harness.root()->forceActiveFocus();
    ASSERT_TRUE(harness.key(Qt::Key_Space));
    EXPECT_EQ(router->calls(), Lines{"togglePlayPause"});
}

TEST_F(TransportKeyFilterTest, AFocusedControlKeepsTheKeysItUses) {
    struct Case {
        const char* control;
        Qt::Key key;
        const char* property;
        int after;
    };
    // In order: each case starts where the one before left its control.
    const Case cases[] = {
        {"switch", Qt::Key_Space, "checked", 1},  {"switch", Qt::Key_Space, "checked", 0},
        {"button", Qt::Key_Space, "presses", 1},  {"slider", Qt::Key_Right, "value", 1},
        {"slider", Qt::Key_Up, "value", 2},       {"slider", Qt::Key_Left, "value", 1},
        {"list", Qt::Key_Right, "currentIndex", 1}, {"list", Qt::Key_Left, "currentIndex", 0},
    };
    withRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + QKeySequence(c.key).toString().toStdString());
        QQuickItem* control = harness.find(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        // Focus is given with the Tab reason, the way these controls are reached from the
        // keyboard.
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(harness.key(c.key));
        // toInt() reads the switch's checked state as 1 or 0, so one column serves all the
        // controls. The slider, for example, goes 0, 1, 2 and back to 1.
        EXPECT_EQ(control->property(c.property).toInt(), c.after);
    }
    EXPECT_TRUE(router->calls().empty()) << "the picture moved";
    EXPECT_TRUE(model->followProTools());
}

TEST_F(TransportKeyFilterTest, KeysAFocusedControlDoesNotUseAreTheTransports) {
    withRouter();
    QQuickItem* toggle = harness.find(QStringLiteral("switch"));
    QQuickItem* slider = harness.find(QStringLiteral("slider"));
    ASSERT_TRUE(toggle && slider);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    // The switch uses space but not the arrows, so this one steps the picture: one frame at the
    // default 25 fps from 0 is 0.04.
    ASSERT_TRUE(harness.key(Qt::Key_Right));
    EXPECT_NEAR(pausedAt(), 0.04, 1e-6);
    router->clearCalls();
    slider->forceActiveFocus(Qt::TabFocusReason);
    // The slider is the opposite case: it uses the arrows but not space, and its value stays 0.
    ASSERT_TRUE(harness.key(Qt::Key_Space));
    EXPECT_EQ(router->calls(), Lines{"togglePlayPause"});
    EXPECT_EQ(slider->property("value").toInt(), 0);

    // A click beside the focused control (on the picture, a label) takes the focus from it: its
    // keys are the transport's again.
    router->clearCalls();
    toggle->forceActiveFocus(Qt::TabFocusReason);
    // The rectangle takes no focus by itself, so the switch loses it only because the click landed
    // outside.
    harness.click(harness.find(QStringLiteral("elsewhere")));
    EXPECT_FALSE(toggle->hasActiveFocus());
    ASSERT_TRUE(harness.key(Qt::Key_Space));
    EXPECT_EQ(router->calls(), Lines{"togglePlayPause"});
    // Still unchecked, so the space went to the transport alone and did not also press the switch.
    EXPECT_FALSE(toggle->property("checked").toBool());
    // A click on the focused control leaves it the focus.
    slider->forceActiveFocus(Qt::TabFocusReason);
    harness.click(slider);
    EXPECT_TRUE(slider->hasActiveFocus());
}

TEST_F(TransportKeyFilterTest, TypingIsNeverTakenAndAClickOutsideEndsTheEditing) {
    withRouter();
    harness.click(field());
    ASSERT_TRUE(harness.waitFor([&] { return field()->hasActiveFocus(); }));
    ASSERT_TRUE(harness.key(Qt::Key_Space));
    // The cursor is already behind the typed space, so this arrow has nowhere to go in the text;
    // even then it must not step the picture.
    ASSERT_TRUE(harness.key(Qt::Key_Right));
    EXPECT_EQ(field()->property("text").toString(), QStringLiteral(" "));
    EXPECT_TRUE(router->calls().empty());

    // A click inside the field leaves the editing alone.
    harness.click(field(), QPointF(150, 15));
    // The point (150, 15) lies right of the single typed space but within the 200 by 30 field: the
    // field's bounds count, not its text.
    EXPECT_TRUE(field()->hasActiveFocus());
    // A click elsewhere ends it, and reaches what was clicked; space is the transport's again.
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, QPoint(350, 250));
    // The point (350, 250) is the middle of the grey rectangle. The right button ends the editing
    // just as the left one does below.
    EXPECT_FALSE(field()->hasActiveFocus());
    ASSERT_TRUE(harness.key(Qt::Key_Space));
    EXPECT_EQ(router->calls(), Lines{"togglePlayPause"});

    // A left click ends it too.
    harness.click(field());
    ASSERT_TRUE(harness.waitFor([&] { return field()->hasActiveFocus(); }));
    harness.click(harness.find(QStringLiteral("elsewhere")));
    EXPECT_FALSE(field()->hasActiveFocus());
}

}  // namespace
}  // namespace qv
