// Rules every QML file of the module keeps: shown data is always plain text (texts only through
// ProText), controls come from QtQuick.Controls.Basic only (other styles refuse customisation),
// and no text input is editable while it has no focus (an editable one asks the clipboard's owner
// on the main thread at every clipboard change). And the rule of app/ui's folders: a room includes
// only from the rooms below it, so a window never reaches into another and the kit into none.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QMap>
#include <QSet>

#include "app/ui/harness/ViewHarness.h"

namespace qv::ui {
namespace {

// Files (relative to app/ui) whose rich texts are built from constants only.
const QSet<QString> kRichTextAllowList = {
    // The Machine Control warning: runs of constant words around an inline symbol.
    QStringLiteral("sheets/MIDIConfigWarningView.qml"),
    // The Getting Started steps: escaped constant runs with inline symbols.
    QStringLiteral("help/ProHelpView.qml"),
};

QString withoutComments(QString source) {
    source.remove(QRegularExpression(QStringLiteral(R"(//[^\n]*)")));
    source.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"),
                                     QRegularExpression::DotMatchesEverythingOption));
    return source;
}

// True when `source` creates a Text or Label element itself (comments aside).
bool createsBareText(const QString& text) {
    const QString source = withoutComments(text);
    static const QRegularExpression element(
        QStringLiteral(R"((^|[^\w.])(\w+\.)?(Text|Label)\s*\{)"));
    return element.match(source).hasMatch();
}

// True when `source` imports a Controls style other than Basic (or the style-picking module).
bool importsOtherControlsStyle(const QString& source) {
    static const QRegularExpression import(
        QStringLiteral(R"(^\s*import\s+QtQuick\.Controls(\.(\w+))?\b)"),
        QRegularExpression::MultilineOption);
    for (auto it = import.globalMatch(source); it.hasNext();) {
        if (it.next().captured(2) != QLatin1String("Basic"))
            return true;
    }
    return false;
}

// The bodies of the text elements in `source` that would be editable without focus: neither
// `readOnly: true` nor an EditableWhileFocused inside them.
QStringList alwaysEditableInputs(const QString& source) {
    const QString code = withoutComments(source);
    static const QRegularExpression element(
        QStringLiteral(R"((^|[^\w.])(\w+\.)?(TextInput|TextEdit|TextField|TextArea)\s*\{)"));
    static const QRegularExpression readOnly(QStringLiteral(R"(\breadOnly\s*:\s*true\b)"));
    QStringList found;
    for (auto it = element.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        qsizetype end = match.capturedEnd();
        for (int depth = 1; end < code.size() && depth > 0; ++end) {
            if (code[end] == u'{')
                ++depth;
            else if (code[end] == u'}')
                --depth;
        }
        const QString body = code.mid(match.capturedStart(3), end - match.capturedStart(3));
        if (!body.contains(QLatin1String("EditableWhileFocused")) &&
            !readOnly.match(body).hasMatch())
            found << body;
    }
    return found;
}

// Every QML file of the module, by its path relative to app/ui.
QMap<QString, QString> moduleFiles() {
    const QString root = QStringLiteral(QV_SOURCE_DIR "/app/ui");
    QMap<QString, QString> files;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()));
    }
    return files;
}

TEST(PlainTextRule, RecognisesTextElements) {
    struct Case {
        const char* source;
        bool bare;
    };
    const Case cases[] = {
        {"Item { Text { text: name } }", true},
        {"Item {\n    Label{ text: name }\n}", true},
        {"import QtQuick.Controls.Basic as C\nItem { C.Label { } }", true},
        {"Item { ProText { text: name } }", false},
        {"Item { TextInput { } ProSectionTitle { text: \"LEARN\" } }", false},
        {"Item { // a Text { } in a comment\n}", false},
        {"Item { /* Label { } */ }", false},
        {"Item { property int textSize: 3 }", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(createsBareText(QString::fromUtf8(c.source)), c.bare) << c.source;
}

TEST(PlainTextRule, ModuleFilesDrawTextOnlyThroughTheKit) {
    const auto files = moduleFiles();
    EXPECT_TRUE(files.contains(QStringLiteral("kit/ProText.qml"))) << "the module's QML files";
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key() == QLatin1String("kit/ProText.qml") || kRichTextAllowList.contains(it.key()))
            continue;
        EXPECT_FALSE(createsBareText(it.value()))
            << it.key().toStdString() << " uses Text or Label: use ProText";
    }
}

TEST(ControlsStyleRule, RecognisesStyleImports) {
    struct Case {
        const char* source;
        bool other;
    };
    const Case cases[] = {
        {"import QtQuick\nimport QtQuick.Controls.Basic\n", false},
        {"import QtQuick\nimport QtQuick.Controls\n", true},
        {"import QtQuick.Controls.Fusion\n", true},
        {"import QtQuick.Controls 2.15\n", true},
        {"import QtQuick.Layouts\nimport QtQuick.Templates as T\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importsOtherControlsStyle(QString::fromUtf8(c.source)), c.other) << c.source;
}

TEST(ControlsStyleRule, ModuleFilesUseTheBasicStyleOnly) {
    const auto files = moduleFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        EXPECT_FALSE(importsOtherControlsStyle(it.value()))
            << it.key().toStdString() << " imports a Controls style other than Basic";
    }
}

TEST(UnfocusedInputRule, RecognisesInputsEditableWithoutFocus) {
    struct Case {
        const char* source;
        int alwaysEditable;
    };
    const Case cases[] = {
        {"Item { TextInput { id: a } }", 1},
        {"Item { TextInput { id: a; EditableWhileFocused { target: a } } }", 0},
        {"Item { TextEdit { readOnly: true } }", 0},
        {"Item { TextEdit { readOnly: false } }", 1},
        {"import QtQuick.Controls.Basic as C\nItem { C.TextField { } }", 1},
        {"Item { TextArea { Item { } } TextInput { id: b\n EditableWhileFocused { target: b } } }",
         1},
        {"Item { // TextInput { }\n ProText { } }", 0},
        {"Item { property int textInputs: 2; TimecodeField { } }", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alwaysEditableInputs(QString::fromUtf8(c.source)).size(), c.alwaysEditable)
            << c.source;
}

TEST(UnfocusedInputRule, ModuleInputsAreEditableOnlyWithTheFocus) {
    const auto files = moduleFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        for (const QString& body : alwaysEditableInputs(it.value()))
            ADD_FAILURE() << it.key().toStdString()
                          << " has a text input editable without the focus (give it an "
                             "EditableWhileFocused):\n"
                          << body.left(200).toStdString();
    }
}

TEST(PlainTextRule, ProTextShowsMarkupAsItIs) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item { ProText { objectName: "text"; text: "<b>bold</b>" } })",
                                   QSize(200, 40)))
        << harness.error().toStdString();
    QQuickItem* text = harness.find(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("textFormat").toInt(), 0);  // Text.PlainText
    // The tags are shown: wider than the word alone would be.
    EXPECT_GT(text->implicitWidth(), 60);
}

// The rooms of app/ui by level: a file includes from its own room or from a room of a lower level.
// The reel flows ask their questions through the sheets' records, and the console calls the flows.
int roomLevel(const QString& room) {
    static const QMap<QString, int> levels = {
        {QStringLiteral("kit"), 0},       {QStringLiteral("harness"), 1},
        {QStringLiteral("sheets"), 1},    {QStringLiteral("preview"), 1},
        {QStringLiteral("placement"), 1}, {QStringLiteral("reeltrack"), 1},
        {QStringLiteral("overlay"), 1},   {QStringLiteral("reels"), 2},
        {QStringLiteral("console"), 3},   {QStringLiteral("settings"), 3},
        {QStringLiteral("help"), 3},      {QStringLiteral("debug"), 3},
        {QStringLiteral("popout"), 3},
    };
    return levels.value(room, -1);
}

// Why `from` may not include `to` (empty when it may).
QString roomIncludeFault(const QString& from, const QString& to) {
    if (roomLevel(from) < 0) return QStringLiteral("%1 is not a room").arg(from);
    if (roomLevel(to) < 0) return QStringLiteral("%1 is not a room").arg(to);
    if (from == to || roomLevel(to) < roomLevel(from)) return {};
    return roomLevel(to) == roomLevel(from) ? QStringLiteral("%1 sits beside %2").arg(to, from)
                                            : QStringLiteral("%1 sits above %2").arg(to, from);
}

TEST(ModuleRules, RoomIncludeVerdicts) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"console", "kit", true},       {"console", "sheets", true},
        {"console", "console", true},   {"popout", "preview", true},
        {"kit", "sheets", false},       {"kit", "console", false},
        {"reels", "console", false},    {"reels", "sheets", true},
        {"sheets", "reels", false},     {"reeltrack", "placement", false},
        {"help", "settings", false},    {"console", "qml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roomIncludeFault(QString::fromUtf8(c.from), QString::fromUtf8(c.to)).isEmpty(),
                  c.allowed)
            << c.from << " -> " << c.to;
}

TEST(ModuleRules, RoomsIncludeDownwardOnly) {
    const QString root = QStringLiteral(QV_SOURCE_DIR "/app/ui");
    static const QRegularExpression include(
        QStringLiteral(R"re(^\s*#\s*include\s+"app/ui/([^/"]+)/)re"),
        QRegularExpression::MultilineOption);
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        const QString room = relative.section(u'/', 0, 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(source); match.hasNext();) {
            const QString fault = roomIncludeFault(room, match.next().captured(1));
            EXPECT_TRUE(fault.isEmpty()) << relative.toStdString() << ": " << fault.toStdString();
        }
    }
    EXPECT_GT(files, 100) << "the module's C++ files";
}

TEST(ModuleRules, TheTopHoldsOnlyRooms) {
    const QDir top(QStringLiteral(QV_SOURCE_DIR "/app/ui"));
    EXPECT_EQ(top.entryList(QDir::Files), (QStringList{QStringLiteral("CMakeLists.txt"),
                                                       QStringLiteral("README.md")}));
    for (const QString& folder : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_GE(roomLevel(folder), 0) << folder.toStdString() << " is not a room";
}

}  // namespace
}  // namespace qv::ui
