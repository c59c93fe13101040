// The keyboard in the module's windows: Return and Enter press the focused button as Space does
// (before a window's Return shortcut, which keeps the keys everywhere else), a scrolled view
// follows the focus into view, and a reader's keys scroll a focused list.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/FocusInView.h"
#include "app/ui/kit/KeyScroll.h"
#include "app/ui/kit/StyledText.h"

namespace qv::ui {
namespace {

TEST(ReturnPressesButtons, TheFocusedButtonTakesReturnAndEnterBeforeTheDefaultShortcut) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import QtQuick.Controls.Basic
        import Quorvelle.Ui
        Item {
            property int presses: 0
            property int defaults: 0
            property int toggles: 0
            Shortcut { sequences: ["Return", "Enter"]; onActivated: defaults++ }
            Column {
                AbstractButton {
                    objectName: "button"; width: 80; height: 20; focusPolicy: Qt.TabFocus
                    onClicked: presses++
                }
                AbstractButton {
                    objectName: "disabled"; width: 80; height: 20; enabled: false
                    onClicked: presses++
                }
                BrandSwitch { objectName: "switch"; onToggleRequested: toggles++ }
                TextInput { objectName: "field"; width: 80; height: 20 }
                Item { objectName: "plain"; width: 80; height: 20 }
            }
        })",
                                   QSize(200, 140)))
        << harness.error().toStdString();
    QQuickItem* root = harness.root();
    auto count = [root](const char* name) { return root->property(name).toInt(); };
    struct Case {
        const char* focus;
        Qt::Key key;
        int presses, defaults, toggles;
    };
    const Case cases[] = {
        {"button", Qt::Key_Return, 1, 0, 0},
        {"button", Qt::Key_Enter, 2, 0, 0},
        {"switch", Qt::Key_Return, 2, 0, 1},
        // Elsewhere the window's shortcut keeps the keys.
        {"field", Qt::Key_Return, 2, 1, 1},
        {"plain", Qt::Key_Enter, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + (c.key == Qt::Key_Return ? " Return" : " Enter"));
        QQuickItem* item = harness.find(QString::fromUtf8(c.focus));
        ASSERT_NE(item, nullptr);
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(harness.key(c.key));
        EXPECT_EQ(count("presses"), c.presses);
        EXPECT_EQ(count("defaults"), c.defaults);
        EXPECT_EQ(count("toggles"), c.toggles);
    }
    // A modifier leaves Return to whoever has it.
    harness.find(QStringLiteral("button"))->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(harness.key(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(count("presses"), 2);
}

// Ten buttons of 40 in a view 100 high that follows the focus.
constexpr const char* kTenButtons = R"(
        import QtQuick
        import QtQuick.Controls.Basic
        import Quorvelle.Ui
        Flickable {
            objectName: "flickable"
            id: flick
            contentHeight: column.height
            clip: true
            FocusInView { flickable: flick }
            Column {
                id: column
                Repeater {
                    model: 10
                    AbstractButton {
                        objectName: "button" + index
                        width: 100; height: 40; focusPolicy: Qt.TabFocus
                    }
                }
            }
        })";

TEST(FocusInView, ScrollsTheLeastToShowTheFocusedSpan) {
    struct Case {
        const char* what;
        qreal top, bottom, contentY, expected;
    };
    // A view 100 high over content 400 high.
    const Case cases[] = {
        {"already in view", 20, 60, 0, 0},
        {"below: its bottom at the view's bottom", 150, 190, 0, 90},
        {"above: its top at the view's top", 10, 40, 200, 10},
        {"taller than the view: its top", 150, 300, 0, 150},
        {"beyond the end: held at the end", 380, 420, 0, 300},
        {"before the start: held at the start", -6, 30, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusInView::scrolledTo(c.top, c.bottom, c.contentY, 100, 400), c.expected)
            << c.what;
    // Content shorter than the view never scrolls.
    EXPECT_EQ(FocusInView::scrolledTo(50, 90, 0, 100, 80), 0);
}

TEST(FocusInView, TabBringsTheNextControlIntoView) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(kTenButtons, QSize(120, 100)))
        << harness.error().toStdString();
    QQuickItem* flickable = harness.root();
    harness.find(QStringLiteral("button1"))->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(flickable->property("contentY").toReal(), 0);
    ASSERT_TRUE(harness.key(Qt::Key_Tab));  // to button2, 80 to 120: its bottom and margin show
    ASSERT_TRUE(harness.find(QStringLiteral("button2"))->hasActiveFocus());
    EXPECT_EQ(flickable->property("contentY").toReal(), 120 + FocusInView::kMargin - 100);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(harness.key(Qt::Key_Tab));
    ASSERT_TRUE(harness.find(QStringLiteral("button9"))->hasActiveFocus());
    EXPECT_EQ(flickable->property("contentY").toReal(), 300);  // the end
    ASSERT_TRUE(harness.key(Qt::Key_Tab));                     // round to the first
    ASSERT_TRUE(harness.find(QStringLiteral("button0"))->hasActiveFocus());
    EXPECT_EQ(flickable->property("contentY").toReal(), 0);
}

// A window that gets the keyboard back (the user returns to it) gives the focus back to the item
// that had it: the view stays where the user scrolled it (a click into the window would otherwise
// land on what the jump brought under the pointer).
TEST(FocusInView, TheWindowGettingTheKeyboardBackLeavesTheViewWhereItIs) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(kTenButtons, QSize(120, 100)))
        << harness.error().toStdString();
    QQuickItem* flickable = harness.root();
    QQuickItem* button = harness.find(QStringLiteral("button1"));
    button->forceActiveFocus(Qt::TabFocusReason);
    flickable->setProperty("contentY", 300);  // the wheel, with the focused button out of view
    for (const QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
        QFocusEvent event(type, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(harness.window(), &event);
    }
    EXPECT_TRUE(button->hasActiveFocus());
    EXPECT_EQ(flickable->property("contentY").toReal(), 300);
}

TEST(KeyScroll, TheReadersKeysMoveTheViewByALineAPageOrToAnEnd) {
    struct Case {
        const char* what;
        int key;
        qreal contentY;
        std::optional<qreal> expected;
    };
    // A view 300 high over content 1000 high: a line is 40, a page 260, the end 700.
    const Case cases[] = {
        {"down a line", Qt::Key_Down, 0, 40},
        {"up a line", Qt::Key_Up, 100, 60},
        {"up at the top stays", Qt::Key_Up, 0, 0},
        {"a page down keeps a line of the last", Qt::Key_PageDown, 0, 260},
        {"a page up", Qt::Key_PageUp, 600, 340},
        {"a page down near the end stops there", Qt::Key_PageDown, 600, 700},
        {"home", Qt::Key_Home, 450, 0},
        {"end", Qt::Key_End, 0, 700},
        {"another key scrolls nothing", Qt::Key_Space, 100, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyScroll::scrolledTo(c.key, c.contentY, 300, 1000), c.expected) << c.what;
    // Content shorter than the view stays at the top.
    EXPECT_EQ(KeyScroll::scrolledTo(Qt::Key_End, 0, 300, 200), 0);
    EXPECT_EQ(KeyScroll::scrolledTo(Qt::Key_Down, 0, 300, 200), 0);
}

TEST(StyledTextPlain, ReadsTheWordsWithoutTheSymbols) {
    const std::vector<StyledRun> runs{
        StyledRun::words(QStringLiteral("Open Settings "), Qt::white),
        StyledRun::symbol(QStringLiteral("gearshape"), Qt::gray),
        StyledRun::words(QStringLiteral(" and turn on \"Launch\".\nThen "), Qt::white,
                         StyledRun::Weight::semibold),
        StyledRun::words(QStringLiteral("A & B"), Qt::red),
    };
    EXPECT_EQ(StyledText::plain(runs),
              QStringLiteral("Open Settings and turn on \"Launch\".\nThen A & B"));
}

}  // namespace
}  // namespace qv::ui
