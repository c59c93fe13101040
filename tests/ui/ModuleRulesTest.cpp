// Rules every QML file of the module keeps: shown data is always plain text (texts only through
// ProText), and controls come from QtQuick.Controls.Basic only (other styles refuse
// customisation).

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QMap>
#include <QSet>

#include "app/ui/harness/ViewHarness.h"

namespace qv::ui {
namespace {

// Files (relative to app/ui/qml) whose rich texts are built from constants only.
const QSet<QString> kRichTextAllowList = {
    // The Machine Control warning: runs of constant words around an inline symbol.
    QStringLiteral("MIDIConfigWarningView.qml"),
    // The Getting Started steps: escaped constant runs with inline symbols.
    QStringLiteral("ProHelpView.qml"),
};

// True when `source` creates a Text or Label element itself (comments aside).
bool createsBareText(QString source) {
    source.remove(QRegularExpression(QStringLiteral(R"(//[^\n]*)")));
    source.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"),
                                     QRegularExpression::DotMatchesEverythingOption));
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

// Every QML file of the module, by its path relative to app/ui/qml.
QMap<QString, QString> moduleFiles() {
    const QString root = QStringLiteral(QV_SOURCE_DIR "/app/ui/qml");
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
    EXPECT_TRUE(files.contains(QStringLiteral("ProText.qml"))) << "the module's QML files";
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key() == QLatin1String("ProText.qml") || kRichTextAllowList.contains(it.key()))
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

}  // namespace
}  // namespace qv::ui
