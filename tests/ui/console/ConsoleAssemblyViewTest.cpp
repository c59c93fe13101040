// The whole console assembled under Xvfb: the control column's order and spacing, the Learn
// rows in their states, the footer in each genlock state, a frame of the connection pulse, and
// the hint of the disabled Learn button after the hint delay on the test clock. Pictures go to
// build/test-output/console-*.png.

#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QDir>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/console/SourceCardController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/UiEngine.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/fakes/RecordingReelFlows.h"
#include "tests/model/FollowFixture.h"
#include "tests/support/Units.h"
#include "tests/ui/ConsoleFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using qv::test::kMs;

Reel reelNamed(const std::string& name, double start) {
    Reel reel;
    reel.id = Uuid::random();
    reel.path = "/m/" + name + ".mov";
    reel.name = name;
    reel.startSeconds = start;
    reel.videoInfo.width = 1920;
    reel.videoInfo.height = 1080;
    reel.videoInfo.frameRate = 25;
    reel.videoInfo.durationSeconds = 90;
    return reel;
}

class ConsoleAssemblyViewTest : public test::FollowFixture {
protected:
    test::AlwaysShownConsole visibility;
    AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<ProConsoleController> console;
    std::unique_ptr<ConsolePreviewController> preview;
    test::RecordingReelFlows flows;
    std::unique_ptr<SourceCardController> sourceCards;
    std::unique_ptr<ViewHarness> harness;

    void SetUp() override {
        FollowFixture::SetUp();
        console = std::make_unique<ProConsoleController>(*model, visibility, a11y, noLogo);
        preview =
            std::make_unique<ConsolePreviewController>(*model, main, *console->state(), visibility);
        sourceCards = std::make_unique<SourceCardController>(*model, *console->state(), flows);
    }
    void TearDown() override {
        harness.reset();  // the view goes before its controllers
        sourceCards.reset();
        preview.reset();
        console.reset();
        FollowFixture::TearDown();
    }

    void loadReels(const std::vector<Reel>& reels) {
        VideoInfo format;
        format.width = 1920;
        format.height = 1080;
        format.frameRate = 25;
        model->setSessionFormat(format);
        addRouter(0);
        router->setPreviewAnswer(test::solidFrame(480, 270, test::rgb(40, 90, 160)));
        model->setReels(reels);
    }
    void show() {
        harness = std::make_unique<ViewHarness>();
        ASSERT_TRUE(harness->show(
            UiEngine::viewUrl(QStringLiteral("ProConsoleView")), QSize(1265, 943),
            {{QStringLiteral("controller"), QVariant::fromValue(console.get())},
             {QStringLiteral("previewController"), QVariant::fromValue(preview.get())},
             {QStringLiteral("sourceCardController"), QVariant::fromValue(sourceCards.get())}}))
            << harness->error().toStdString();
    }
    QQuickItem* item(const char* name) {
        QQuickItem* found = harness->find(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) { return item(name)->property("text").toString(); }
    // The name fields under `parent`, in the order shown.
    static std::vector<QQuickItem*> nameFields(QQuickItem* parent) {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName() == QStringLiteral("instanceNameField"))
                    found.push_back(child);
                walk(child);
            }
        };
        walk(parent);
        return found;
    }
    // The view follows the model's change: its layouts place what changed when the window
    // next polishes.
    void settle() { EXPECT_TRUE(harness->settle()) << "the window did not polish its items"; }
};

TEST_F(ConsoleAssemblyViewTest, ControlColumnOrderAndLearnRowWithoutAPlugin) {
    show();
    settle();
    // Source cards, Learn rows, waveform card, timecode card: 12 apart, inset 14.
    const QRectF column = test::sceneRect(item("controlColumn"));
    const QRectF source = test::sceneRect(item("sourceCardSlot"));
    const QRectF learn = test::sceneRect(item("learnHint"));
    const QRectF selection = test::sceneRect(item("selectionHint"));
    const QRectF waveform = test::sceneRect(item("waveformCardBox"));
    const QRectF timecode = test::sceneRect(item("timecodeCardBox"));
    EXPECT_TRUE(item("singleReelCard")->isVisible()) << "the empty state is the single card";
    EXPECT_EQ(source.top(), column.top() + 14);
    EXPECT_EQ(source.left(), column.left() + 14);
    EXPECT_EQ(source.width(), 300 - 28);
    EXPECT_EQ(learn.top(), source.bottom() + 12);
    EXPECT_EQ(learn.left(), column.left() + 14);
    EXPECT_EQ(learn.width(), 300 - 28);
    EXPECT_EQ(selection.top(), learn.bottom() + 12 + 6);
    EXPECT_EQ(waveform.top(), selection.bottom() + 12) << "no caption without instances";
    EXPECT_EQ(timecode.top(), waveform.bottom() + 12);
    EXPECT_FALSE(item("learnCaption")->isVisible());
    EXPECT_FALSE(item("learnProgressRow")->isVisible());

    // No plug-in: both buttons disabled at half opacity, their wrappers still enabled.
    for (const char* name : {"learnButton", "selectionButton"}) {
        EXPECT_FALSE(item(name)->isEnabled()) << name;
        EXPECT_EQ(item(name)->opacity(), 0.5) << name;
    }
    EXPECT_TRUE(item("learnHint")->isEnabled());
    EXPECT_EQ(text("learnTitle"), QStringLiteral("Learn"));
    harness->grabTo(QStringLiteral("console-assembled-empty"));

    // The disabled Learn button's hint shows after the hint delay on the test clock.
    // The console's hint layer draws the active hint.
    QQuickItem* bubble = harness->root()->findChild<QQuickItem*>(QStringLiteral("layerBubble"));
    ASSERT_NE(bubble, nullptr);
    harness->moveMouseToWindow({1, 1});
    harness->moveMouse(item("learnButton"));
    harness->wait(20);
    harness->clock().advance(349 * kMs);
    harness->wait(20);
    EXPECT_FALSE(bubble->isVisible());
    harness->clock().advance(1 * kMs);
    EXPECT_TRUE(harness->waitFor([&] { return bubble->isVisible(); }, 5000));
    EXPECT_EQ(bubble->property("text").toString(),
              QStringLiteral("Open a session in your DAW with the Quorvelle plug-in inserted: "
                             "Learn bounces its tracks."));
    harness->grabTo(QStringLiteral("console-learn-hint-no-plugin"));
}

// An instance's name is edited where the console lists the announced tracks: finishing the
// edit asks that instance to take the name, and the field shows the announced name until the
// instance announces the new one.
TEST_F(ConsoleAssemblyViewTest, AnInstanceIsRenamedFromItsNameField) {
    captureLines();
    Access::setPluginConnected(*model, true);
    loadReels({reelNamed("Reel 1", 0)});
    Access::setPluginInstances(*model, {{7, "Quorvelle 1", 1}, {8, "Dialog", 2}});
    show();
    settle();
    ASSERT_TRUE(item("instanceNames")->isVisible());
    const auto fields = nameFields(item("instanceNames"));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->property("text").toString(), QStringLiteral("Quorvelle 1"));
    EXPECT_EQ(fields[1]->property("text").toString(), QStringLiteral("Dialog"));
    harness->grabTo(QStringLiteral("console-instance-names"));

    sentLines.clear();
    fields[0]->setProperty("text", QStringLiteral("Music stem"));
    ASSERT_TRUE(QMetaObject::invokeMethod(fields[0], "editingFinished"));
    settle();
    EXPECT_EQ(sentLines, std::vector<std::string>{
                             R"({"type":"rename_instance","track":"Quorvelle 1","name":"Music stem"})"});
    EXPECT_EQ(fields[0]->property("text").toString(), QStringLiteral("Quorvelle 1"));

    model->pluginConnectionAnnounced(7, "Music stem", 1);
    settle();
    const auto renamed = nameFields(item("instanceNames"));
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[0]->property("text").toString(), QStringLiteral("Music stem"));
}

// Three announced instances (two inserts and one more): their name fields wrap onto rows
// within the control column, and the column keeps its width, so that the Learn button, the
// band panels' switches and the warning stay in view.
TEST_F(ConsoleAssemblyViewTest, ThreeInstancesNameFieldsStayWithinTheColumn) {
    Access::setPluginConnected(*model, true);
    loadReels({reelNamed("Reel 1", 0)});
    Access::setPluginInstances(*model, {{7, "Dialog", 1}, {8, "Music", 2}, {9, "FX", 3}});
    show();
    settle();
    const QRectF column = test::sceneRect(item("controlColumn"));
    ASSERT_EQ(column.width(), 300);
    ASSERT_TRUE(item("instanceNames")->isVisible());
    for (const char* name : {"instanceNames", "learnHint", "selectionHint", "insertWarning",
                             "waveformCardBox", "timecodeCardBox"}) {
        SCOPED_TRACE(name);
        const QRectF rect = test::sceneRect(item(name));
        EXPECT_GE(rect.left(), column.left() + 14) << rect.left();
        EXPECT_LE(rect.right(), column.right() - 14) << rect.right();
    }
    // The fields centred under the caption, on two rows.
    const QRectF names = test::sceneRect(item("instanceNames"));
    EXPECT_NEAR(names.center().x(), column.center().x(), 1);
    EXPECT_GT(names.height(), 2 * 20);
    harness->grabTo(QStringLiteral("console-three-instances"));

    // Tab goes from the selection button through the three fields, then on into the waveform
    // card; each field says whose name it holds. (Focus is read within the window: another test's
    // window on the display may hold the keyboard between the keys.)
    const std::vector<QQuickItem*> fields = nameFields(item("instanceNames"));
    ASSERT_EQ(fields.size(), 3u);
    item("selectionButton")->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(harness->key(Qt::Key_Tab));
        EXPECT_TRUE(harness->waitFor([&] { return fields[size_t(i)]->hasFocus(); }));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(fields[size_t(i)]);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name),
                  QStringLiteral("Plug-in %1 name").arg(i + 1));
    }
    ASSERT_TRUE(harness->key(Qt::Key_Tab));
    const auto inside = item("waveformCardBox")->findChildren<QQuickItem*>();
    EXPECT_TRUE(harness->waitFor([&] {
        return std::any_of(inside.begin(), inside.end(),
                           [](QQuickItem* control) { return control->hasFocus(); });
    })) << "the focus after the last name field is not in the waveform card";
}

// Whether `text` draws with its characters outside [nameBegin, nameEnd) in their logical order
// from left to right, and the name's own as well unless it holds right-to-left letters: nothing
// in a name reorders the sentence around it (an override read "evil" as "live").
bool drawsInOrder(const QString& text, const QFont& font, qsizetype nameBegin, qsizetype nameEnd) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    bool rightToLeft = false;
    for (qsizetype i = nameBegin; i < nameEnd; ++i) {
        const auto direction = text[i].direction();
        rightToLeft = rightToLeft || direction == QChar::DirR || direction == QChar::DirAL;
    }
    double last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!rightToLeft || i < nameBegin || i >= nameEnd) {
            const double x = line.cursorToX(int(i));
            if (x < last) return false;
            last = x;
        }
    }
    return true;
}

// A plug-in's track is shown safely wherever the console shows it: the instance's name field,
// the Learn caption, the two-waveforms warning, the exclusion warning and the band's header.
// Direction controls are dropped and a right-to-left name is isolated, so nothing reorders the
// text around it; controls and separators break no line; a name of invisible characters reads as
// a placeholder; a long name is cut with an ellipsis and fits its place. What the screen reader
// hears (the accessibility tree's name) is what is drawn.
TEST_F(ConsoleAssemblyViewTest, HostileTrackNamesAreShownSafelyWhereverTheyAreShown) {
    struct Case {
        const char* what;
        std::string track;
        QString shown;  // within a sentence; alone, without the isolates
    };
    const QString placeholder = QStringLiteral("(no visible name)");
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const Case cases[] = {
        {"an override",
         "\u202E"
         "evil\u202C",
         "evil"},
        {"an isolate closed before an override",
         "\u2069\u202E"
         "evil",
         "evil"},
        {"embeddings and marks",
         "\u202B"
         "evil\u202A\u200F",
         "evil"},
        {"zero width characters only", "\u200B\u200C\u200D\uFEFF", placeholder},
        {"controls only", "\x01\x02\x1B\x7F", placeholder},
        {"blanks only", " \u00A0\u3000", placeholder},
        {"a bell inside", "Dia\x07log", "Dialog"},
        {"a line feed and a tab", "Dia\nlog\tue", "Dia log ue"},
        {"a line separator", "Dia\u2028log", "Dia log"},
        {"a paragraph separator", "Dia\u2029log", "Dia log"},
        {"a C1 next line", "Dia\u0085log", "Dia log"},
        {"a C1 control sequence introducer", "Dia\u009Blog", "Dialog"},
        {"10,000 characters", std::string(10000, 'W'), QString(63, 'W') + QChar(0x2026)},
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD",
         fsi + QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD") + pdi},
        {"Japanese", "\u5BFE\u8A71", QString::fromUtf8("\u5BFE\u8A71")},
    };
    Access::setPluginConnected(*model, true);
    loadReels({reelNamed("Reel 1", 0)});
    Access::setPluginInstances(*model, {{7, "Dialog", 1}, {8, "Music", 2}});
    show();
    settle();
    const QRectF column = test::sceneRect(item("controlColumn"));

    // A text item's drawn text: what the accessibility tree says of it, within the column, and
    // in order around the name (which begins at `nameAt` in it).
    const auto checkText = [&](const char* name, const QString& expected, qsizetype nameAt,
                               qsizetype nameLength) {
        SCOPED_TRACE(name);
        QQuickItem* shown = item(name);
        ASSERT_TRUE(shown->isVisible());
        const QString drawn = shown->property("text").toString();
        EXPECT_EQ(drawn, expected);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(QAccessible::Name), drawn);
        const QRectF rect = test::sceneRect(shown);
        EXPECT_LE(rect.right(), column.right() - 14);
        EXPECT_LE(shown->property("contentWidth").toReal(), rect.width() + 0.5);
        EXPECT_TRUE(drawsInOrder(drawn, shown->property("font").value<QFont>(), nameAt,
                                 nameAt + nameLength));
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString alone = c.shown;
        alone.remove(fsi).remove(pdi);

        // The first instance: its field, the caption, and band 1's header with the name the
        // band takes from its track.
        model->setBand1Source(c.track);
        model->setWaveform1Name(c.track);
        Access::setPluginInstances(*model, {{7, c.track, 1}, {8, "Music", 2}, {9, "FX", 3}});
        settle();
        const QString caption = QStringLiteral("Waveform 1: ");
        checkText("learnCaption", caption + c.shown + QStringLiteral("  \u00B7  Waveform 2: Music"),
                  caption.size(), c.shown.size());
        checkText("bandName", alone, 0, alone.size());
        QAccessibleInterface* header =
            QAccessible::queryAccessibleInterface(item("bandHeaderButton"));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(QAccessible::Name), alone);
        std::vector<QQuickItem*> fields;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
            for (QQuickItem* child : parent->childItems()) {
                if (child->objectName() == QStringLiteral("instanceNameField"))
                    fields.push_back(child);
                walk(child);
            }
        };
        walk(item("instanceNames"));
        ASSERT_EQ(fields.size(), 3u);
        const QString field = fields[0]->property("text").toString();
        const QFontMetricsF metrics(fields[0]->property("font").value<QFont>());
        EXPECT_LE(metrics.horizontalAdvance(field), fields[0]->width() + 0.5)
            << field.toStdString();
        EXPECT_EQ(field, metrics.elidedText(alone, Qt::ElideRight, fields[0]->width()));
        if (c.track.size() == 10000) {
            EXPECT_TRUE(field.endsWith(QChar(0x2026)));
            harness->grabTo(QStringLiteral("console-hostile-long-name"));
        }

        // The extra insert.
        Access::setPluginInstances(*model, {{7, "Dialog", 1}, {8, "Music", 2}, {9, c.track, 3}});
        model->setBand1Source("Dialog");
        settle();
        const QString warning = QStringLiteral("Only two waveforms. The extra insert on ");
        checkText("insertWarning", warning + c.shown + QStringLiteral(" can't have one."),
                  warning.size(), c.shown.size());

        // A band left out of Learn.
        Access::setPluginInstances(*model, {{7, c.track, 1}, {8, "Music", 2}});
        model->setBand1Source(c.track);
        model->setWaveform1InLearn(false);
        settle();
        const QString skips = QStringLiteral("Learn skips Waveform 1 (");
        checkText("exclusionWarning",
                  skips + c.shown + QStringLiteral("): \"Include in Learn\" is off."), skips.size(),
                  c.shown.size());
        if (std::string(c.what) == "an override")
            harness->grabTo(QStringLiteral("console-hostile-override"));
        model->setWaveform1InLearn(true);
    }
    // The plug-in's data stays as it came.
    EXPECT_EQ(model->pluginInstances()[0].track, cases[std::size(cases) - 1].track);
}

// The name field says why a name is not taken, with the plug-in's own rule: at and past the
// longest name while it is typed, and why a confirmed name was not sent (the field then shows the
// instance's name again). Nothing the plug-in would refuse is sent.
TEST_F(ConsoleAssemblyViewTest, TheNameFieldSaysWhyANameIsNotTaken) {
    captureLines();
    Access::setPluginConnected(*model, true);
    loadReels({reelNamed("Reel 1", 0)});
    Access::setPluginInstances(*model, {{7, "Quorvelle 1", 1}, {8, "Music", 2}});
    show();
    settle();
    std::vector<QQuickItem*> fields;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == QStringLiteral("instanceNameField")) fields.push_back(child);
            walk(child);
        }
    };
    walk(item("instanceNames"));
    ASSERT_EQ(fields.size(), 2u);
    QQuickItem* field = fields[0];
    QQuickItem* message = item("instanceNameMessage");
    EXPECT_FALSE(message->isVisible());

    struct Case {
        const char* what;
        QString typed;
        QString whileTyping;
        QString afterwards;  // once confirmed
    };
    const Case cases[] = {
        {"the longest name", QString(64, 'a'),
         QStringLiteral("64 characters: the longest a name can be."), QString()},
        {"a name too long", QString(70, 'a'),
         QStringLiteral("70 characters: a name holds at most 64."),
         QStringLiteral("Not renamed: a name holds at most 64 characters.")},
        {"a right-to-left override", QStringLiteral("\u202E") + QStringLiteral("eugolaid"),
         QStringLiteral("Control, direction and invisible characters can't be part of a name."),
         QStringLiteral("Not renamed: control, direction and invisible characters can't be part "
                        "of a name.")},
        {"blanks only", QStringLiteral("  \u00A0 "), QString(),
         QStringLiteral("Not renamed: a name needs at least one visible character.")},
        {"another instance's name", QStringLiteral("Music"), QString(),
         QStringLiteral("Not renamed: another plug-in instance has this name.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sentLines.clear();
        field->setProperty("text", c.typed);
        ASSERT_TRUE(QMetaObject::invokeMethod(field, "textEdited"));
        settle();
        EXPECT_EQ(message->property("text").toString(), c.whileTyping);
        EXPECT_EQ(message->isVisible(), !c.whileTyping.isEmpty());
        if (c.typed.size() == 70) harness->grabTo(QStringLiteral("console-name-too-long"));

        ASSERT_TRUE(QMetaObject::invokeMethod(field, "editingFinished"));
        settle();
        EXPECT_EQ(message->property("text").toString(), c.afterwards);
        EXPECT_EQ(message->isVisible(), !c.afterwards.isEmpty());
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(message);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(QAccessible::Name), c.afterwards);
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("Quorvelle 1"));
        if (c.typed.size() == 64) {
            EXPECT_EQ(sentLines.size(), 1u) << "the longest name is sent";
            model->pluginConnectionAnnounced(7, "Quorvelle 1", 1);
        } else {
            EXPECT_TRUE(sentLines.empty());
        }
    }
    harness->grabTo(QStringLiteral("console-name-refused"));
}

// A refused name's message belongs to the field it was said for: that field alone describes it
// to a screen reader, and it goes when the field's instance leaves or changes (another instance
// in its place, a new name), not when another instance does.
TEST_F(ConsoleAssemblyViewTest, ANameMessageIsItsFieldsAndGoesWithItsInstance) {
    using Instances = std::vector<WaveformViewModel::PluginInstance>;
    const Instances three = {{7, "Dialog", 1}, {8, "Music", 2}, {9, "FX", 3}};
    struct Case {
        const char* what;
        Instances after;
        int owner;  // the message's field afterwards, -1: the message is gone
    };
    const Case cases[] = {
        {"its instance leaves", {{7, "Dialog", 1}, {9, "FX", 3}}, -1},
        {"all leave", {}, -1},
        {"another instance in its place", {{7, "Dialog", 1}, {10, "Music", 2}, {9, "FX", 3}},
         -1},
        {"its instance renamed", {{7, "Dialog", 1}, {8, "Strings", 2}, {9, "FX", 3}}, -1},
        {"another instance leaves", {{8, "Music", 2}, {9, "FX", 3}}, 0},
        {"another instance renamed", {{7, "Voice", 1}, {8, "Music", 2}, {9, "FX", 3}}, 1},
    };
    const QString refused = QStringLiteral("Not renamed: another plug-in instance has this name.");
    captureLines();
    Access::setPluginConnected(*model, true);
    loadReels({reelNamed("Reel 1", 0)});
    show();
    const auto fields = [&] {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
            for (QQuickItem* child : parent->childItems()) {
                if (child->objectName() == QStringLiteral("instanceNameField"))
                    found.push_back(child);
                walk(child);
            }
        };
        walk(item("instanceNames"));
        return found;
    };
    const auto descriptions = [&] {
        std::vector<QString> said;
        for (QQuickItem* field : fields()) {
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
            said.push_back(access ? access->text(QAccessible::Description) : QStringLiteral("?"));
        }
        return said;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Access::setPluginInstances(*model, three);
        settle();
        // The second field takes the first one's name: refused.
        ASSERT_EQ(fields().size(), 3u);
        QQuickItem* field = fields()[1];
        field->setProperty("text", QStringLiteral("Dialog"));
        ASSERT_TRUE(QMetaObject::invokeMethod(field, "textEdited"));
        ASSERT_TRUE(QMetaObject::invokeMethod(field, "editingFinished"));
        settle();
        EXPECT_EQ(text("instanceNameMessage"), refused);
        EXPECT_EQ(descriptions(), (std::vector<QString>{QString(), refused, QString()}));

        Access::setPluginInstances(*model, c.after);
        settle();
        std::vector<QString> expected(c.after.size());
        if (c.owner >= 0) expected[size_t(c.owner)] = refused;
        EXPECT_EQ(descriptions(), expected);
        EXPECT_EQ(item("instanceNameMessage")->isVisible(), c.owner >= 0);
        EXPECT_EQ(text("instanceNameMessage"), c.owner >= 0 ? refused : QString());
    }
}

TEST_F(ConsoleAssemblyViewTest, ReelsAndLearnStates) {
    const Reel r1 = reelNamed("Reel 1", 0);
    const Reel r2 = reelNamed("Reel 2", 100);
    const Reel r3 = reelNamed("Reel 3", 200);
    Access::setPluginConnected(*model, true);
    loadReels({r1});
    Access::setPluginInstances(*model, {{7, "Dialog", 1}, {8, "Music", 2}, {9, "FX", 3}});
    show();
    settle();
    EXPECT_TRUE(item("learnButton")->isEnabled());
    EXPECT_EQ(item("learnButton")->opacity(), 1.0);
    EXPECT_EQ(text("learnTitle"), QStringLiteral("Learn"));
    EXPECT_TRUE(item("learnCaption")->isVisible());
    EXPECT_EQ(text("learnCaption"), QStringLiteral("Waveform 1: Dialog  \u00B7  Waveform 2: Music"));
    EXPECT_TRUE(item("insertWarning")->isVisible());
    EXPECT_FALSE(item("exclusionWarning")->isVisible());
    harness->grabTo(QStringLiteral("console-assembled-one-reel"));

    model->setReels({r1, r2, r3});
    model->setWaveform2InLearn(false);
    settle();
    EXPECT_EQ(text("learnTitle"), QStringLiteral("Batch Learn (3 reels)"));
    EXPECT_TRUE(item("exclusionWarning")->isVisible());
    EXPECT_TRUE(item("multiReelCards")->isVisible());
    EXPECT_FALSE(item("singleReelCard")->isVisible());
    harness->grabTo(QStringLiteral("console-assembled-three-reels"));

    // Offline reels: a session reel that did not reopen.
    WaveformViewModel::UnresolvedReel offline;
    offline.path = "/m/Reel 4.mov";
    offline.startSeconds = 300;
    offline.durationSeconds = 90;
    model->setUnresolvedReels({offline});
    settle();
    EXPECT_TRUE(item("offlineCard")->isVisible());
    harness->grabTo(QStringLiteral("console-assembled-offline-reels"));

    // Preparing: the progress row replaces every idle row, Cancel disabled.
    Access::setLearnStarting(*model, true);
    settle();
    EXPECT_TRUE(item("learnProgressRow")->isVisible());
    for (const char* name : {"learnHint", "selectionHint", "learnCaption", "insertWarning",
                             "exclusionWarning"})
        EXPECT_FALSE(item(name)->isVisible()) << name;
    EXPECT_EQ(text("learnProgressText"), QStringLiteral("Preparing…"));
    EXPECT_FALSE(item("learnCancelButton")->isEnabled());
    harness->grabTo(QStringLiteral("console-learn-preparing"));

    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{r1.id, 1, 3});
    Access::setLearnStarting(*model, false);
    settle();
    EXPECT_EQ(text("learnProgressText"), QStringLiteral("Learning 1/3: Reel 1"));
    EXPECT_TRUE(item("learnCancelButton")->isEnabled());
    harness->grabTo(QStringLiteral("console-learn-1-of-3"));
    // Cancel raises the model's flag only: the row stays until the workflow stops.
    harness->click(item("learnCancelButton"));
    settle();
    EXPECT_TRUE(item("learnProgressRow")->isVisible());
    Access::setBatchLearn(*model, std::nullopt);
    settle();
    EXPECT_TRUE(item("learnHint")->isVisible());
}

TEST_F(ConsoleAssemblyViewTest, FooterInEachGenlockState) {
    show();
    settle();
    struct Case {
        const char* name;
        std::optional<CardHealth> health;
        const char* text;
    };
    const Case cases[] = {
        {"not-started", std::nullopt, "Output not started"},
        {"stopped", CardHealth{false, 0}, "Output stopped"},
        {"locked", CardHealth{true, 0}, "Genlock locked"},
        {"unstable", CardHealth{true, 3}, "Genlock unstable (3 drops)"},
    };
    QQuickItem* genlock = item("genlockLabel");
    ASSERT_NE(genlock, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card->health = c.health;
        // The next pass of the poll reads it.
        clock.advance(1000 * kMs);
        EXPECT_TRUE(harness->waitFor(
            [&] { return genlock->property("text").toString() == QString::fromUtf8(c.text); },
            5000));
        const QRectF bar = test::sceneRect(item("footerBar"));
        const QImage footer = harness->grab().copy(bar.toRect());
        EXPECT_FALSE(footer.isNull());
        QDir().mkpath(ViewHarness::outputDir());
        EXPECT_TRUE(footer.save(QDir(ViewHarness::outputDir())
                                    .filePath(QStringLiteral("console-footer-%1.png")
                                                  .arg(QString::fromLatin1(c.name)))));
    }
    // The view leaves: the poll ends with it.
    harness.reset();
    const auto polls = std::count(card->calls.begin(), card->calls.end(), "pollHealth");
    clock.advance(5000 * kMs);
    EXPECT_EQ(std::count(card->calls.begin(), card->calls.end(), "pollHealth"), polls);
}

TEST_F(ConsoleAssemblyViewTest, PulseFrameAtSixHundredFiftyMilliseconds) {
    loadReels({reelNamed("Reel 1", 0)});
    show();
    settle();
    // The picture shows the values published at 0.65 s, once their 0.28 s move has ended (the
    // flash moves on the model's clock, not with the frames).
    QQuickItem* flash = item("connectionFlash");
    model->triggerConnectionFlash();
    clock.advance(650 * kMs);
    EXPECT_EQ(console->state()->glowRadius(), 32);
    clock.advance(280 * kMs);
    EXPECT_EQ(console->state()->shownGlowRadius(), 32);
    EXPECT_TRUE(harness->waitFor(
        [&] { return flash->property("glowRadius").toReal() == 32 && flash->opacity() == 1.0; },
        10000));
    harness->wait(50);
    harness->grabTo(QStringLiteral("console-pulse-0.65s"));
}

}  // namespace
}  // namespace qv::ui
