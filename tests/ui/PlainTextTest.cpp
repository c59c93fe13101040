// Shown data is always plain text: the module's QML files draw texts only through ProText.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>

#include "app/ui/harness/ViewHarness.h"

namespace qv::ui {
namespace {

// Files (relative to app/ui/qml) whose rich texts are built from constants only.
const QSet<QString> kRichTextAllowList = {};

// True when `source` creates a Text or Label element itself (comments aside).
bool createsBareText(QString source) {
    // The pattern stops before the newline, so only the rest of that line goes and an element on
    // the next line is still seen.
    source.remove(QRegularExpression(QStringLiteral(R"(//[^\n]*)")));
    // The lazy match ends at the first closing mark, so code between two block comments survives;
    // the dot option lets one comment span several lines.
    source.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"),
                                     QRegularExpression::DotMatchesEverythingOption));
    // The name must start the source or follow a character that is neither a word character nor a
    // dot, which rules out ProText, where an "o" precedes "Text". The optional prefix admits an
    // import alias: in "C.Label {" it takes "C.". The brace requirement rules out TextInput and
    // textSize.
    static const QRegularExpression element(
        QStringLiteral(R"((^|[^\w.])(\w+\.)?(Text|Label)\s*\{)"));
    return element.match(source).hasMatch();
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
    const QString root = QStringLiteral(QV_SOURCE_DIR "/app/ui/qml");
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The extra 1 drops the slash after the root, giving the relative form the allow list is
        // compared with.
        const QString relative = path.mid(root.size() + 1);
        // Counted before the exemptions, so exempt files also satisfy the final check.
        ++files;
        if (relative == QLatin1String("ProText.qml") || kRichTextAllowList.contains(relative))
            continue;
        QFile file(path);
        // An unreadable file ends the test here, while a bare text element is reported and the
        // scan goes on.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_FALSE(createsBareText(QString::fromUtf8(file.readAll())))
            << relative.toStdString() << " uses Text or Label: use ProText";
    }
    // Without this, a wrong root would pass with nothing scanned.
    EXPECT_GT(files, 0) << "no QML file found under " << root.toStdString();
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
