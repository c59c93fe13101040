// The console, its sheets, the settings and the Getting Started windows from the keyboard and
// through the accessibility tree, as the application assembles them: every control that assistive
// technology sees has a role and a name, and Tab reaches the console's controls in reading order.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ui/console/ProConsoleController.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "tests/shell_ui/ConsoleWindowFixture.h"

namespace qv {
namespace {

// The roles of what a user operates.
bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Slider:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Link:
        case QAccessible::MenuItem:
        case QAccessible::Pane:  // a list read with the keys (Getting Started's steps)
            return true;
        default:
            return false;
    }
}

struct Control {
    QAccessible::Role role;
    std::string name;
    std::string objectName;
};

// Whether a read-only text input turns editable when it takes the focus.
bool editableWithTheFocus(const QQuickItem* input) {
    for (const QObject* child : input->children())
        if (child->inherits("qv::ui::EditableWhileFocused")) return true;
    return false;
}

// What a user operates: buttons, text fields that take typing, and anything Tab stops on.
bool operable(QQuickItem* item) {
    if (item->inherits("QQuickAbstractButton")) return true;
    if (item->inherits("QQuickTextInput"))
        return !item->property("readOnly").toBool() || editableWithTheFocus(item);
    return item->activeFocusOnTab();
}

// The visible, enabled controls under `item`, depth first (reading order), as assistive
// technology sees them: the role and name of each one's accessible interface.
void collect(QQuickItem* item, std::vector<Control>& out) {
    if (!item->isVisible() || !item->isEnabled()) return;
    if (operable(item)) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        out.push_back({node ? node->role() : QAccessible::NoRole,
                       node ? node->text(QAccessible::Name).toStdString() : std::string(),
                       item->objectName().toStdString()});
    }
    for (QQuickItem* child : item->childItems()) collect(child, out);
}

// The items of the controls that collect() finds, in the same order.
void collectItems(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (!item->isVisible() || !item->isEnabled()) return;
    if (operable(item)) out.push_back(item);
    for (QQuickItem* child : item->childItems()) collectItems(child, out);
}

// What a screen reader would say about the unnamed ones.
std::string describe(const std::vector<Control>& controls) {
    std::string text;
    for (const Control& c : controls)
        text += "  role " + std::to_string(int(c.role)) + " '" + c.objectName + "' '" + c.name +
                "'\n";
    return text;
}

class ConsoleKeyboardTest : public test::ConsoleWindowFixture {
protected:
    void SetUp() override {
        QAccessible::setActive(true);
        ConsoleWindowFixture::SetUp();
    }
    static std::vector<Control> controlsOf(QQuickWindow* window) {
        std::vector<Control> controls;
        collect(window->contentItem(), controls);
        return controls;
    }
};

TEST_F(ConsoleKeyboardTest, EveryControlHasARoleAndAName) {
    // Both bands open (as they start), so their settings are on screen too.
    ASSERT_EQ(model->expandedWaveforms().size(), 2u);
    model->setSettingsVisible(true);
    windows->settingsWindow()->show();
    model->setHelpVisible(true);
    windows->helpWindow()->show();
    for (QQuickWindow* window :
         {console(), windows->settingsWindow(), windows->helpWindow()}) {
        SCOPED_TRACE(window->title().toStdString());
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        QTest::qWait(50);
        const std::vector<Control> controls = controlsOf(window);
        EXPECT_GT(controls.size(), 2u);
        std::vector<Control> unnamed;
        for (const Control& c : controls)
            if (c.name.empty() || !isControl(c.role)) unnamed.push_back(c);
        EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " of " << controls.size()
                                     << " controls have no name or role:\n"
                                     << describe(unnamed);
    }
}

// A sheet over the console: its close icon, field and footer buttons.
TEST_F(ConsoleKeyboardTest, ASheetsControlsHaveRolesAndNames) {
    auto* sheets = windows->consoleController()->sheets();
    sheets->present(std::make_unique<ui::TimecodeEntryPresenter>(
        QStringLiteral("01:00:00:00"), 25, [sheets](std::optional<QString>) {
            sheets->dismiss();
        }));
    QQuickItem* loader = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        loader = find(console(), "sheetLoader");
        const auto* sheet = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        return sheet && sheet->height() > 0;
    }));
    std::vector<Control> controls;
    collect(loader, controls);
    EXPECT_GE(controls.size(), 4u) << describe(controls);
    for (const Control& c : controls) {
        EXPECT_FALSE(c.name.empty()) << describe({c});
        EXPECT_TRUE(isControl(c.role)) << describe({c});
    }
}

TEST_F(ConsoleKeyboardTest, TabReachesTheConsolesControlsInReadingOrder) {
    ASSERT_TRUE(activate(console()));
    QTest::qWait(50);
    std::vector<QQuickItem*> expected;
    // The console's view; its menu bar opens from the pointer, as menu bars do.
    collectItems(consoleView(), expected);
    std::vector<QQuickItem*> stops;
    for (size_t i = 0; i < expected.size() + 5; ++i) {
        key(console(), Qt::Key_Tab);
        QQuickItem* focused = console()->activeFocusItem();
        if (!focused || (!stops.empty() && focused == stops.front())) break;
        stops.push_back(focused);
    }
    const auto names = [](const std::vector<QQuickItem*>& items) {
        std::string text;
        for (const QQuickItem* item : items) text += item->objectName().toStdString() + " ";
        return text;
    };
    // Every enabled control, once each, in the order of the view (header, then the control
    // pane from top to bottom).
    EXPECT_EQ(names(stops), names(expected));
    for (const char* name : {"helpButton", "settingsButton", "loadVideoButton",
                             "bandVisibilitySwitch", "bandNameField", "verticalPositionRow",
                             "presetSwatch0", "timecodeSwitch"})
        EXPECT_NE(names(stops).find(std::string(name) + " "), std::string::npos) << name;

    // Space presses a button reached with Tab; the arrow keys move a slider.
    const auto tabTo = [&](const char* name) {
        for (size_t i = 0; i < stops.size(); ++i) {
            QQuickItem* focused = console()->activeFocusItem();
            if (focused && focused->objectName() == QString::fromUtf8(name)) return focused;
            key(console(), Qt::Key_Tab);
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    const bool shown = model->waveformVisible();
    ASSERT_NE(tabTo("bandVisibilitySwitch"), nullptr);
    key(console(), Qt::Key_Space);
    EXPECT_NE(model->waveformVisible(), shown);
    QQuickItem* row = tabTo("heightRow");
    ASSERT_NE(row, nullptr);
    const auto* slider = row->property("presenter").value<QObject*>();
    ASSERT_NE(slider, nullptr);
    const double height = slider->property("value").toDouble();
    key(console(), Qt::Key_Right);
    EXPECT_GT(slider->property("value").toDouble(), height);
    key(console(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), height);
}

}  // namespace
}  // namespace qv
