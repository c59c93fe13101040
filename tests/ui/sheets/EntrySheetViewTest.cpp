// The timecode field and the two entry sheets on the display, driven with real key events:
// formatting while typing, pasting, Return and Escape, outside updates, focus, and pictures of
// both sheets in build/test-output.

#include <gtest/gtest.h>

#include <QtGui/private/qtx11extras_p.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "app/ui/sheets/VideoOutputOffsetEntryPresenter.h"
#include "tests/support/SilentClipboardOwner.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

// A field bound to the window's string, with a window-level Return shortcut that must never fire
// while the field has the focus.
const char* kFieldScene = R"(
    import QtQuick
    import Quorvelle.Ui
    Rectangle {
        id: window
        property string bound: ""
        property bool dropFrame: false
        property int submits: 0
        property int windowKeys: 0
        color: ProTheme.bg
        Shortcut { sequences: ["Return", "Enter", "Escape"]; onActivated: window.windowKeys++ }
        TimecodeField {
            objectName: "field"
            focus: true
            x: 20; y: 20; width: 200; height: 26
            value: window.bound
            dropFrame: window.dropFrame
            onValueEdited: (text) => window.bound = text
            onSubmitted: window.submits++
        }
    })";

class FieldScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.showSource(kFieldScene, QSize(240, 66))) << harness.error().toStdString();
        field = harness.find(QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
        // The focus within the window: the window itself may lose the display's keyboard to tests
        // running beside this one; each key press activates it again.
        ASSERT_TRUE(field->hasFocus());
        harness.window()->requestActivate();
        harness.waitFor([&] { return field->hasActiveFocus(); });
    }
    void TearDown() override { EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warningsText().toStdString(); }

    QString shown() const { return field->property("text").toString(); }
    int cursor() const { return field->property("cursorPosition").toInt(); }
    QString bound() const { return harness.root()->property("bound").toString(); }
    int rootInt(const char* name) const { return harness.root()->property(name).toInt(); }
    void paste(const QString& text) {
        // Qt asks the display for the clipboard with the time of the last event it read, and the
        // display ignores a request older than the current owner's: a program (a test beside
        // this one) that copied since then would keep the clipboard ("Cannot set X11 selection
        // owner"). Key presses sent to the window are not X events, so they renew nothing.
        if (QX11Info::isPlatformX11()) QX11Info::setAppTime(QX11Info::getTimestamp());
        QGuiApplication::clipboard()->setText(text);
        harness.waitFor([&] { return QGuiApplication::clipboard()->text() == text; });
        EXPECT_TRUE(harness.key(Qt::Key_V, Qt::ControlModifier));
    }

    ViewHarness harness;
    QQuickItem* field = nullptr;
};

TEST_F(FieldScene, TypedDigitsAreGroupedWithTheCursorAtTheEndAndTheBindingFollowing) {
    const std::pair<Qt::Key, const char*> steps[] = {
        {Qt::Key_1, "1"}, {Qt::Key_2, "12"}, {Qt::Key_3, "12:3"}, {Qt::Key_4, "12:34"},
        {Qt::Key_5, "12:34:5"}, {Qt::Key_Semicolon, "12:34:5"}, {Qt::Key_6, "12:34:56"},
        {Qt::Key_7, "12:34:56:7"}, {Qt::Key_8, "12:34:56:78"}, {Qt::Key_9, "12:34:56:78"},
    };
    for (const auto& [key, text] : steps) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(harness.key(key));
        EXPECT_EQ(shown(), QString::fromUtf8(text));
        EXPECT_EQ(cursor(), shown().size());
        EXPECT_EQ(bound(), shown());
    }
    harness.grabTo(QStringLiteral("timecode-field-typed"));
}

TEST_F(FieldScene, DropFrameRewritesTheSeparatorBeforeTheFrames) {
    harness.root()->setProperty("dropFrame", true);
    for (Qt::Key key : {Qt::Key_0, Qt::Key_1, Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_0,
                        Qt::Key_0, Qt::Key_0})
        EXPECT_TRUE(harness.key(key));
    EXPECT_EQ(shown(), QStringLiteral("01:00:00;00"));
    EXPECT_EQ(bound(), QStringLiteral("01:00:00;00"));
}

TEST_F(FieldScene, PastedTextKeepsItsFirstEightDigitsRegrouped) {
    paste(QStringLiteral("ab12x345678901"));
    EXPECT_EQ(shown(), QStringLiteral("12:34:56:78"));
    EXPECT_EQ(bound(), QStringLiteral("12:34:56:78"));
    EXPECT_EQ(cursor(), shown().size());
}

// Another program took the clipboard after the window's last event (and never answers for it):
// the paste still takes the clipboard and pastes its own text.
TEST_F(FieldScene, APasteAfterAnotherProgramTookTheClipboardPastesItsText) {
    test::SilentClipboardOwner owner;
    ASSERT_TRUE(owner.take()) << "no CLIPBOARD owner on the display";
    // A display clock tick later than anything the window has read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    paste(QStringLiteral("01020304"));
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_EQ(shown(), QStringLiteral("01:02:03:04"));
}

TEST_F(FieldScene, APastedEmojiLeavesTheCursorBehindTheSameDigit) {
    harness.root()->setProperty("bound", QStringLiteral("12:34"));
    field->setProperty("cursorPosition", 4);  // between 3 and 4
    paste(QStringLiteral("\U0001F600"));
    EXPECT_EQ(shown(), QStringLiteral("12:34"));
    EXPECT_EQ(cursor(), 4);
    EXPECT_TRUE(harness.key(Qt::Key_9));
    EXPECT_EQ(shown(), QStringLiteral("12:39:4"));
    EXPECT_EQ(cursor(), 5);
}

TEST_F(FieldScene, ReturnSubmitsOnceAndInsertsNothing) {
    harness.root()->setProperty("bound", QStringLiteral("01:00:00:00"));
    EXPECT_TRUE(harness.key(Qt::Key_Return));
    EXPECT_EQ(rootInt("submits"), 1);
    EXPECT_TRUE(harness.key(Qt::Key_Enter));
    EXPECT_EQ(rootInt("submits"), 2);
    EXPECT_EQ(rootInt("windowKeys"), 0);
    EXPECT_EQ(shown(), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(bound(), QStringLiteral("01:00:00:00"));
    // Escape is the window's.
    EXPECT_TRUE(harness.key(Qt::Key_Escape));
    EXPECT_EQ(rootInt("windowKeys"), 1);
    EXPECT_EQ(rootInt("submits"), 2);
}

TEST_F(FieldScene, OutsideUpdatesReplaceTheTextOnlyWhenItDiffers) {
    harness.root()->setProperty("bound", QStringLiteral("12:34:56:78"));
    EXPECT_EQ(shown(), QStringLiteral("12:34:56:78"));
    field->setProperty("cursorPosition", 4);
    // The field's edit comes back from the window as an equal update (window.bound = text): the
    // cursor stays behind the same digit.
    EXPECT_TRUE(harness.key(Qt::Key_Backspace));
    EXPECT_EQ(shown(), QStringLiteral("12:45:67:8"));
    EXPECT_EQ(bound(), QStringLiteral("12:45:67:8"));
    EXPECT_EQ(cursor(), 2);
    harness.root()->setProperty("bound", QStringLiteral("01:00"));
    EXPECT_EQ(shown(), QStringLiteral("01:00"));
}

// A window that presents sheets, with a Return/Escape shortcut of its own.
const char* kEntryHostScene = R"(
    import QtQuick
    import QtQuick.Controls.Basic
    import Quorvelle.Ui
    Rectangle {
        id: window
        required property SheetPresentation presentation
        property int windowKeys: 0
        color: ProTheme.chrome
        Button { focus: true; x: 20; y: 20; width: 120; height: 30 }
        Shortcut { sequences: ["Return", "Escape"]; onActivated: window.windowKeys++ }
        SheetHost { presentation: window.presentation }
    })";

class HostedEntrySheet {
public:
    HostedEntrySheet() {
        shown_ = harness.showSource(kEntryHostScene, QSize(620, 320),
                                    {{QStringLiteral("presentation"),
                                      QVariant::fromValue(&presentation)}});
    }
    bool present(std::unique_ptr<SheetPresenter> presenter) {
        if (!shown_)
            return false;
        presentation.present(std::move(presenter));
        return harness.waitFor([&] { return sheet() && sheet()->height() > 0; }) &&
               harness.warnings().isEmpty();
    }
    QQuickItem* sheet() const {
        QQuickItem* loader = harness.find(QStringLiteral("sheetLoader"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    QQuickItem* find(const char* name) const { return harness.find(QString::fromUtf8(name)); }
    bool visible(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    void type(std::initializer_list<Qt::Key> keys) {
        for (Qt::Key key : keys)
            EXPECT_TRUE(harness.key(key));
    }
    int windowKeys() const { return harness.root()->property("windowKeys").toInt(); }

    SheetPresentation presentation;
    ViewHarness harness;

private:
    bool shown_ = false;
};

TEST(TimecodeEntryView, ReturnRefusesThenAcceptsAndEscapeCancels) {
    HostedEntrySheet host;
    std::vector<std::optional<QString>> answers;
    auto answer = [&](std::optional<QString> text) {
        answers.push_back(text);
        host.presentation.dismiss();
    };
    ASSERT_TRUE(host.present(
        std::make_unique<TimecodeEntryPresenter>(QStringLiteral("01:00:00:00"), 25, answer)))
        << host.harness.warningsText().toStdString();
    EXPECT_EQ(host.sheet()->width(), 390);
    host.harness.grabTo(QStringLiteral("sheet-timecode-entry"));

    QQuickItem* field = host.find("timecodeField");
    ASSERT_NE(field, nullptr);
    host.harness.click(field);
    ASSERT_TRUE(host.harness.waitFor([&] { return field->hasActiveFocus(); }));
    field->setProperty("cursorPosition", field->property("text").toString().size());
    // Two backspaces leave six digits: refused, the message shows, nothing is inserted.
    host.type({Qt::Key_Backspace, Qt::Key_Backspace});
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("01:00:00"));
    EXPECT_FALSE(host.visible("invalidMessage"));
    EXPECT_TRUE(host.harness.key(Qt::Key_Return));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(host.visible("invalidMessage"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("01:00:00"));
    EXPECT_EQ(host.windowKeys(), 0);
    host.harness.grabTo(QStringLiteral("sheet-timecode-entry-invalid"));
    // Corrected, the message stays; Return answers the text as shown.
    host.type({Qt::Key_2, Qt::Key_4});
    EXPECT_TRUE(host.visible("invalidMessage"));
    EXPECT_TRUE(host.harness.key(Qt::Key_Return));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QStringLiteral("01:00:00:24"));
    EXPECT_EQ(host.windowKeys(), 0);

    // Escape reaches the next sheet from its field and cancels it.
    ASSERT_TRUE(host.present(
        std::make_unique<TimecodeEntryPresenter>(QStringLiteral("01:00:00;00"), 30, answer)));
    field = host.find("timecodeField");
    host.harness.click(field);
    ASSERT_TRUE(host.harness.waitFor([&] { return field->hasActiveFocus(); }));
    EXPECT_TRUE(host.harness.key(Qt::Key_Escape));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(host.windowKeys(), 0);
    EXPECT_TRUE(host.harness.warnings().isEmpty()) << host.harness.warningsText().toStdString();
}

TEST(VideoOutputOffsetEntryView, PreviewFieldHasTheFocusAndReturnInTheCardFieldSubmits) {
    HostedEntrySheet host;
    std::vector<std::optional<VideoOutputOffsets>> answers;
    auto answer = [&](std::optional<VideoOutputOffsets> offsets) {
        answers.push_back(offsets);
        host.presentation.dismiss();
    };
    ASSERT_TRUE(host.present(std::make_unique<VideoOutputOffsetEntryPresenter>(
        12.7, -3.9, QStringLiteral("DeckLink Mini Monitor 4K"), answer)))
        << host.harness.warningsText().toStdString();
    EXPECT_EQ(host.sheet()->width(), 420);
    QQuickItem* preview = host.find("previewField");
    QQuickItem* card = host.find("cardField");
    ASSERT_TRUE(preview && card);
    // The focus within the sheet (the window itself may lose the display's keyboard to tests
    // running beside this one).
    EXPECT_TRUE(preview->hasFocus());
    EXPECT_TRUE(host.find("sheetLoader")->hasFocus());
    EXPECT_EQ(preview->property("text").toString(), QStringLiteral("12"));
    EXPECT_EQ(card->property("text").toString(), QStringLiteral("-3"));
    host.harness.grabTo(QStringLiteral("sheet-video-output-offset"));

    // A unit typed into the card field is refused: the error line, nothing reported.
    host.harness.click(card);
    ASSERT_TRUE(host.harness.waitFor([&] { return card->hasActiveFocus(); }));
    card->setProperty("cursorPosition", 2);
    host.type({Qt::Key_M, Qt::Key_S});
    EXPECT_TRUE(host.harness.key(Qt::Key_Return));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(host.visible("invalidMessage"));
    EXPECT_EQ(card->property("text").toString(), QStringLiteral("-3ms"));
    host.harness.grabTo(QStringLiteral("sheet-video-output-offset-invalid"));
    host.type({Qt::Key_Backspace, Qt::Key_Backspace});
    EXPECT_TRUE(host.harness.key(Qt::Key_Return));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (VideoOutputOffsets{12, -3}));
    EXPECT_EQ(host.windowKeys(), 0);
    EXPECT_TRUE(host.harness.warnings().isEmpty()) << host.harness.warningsText().toStdString();
}

// A sheet opens with its value selected in the focused field, as a dialog's text field: the first
// digits typed replace the value instead of joining it. The selected value can be read: from the
// picture, the selection's colour against its glyphs' pixel that differs most from it (it was
// light blue on blue).
TEST(EntrySheetViews, TheValueIsSelectedOnOpeningSoTypingReplacesIt) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<SheetPresenter>()> make;
        const char* field;
        const char* value;
        std::vector<Qt::Key> typed;
        const char* result;
    };
    const Case cases[] = {
        {"timecode",
         [] {
             return std::make_unique<TimecodeEntryPresenter>(QStringLiteral("01:00:00:00"), 25,
                                                             [](std::optional<QString>) {});
         },
         "timecodeField", "01:00:00:00", {Qt::Key_1, Qt::Key_2}, "12"},
        {"video output offset",
         [] {
             return std::make_unique<VideoOutputOffsetEntryPresenter>(
                 12.7, -3.9, QStringLiteral("DeckLink Mini Monitor 4K"),
                 [](std::optional<VideoOutputOffsets>) {});
         },
         "previewField", "12", {Qt::Key_3, Qt::Key_4}, "34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedEntrySheet host;
        ASSERT_TRUE(host.present(c.make())) << host.harness.warningsText().toStdString();
        QQuickItem* field = host.find(c.field);
        ASSERT_NE(field, nullptr);
        host.harness.window()->requestActivate();
        ASSERT_TRUE(host.harness.waitFor([&] { return field->hasActiveFocus(); }));
        EXPECT_TRUE(host.harness.waitFor([&] {
            return field->property("selectedText").toString() == QString::fromUtf8(c.value);
        })) << field->property("selectedText").toString().toStdString();
        // The selection's rectangle, from its first character's left to its last one's right.
        QRectF first, last;
        ASSERT_TRUE(QMetaObject::invokeMethod(
            field, "positionToRectangle", Q_RETURN_ARG(QRectF, first),
            Q_ARG(int, field->property("selectionStart").toInt())));
        ASSERT_TRUE(QMetaObject::invokeMethod(
            field, "positionToRectangle", Q_RETURN_ARG(QRectF, last),
            Q_ARG(int, field->property("selectionEnd").toInt())));
        const QImage picture = host.harness.grab();
        host.harness.grabTo(QStringLiteral("sheet-selected-value-") + QString::fromUtf8(c.field));
        const QRect area =
            field->mapRectToScene(QRectF(first.left(), first.top(), last.left() - first.left(),
                                         first.height()))
                .toAlignedRect()
                .adjusted(1, 1, -1, -1) &
            picture.rect();
        ASSERT_FALSE(area.isEmpty());
        std::map<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
        const QColor selection(
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first);
        EXPECT_LE(test::distance(selection, field->property("selectionColor").value<QColor>()), 6)
            << "no selection drawn: " << selection.name().toStdString();
        double best = 1;
        for (const auto& [pixel, count] : counts)
            best = std::max(best, test::contrast(QColor(pixel), selection));
        EXPECT_GE(best, 4.5) << "selected text on " << selection.name().toStdString() << ": "
                             << best;
        for (Qt::Key key : c.typed) EXPECT_TRUE(host.harness.key(key));
        EXPECT_EQ(field->property("text").toString(), QString::fromUtf8(c.result));
    }
}

}  // namespace
}  // namespace qv::ui
