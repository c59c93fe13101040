// Text inputs editable only while they have the focus: how they turn editable (where the press
// or the keys put the insertion point and selection) and back, and that a clipboard owner that
// never answers does not hold the main thread through the inputs nobody edits.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/ui/harness/ViewHarness.h"
#include "tests/support/SilentClipboardOwner.h"

namespace qv::ui {
namespace {

const char* kTwoInputs = R"(
    import QtQuick
    import Quorvelle.Ui
    Rectangle {
        color: ProTheme.bg
        TextInput {
            id: first
            objectName: "first"
            x: 10; y: 10; width: 220; height: 24
            text: "0123456789"
            font.pixelSize: 16
            color: ProTheme.textPrimary
            activeFocusOnTab: true
            EditableWhileFocused { target: first }
        }
        TextInput {
            id: second
            objectName: "second"
            x: 10; y: 44; width: 220; height: 24
            text: "abc"
            font.pixelSize: 16
            color: ProTheme.textPrimary
            activeFocusOnTab: true
            EditableWhileFocused { target: second }
        }
    })";

class TwoInputs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.showSource(kTwoInputs, QSize(240, 80)))
            << harness.error().toStdString();
        first = harness.find(QStringLiteral("first"));
        second = harness.find(QStringLiteral("second"));
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(harness.activate());
    }
    void TearDown() override {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warningsText().toStdString();
    }

    static bool readOnly(QQuickItem* input) { return input->property("readOnly").toBool(); }
    static int intOf(QQuickItem* input, const char* name) { return input->property(name).toInt(); }
    static QString text(QQuickItem* input) { return input->property("text").toString(); }

    ViewHarness harness;
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
};

TEST_F(TwoInputs, OnlyTheFocusedInputIsEditableAndKeepsWhereThePressPutTheInsertionPoint) {
    EXPECT_TRUE(readOnly(first));
    EXPECT_TRUE(readOnly(second));

    // A press near the start: the insertion point stays there, not at the end where an input
    // turning editable puts it.
    harness.click(first, QPointF(1, 12));
    ASSERT_TRUE(harness.waitFor([&] { return first->hasActiveFocus(); }));
    EXPECT_FALSE(readOnly(first));
    EXPECT_TRUE(readOnly(second));
    EXPECT_EQ(intOf(first, "cursorPosition"), 0);
    EXPECT_TRUE(harness.key(Qt::Key_9));
    EXPECT_EQ(text(first), QStringLiteral("90123456789"));

    // Tab takes the focus on: the first is read-only again, the second editable.
    EXPECT_TRUE(harness.key(Qt::Key_Tab));
    ASSERT_TRUE(harness.waitFor([&] { return second->hasActiveFocus(); }));
    EXPECT_TRUE(readOnly(first));
    EXPECT_FALSE(readOnly(second));
    EXPECT_TRUE(harness.key(Qt::Key_X));
    EXPECT_EQ(text(second), QStringLiteral("abcx"));
}

TEST_F(TwoInputs, ASelectionMadeBeforeTheFocusCameIsKeptWithItsInsertionPoint) {
    struct Case {
        const char* what;
        int from;  // the anchor
        int to;    // the insertion point
    };
    const Case cases[] = {
        {"insertion point at the end", 2, 5},
        {"insertion point at the start", 5, 2},
        {"no selection", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        second->forceActiveFocus();
        ASSERT_TRUE(harness.waitFor([&] { return readOnly(first); }));
        QMetaObject::invokeMethod(first, "select", Q_ARG(int, c.from), Q_ARG(int, c.to));
        first->forceActiveFocus();
        ASSERT_TRUE(harness.waitFor([&] { return !readOnly(first); }));
        EXPECT_EQ(intOf(first, "selectionStart"), std::min(c.from, c.to));
        EXPECT_EQ(intOf(first, "selectionEnd"), std::max(c.from, c.to));
        EXPECT_EQ(intOf(first, "cursorPosition"), c.to);
    }
}

// The focus leaves and comes back (another window came to the front, for example): the insertion
// point is where the user left it, though the input turned read-only between.
TEST_F(TwoInputs, TheInsertionPointOutlivesALossOfFocus) {
    for (int at : {3, 0}) {
        SCOPED_TRACE(at);
        first->forceActiveFocus();
        ASSERT_TRUE(harness.waitFor([&] { return !readOnly(first); }));
        first->setProperty("cursorPosition", at);
        second->forceActiveFocus();
        ASSERT_TRUE(harness.waitFor([&] { return readOnly(first); }));
        EXPECT_EQ(intOf(first, "cursorPosition"), at);
        first->forceActiveFocus();
        ASSERT_TRUE(harness.waitFor([&] { return !readOnly(first); }));
        EXPECT_EQ(intOf(first, "cursorPosition"), at);
    }
}

// The console's entry fields as the console holds them, none with the focus.
const char* kUnfocusedFields = R"(
    import QtQuick
    import Quorvelle.Ui
    Rectangle {
        color: ProTheme.bg
        Column {
            TimecodeField { width: 200; height: 26; value: "01:00:00:00" }
            OffsetField { value: "0"; caption: "Preview"; unit: "ms" }
        }
    })";

TEST(EditableWhileFocused, AClipboardOwnerThatNeverAnswersDoesNotHoldTheFieldsNobodyEdits) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The change's delivery is timed from a receiver connected before the fields' to one
    // connected after them: what lies between is the fields' own handling.
    QElapsedTimer sinceChange;
    int before = 0;
    int after = 0;
    qint64 fieldsMs = -1;
    auto early = QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
        ++before;
        sinceChange.start();
    });
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(kUnfocusedFields, QSize(240, 120)))
        << harness.error().toStdString();
    auto late = QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
        ++after;
        fieldsMs = sinceChange.elapsed();
    });

    test::SilentClipboardOwner owner;
    ASSERT_TRUE(owner.take()) << "no CLIPBOARD owner on the display";
    // Qt's X clipboard waits 5 s for an answer: 20 s leaves room for several fields asking.
    EXPECT_TRUE(harness.waitFor([&] { return after > 0; }, 20000));
    EXPECT_EQ(before, after);
    EXPECT_GE(fieldsMs, 0);
    EXPECT_LT(fieldsMs, 500) << "the fields held the main thread on the clipboard's owner";
    QObject::disconnect(early);
    QObject::disconnect(late);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warningsText().toStdString();
}

}  // namespace
}  // namespace qv::ui
