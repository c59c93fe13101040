// What a screen reader reads of the kit's items beyond Qt's own accessible objects: a control
// that cannot be used is not sensitive, also through a parent, and tells when that changes; an
// item under a fully transparent parent is not showing; a popup (a sheet's dialog) is named by its
// spoken name and tells a new one; a menu bar's item is a menu item.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>

#include "app/ui/harness/ViewHarness.h"
#include "tests/ui/AccessibleEventLog.h"

namespace qv::ui {
namespace {

constexpr const char* kScene = R"(
    import QtQuick
    import QtQuick.Controls.Basic
    import Quorvelle.Ui
    Item {
        id: root
        property bool groupEnabled: false
        property real flashOpacity: 0
        property string sheetTitle: "Video output offset"
        Column {
            Button { objectName: "dimmed"; text: "Learn"; enabled: false }
            Button { objectName: "usable"; text: "Load video(s)…" }
            Item {
                enabled: root.groupEnabled
                Button { objectName: "inDimmedGroup"; text: "Clear Waveform" }
            }
            Item {
                width: 200; height: 30
                opacity: root.flashOpacity
                ProText { objectName: "flash"; text: "Plug-in connected" }
            }
            MenuBar {
                Menu { title: "&Help"; MenuItem { text: "Debug" } }
            }
        }
        Popup {
            objectName: "sheet"
            readonly property string spokenName: root.sheetTitle
            visible: true
            width: 100; height: 40
            contentItem: ProText { text: "Enter numbers between -50 and 500." }
        }
    })";

QAccessibleInterface* accessibleOf(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

TEST(QuickAccessibilityView, TheTreeSaysWhatTheScreenShows) {
    // Accessibility on from the start, as with a screen reader running.
    test::AccessibleEventLog events;
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(kScene, QSize(300, 260))) << harness.error().toStdString();

    // Dimmed controls, by their own flag or their group's, are not sensitive; the others are.
    const struct {
        const char* name;
        bool disabled;
    } controls[] = {{"dimmed", true}, {"usable", false}, {"inDimmedGroup", true}};
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        QAccessibleInterface* accessible = accessibleOf(harness.find(control.name));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(bool(accessible->state().disabled), control.disabled);
    }
    // A group that becomes usable says so for what it holds.
    QQuickItem* grouped = harness.find(QStringLiteral("inDimmedGroup"));
    events.clear();
    harness.root()->setProperty("groupEnabled", true);
    EXPECT_FALSE(accessibleOf(grouped)->state().disabled);
    EXPECT_EQ(events.count(grouped, QAccessible::StateChanged), 1u);

    // A text under a fully transparent parent is not shown; once the parent shows, it is.
    QQuickItem* flash = harness.find(QStringLiteral("flash"));
    EXPECT_TRUE(accessibleOf(flash)->state().invisible);
    harness.root()->setProperty("flashOpacity", 0.4);
    EXPECT_FALSE(accessibleOf(flash)->state().invisible);

    // The sheet is a dialog named by its spoken name, and a new name is told.
    QQuickItem* sheet = nullptr;
    for (QQuickItem* item : harness.window()->contentItem()->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickPopupItem")) sheet = item;
    }
    QAccessibleInterface* dialog = accessibleOf(sheet);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Video output offset"));
    // (its accessible object watches the popup from the event loop's next turn)
    QCoreApplication::processEvents();
    events.clear();
    harness.root()->setProperty("sheetTitle", QStringLiteral("Start timecode"));
    EXPECT_EQ(events.count(sheet, QAccessible::NameChanged), 1u);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Start timecode"));

    // The menu bar's title is a menu item of the bar.
    QQuickItem* title = nullptr;
    for (QQuickItem* item : harness.root()->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickMenuBarItem")) title = item;
    }
    ASSERT_NE(accessibleOf(title), nullptr);
    EXPECT_EQ(accessibleOf(title)->role(), QAccessible::MenuItem);
}

}  // namespace
}  // namespace qv::ui
