// The Getting Started window's view on the display: the steps and rows in their order, the
// more-below cue at the top and its going at the end, a wheel turn over the cue, "Done" and
// Escape, the styled bodies read back literally, and the set-up rows' flows with their sheets.
// Pictures go to build/test-output/getting-started-*.png.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>
#include <QTextLayout>
#include <QtQuick/private/qquickstyledtext_p.h>
#include <QtQuick/private/qquicktext_p.h>
#include <QtQuick/private/qquicktext_p_p.h>

#include <algorithm>
#include <memory>

#include "app/automation/ConfigError.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/KeyScroll.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UiEngine.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tests/fakes/FakeSetup.h"
#include "tests/fakes/RecordingAppActivation.h"

namespace qv::ui {
namespace {

using automation::ConfigError;
using automation::SetupOutcome;

class ProHelpViewTest : public ::testing::Test {
protected:
    ax::SimulatedAccessibility accessibility;
    test::RecordingAppActivation activation;
    test::FakeSetup midi;
    test::FakeSetup mtc;
    int closes = 0;
    ProHelpController controller{ProHelpController::Services{
        accessibility, activation, [this] { return midi.configure(); },
        [this] { return mtc.configure(); }, [this] { ++closes; }}};
    ViewHarness harness;  // goes first: the view reads the controller

    void TearDown() override {
        // No run is left waiting on a fake that goes with the fixture.
        if (midi.waiting()) midi.release(SetupOutcome::cancelled());
        if (mtc.waiting()) mtc.release(SetupOutcome::cancelled());
    }

    bool show() {
        return harness.show(UiEngine::viewUrl(QStringLiteral("ProHelpView")), QSize(485, 655),
                            {{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
    }
    QQuickItem* scroller() { return harness.find("helpScroller"); }
    QQuickItem* cue() { return harness.find("moreBelowCue"); }
    qreal contentY() { return scroller()->property("contentY").toReal(); }
    qreal maxContentY() {
        return std::max<qreal>(0, scroller()->property("contentHeight").toReal() -
                                      scroller()->height());
    }
    // Scrolls so that `item` sits near the top of the visible list (or as far as the list goes),
    // from where the list's layout puts it: a line that came or went above it (a row's status
    // line) moves it only once the window has polished.
    void scrollTo(QQuickItem* item) {
        ASSERT_TRUE(QQuickTest::qWaitForPolish(harness.window()));
        const qreal y = item->mapToItem(scroller()->property("contentItem").value<QQuickItem*>(),
                                        QPointF(0, 0))
                            .y();
        scroller()->setProperty("contentY", std::clamp<qreal>(y - 40, 0, maxContentY()));
    }
    // The cue's state once its fade has ended.
    bool cueSettles(bool shown) {
        return harness.waitFor(
            [&] {
                return shown ? cue()->isVisible() && cue()->opacity() == 1.0
                             : !cue()->isVisible();
            },
            5000);
    }
    QQuickItem* rowItem(const char* row, const char* child) {
        QQuickItem* parent = harness.find(row);
        if (!parent) return nullptr;
        return parent->findChild<QQuickItem*>(QString::fromLatin1(child));
    }
    QQuickItem* sheetItem(const char* name) { return harness.find(name); }
};

// The items of `name` under `root`, top to bottom.
std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    std::vector<QQuickItem*> items;
    for (QQuickItem* item : root->findChildren<QQuickItem*>(name)) items.push_back(item);
    std::sort(items.begin(), items.end(), [root](QQuickItem* a, QQuickItem* b) {
        return a->mapToItem(root, QPointF()).y() < b->mapToItem(root, QPointF()).y();
    });
    return items;
}

// What a Text item lays out: its styled text's characters, markup read (line breaks as line
// separators).
QString renderedText(QQuickItem* item) {
    auto* text = qobject_cast<QQuickText*>(item);
    return text ? QQuickTextPrivate::get(text)->layout.text() : QString();
}

// The icon names of a styled text's inline pictures, in text order.
QStringList symbolsIn(QQuickItem* item) {
    auto* text = qobject_cast<QQuickText*>(item);
    QStringList names;
    if (!text || !QQuickTextPrivate::get(text)->extra.isAllocated()) return names;
    for (const QQuickStyledTextImgTag* tag : QQuickTextPrivate::get(text)->extra->imgTags)
        names.append(tag->url.toString().section(QLatin1Char('/'), -1));
    return names;
}

qreal topIn(QQuickItem* item, QQuickItem* root) { return item->mapToItem(root, QPointF()).y(); }

TEST_F(ProHelpViewTest, StepsRowsAndTheCueFromTopToEnd) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    QQuickItem* content = harness.find("helpContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->width(), 485);
    EXPECT_EQ(content->height(), 655);

    // Badges 1 to 8 in order; the rows right after steps 2 and 7; step 1 has no body.
    const auto numbers = itemsNamed(harness.root(), "stepNumber");
    ASSERT_EQ(numbers.size(), 8u);
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i]->property("text").toString(), QString::number(i + 1));
    const auto bodies = itemsNamed(harness.root(), "stepBody");
    ASSERT_EQ(bodies.size(), 8u);
    EXPECT_FALSE(bodies[0]->isVisible());
    QQuickItem* midiRow = harness.find("midiAutoConfigureRow");
    QQuickItem* mtcRow = harness.find("mtcAutoConfigureRow");
    ASSERT_TRUE(midiRow && mtcRow);
    EXPECT_GT(topIn(midiRow, harness.root()), topIn(bodies[1], harness.root()));
    EXPECT_LT(topIn(midiRow, harness.root()), topIn(numbers[2], harness.root()));
    EXPECT_GT(topIn(mtcRow, harness.root()), topIn(bodies[6], harness.root()));
    EXPECT_LT(topIn(mtcRow, harness.root()), topIn(numbers[7], harness.root()));
    // Bodies wrap within the width and keep their full height.
    for (QQuickItem* body : bodies) {
        EXPECT_LE(body->property("contentWidth").toReal(), body->width() + 0.5);
        EXPECT_FALSE(body->property("truncated").toBool());
    }

    // The list is longer than the window: the cue shows at the top.
    ASSERT_TRUE(cueSettles(true));
    EXPECT_TRUE(controller.needsScroll());
    harness.grabTo("getting-started-top");

    // A wheel turn over the cue scrolls the list beneath it.
    const QPointF over = cue()->mapToScene(QPointF(cue()->width() / 2, cue()->height() - 5));
    const qreal before = contentY();
    QWheelEvent wheel(over, harness.window()->mapToGlobal(over), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(harness.window(), &wheel);
    EXPECT_TRUE(harness.waitFor([&] { return contentY() > before; }, 5000));

    // At the end the cue goes; scrolling back brings it back.
    scroller()->setProperty("contentY", maxContentY());
    ASSERT_TRUE(cueSettles(false));
    harness.grabTo("getting-started-end");
    scroller()->setProperty("contentY", 0);
    EXPECT_TRUE(cueSettles(true));

    // The content takes the auxiliary windows' height while it is open.
    harness.auxWindowMetrics().setHeight(600);
    EXPECT_TRUE(harness.waitFor([&] { return content->height() == 600; }))
        << content->height();
    EXPECT_EQ(content->width(), 485);
}

TEST_F(ProHelpViewTest, DoneAndEscapeEachCloseOnce) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    harness.click(harness.find("helpDone"));
    EXPECT_TRUE(harness.waitFor([&] { return closes == 1; }));
    ASSERT_TRUE(harness.key(Qt::Key_Escape));
    EXPECT_TRUE(harness.waitFor([&] { return closes == 2; }));
    harness.wait(50);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(midi.runs + mtc.runs, 0);
}

TEST_F(ProHelpViewTest, StyledBodiesReadLiterallyWithTheirSymbols) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    const auto bodies = itemsNamed(harness.root(), "stepBody");
    ASSERT_EQ(bodies.size(), 8u);
    const QString video = renderedText(bodies[2]);
    EXPECT_TRUE(video.contains(QStringLiteral("Drag & drop one or more video files")))
        << video.toStdString();
    EXPECT_TRUE(video.contains(QStringLiteral("use \"Load video(s)\u2026\".")));
    const QString machine = renderedText(bodies[1]);
    EXPECT_TRUE(machine.contains(QStringLiteral("check \"Enable\" and select \"Quorvelle Pro\".")));
    EXPECT_TRUE(machine.contains(QStringLiteral("\"Launch Quorvelle Pro at login\".")));
    const QString halfSpeed = renderedText(bodies[6]);
    EXPECT_TRUE(halfSpeed.contains(QStringLiteral("select \"Quorvelle Pro\".")));
    EXPECT_EQ(symbolsIn(bodies[1]), QStringList({"gearshape"}));
    EXPECT_EQ(symbolsIn(bodies[2]),
              QStringList({"rectangle.on.rectangle", "arrow.up.left.and.arrow.down.right", "pin"}));
}

// Where the permission can never be granted (Linux's layer), each row shows its sentence and
// its steps in place of the button and its lines, and its action opens no sheet.
TEST_F(ProHelpViewTest, ManualRowsShowTheirStepsInPlaceOfTheButton) {
    ax::SimulatedAccessibility never;
    never.setCanEverBeTrusted(false);
    ProHelpController manual{ProHelpController::Services{
        never, activation, [this] { return midi.configure(); }, [this] { return mtc.configure(); },
        [this] { ++closes; }}};
    ViewHarness view;
    ASSERT_TRUE(view.show(UiEngine::viewUrl(QStringLiteral("ProHelpView")), QSize(485, 655),
                          {{QStringLiteral("controller"), QVariant::fromValue(&manual)}}));
    const auto child = [&](const char* row, const char* name) -> QQuickItem* {
        QQuickItem* parent = view.find(row);
        return parent ? parent->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    };
    for (const char* row : {"midiAutoConfigureRow", "mtcAutoConfigureRow"}) {
        SCOPED_TRACE(row);
        QQuickItem* line = child(row, "setupManualLine");
        QQuickItem* steps = child(row, "setupManualSteps");
        ASSERT_NE(line, nullptr);
        ASSERT_NE(steps, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(steps->isVisible());
        EXPECT_EQ(line->property("text").toString(), AutoConfigureRow::kManualLine);
        EXPECT_GT(steps->height(), line->height());  // several lines, none cut
        for (const char* gone : {"configureButton", "setupHint", "setupStatus"}) {
            QQuickItem* item = child(row, gone);
            ASSERT_NE(item, nullptr) << gone;
            EXPECT_FALSE(item->isVisible()) << gone;
        }
    }
    // The steps' own texts leave the set-up's steps to the row: the window lists them once.
    const auto bodies = itemsNamed(view.root(), "stepBody");
    ASSERT_EQ(bodies.size(), 8u);
    struct Step {
        size_t index;
        const char* kept;
    };
    for (const Step step : {Step{1, "\"Launch Quorvelle Pro at login\"."},
                            Step{6, "Optional. Everything else works without it. This only lets"}}) {
        const QString body = renderedText(bodies[step.index]);
        SCOPED_TRACE(body.toStdString());
        EXPECT_TRUE(body.contains(QString::fromUtf8(step.kept)));
        for (const char* listed : {"Do it yourself", "Setup \u2192 Peripherals"})
            EXPECT_FALSE(body.contains(QString::fromUtf8(listed))) << listed;
    }
    manual.runMIDIAutoConfigure();
    view.wait(100);
    EXPECT_EQ(manual.shownSheet(), ProHelpController::Sheet::none);
    EXPECT_EQ(view.find("explanation"), nullptr);
    QQuickItem* scroll = view.find("helpScroller");
    ASSERT_NE(scroll, nullptr);
    scroll->setProperty("contentY", std::max<qreal>(0, scroll->property("contentHeight").toReal() -
                                                         scroll->height()));
    view.wait(50);
    view.grabTo("getting-started-manual-rows");
}

// Without a mouse: the list has the focus when the window opens, Down and Page Down read on,
// End brings the last step into view (the cue goes), Home goes back; Tab goes on to the first
// set-up button.
TEST_F(ProHelpViewTest, TheKeyboardScrollsToTheLastStep) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    ASSERT_TRUE(harness.activate());
    // (focus read within the window: another test's window may hold the keyboard for a moment)
    ASSERT_TRUE(harness.waitFor([&] { return scroller()->hasFocus(); }));
    ASSERT_GT(maxContentY(), 0) << "the steps fit: nothing to scroll";
    // Its focus ring shows once the keyboard is used, not to the mouse from the start.
    QQuickItem* ring = harness.find("stepsFocusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible());
    ASSERT_TRUE(harness.key(Qt::Key_Down));
    EXPECT_EQ(contentY(), KeyScroll::kLine);
    EXPECT_TRUE(ring->isVisible());
    ASSERT_TRUE(harness.key(Qt::Key_PageDown));
    EXPECT_EQ(contentY(),
              std::min(maxContentY(), KeyScroll::kLine + scroller()->height() - KeyScroll::kLine));
    ASSERT_TRUE(harness.key(Qt::Key_End));
    EXPECT_EQ(contentY(), maxContentY());
    const auto numbers = itemsNamed(harness.root(), "stepNumber");
    ASSERT_EQ(numbers.size(), 8u);
    const QRectF last = numbers.back()->mapRectToItem(scroller(), QRectF(0, 0, 20, 20));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), scroller()->height());
    EXPECT_TRUE(cueSettles(false));
    ASSERT_TRUE(harness.key(Qt::Key_Home));
    EXPECT_EQ(contentY(), 0);
    ASSERT_TRUE(harness.key(Qt::Key_Tab));
    EXPECT_TRUE(harness.waitFor(
        [&] { return rowItem("midiAutoConfigureRow", "configureButton")->hasFocus(); }));
}

TEST_F(ProHelpViewTest, RowsRunShowTheirLinesAndSheets) {
    ASSERT_TRUE(show()) << harness.error().toStdString();

    // Without the permission: the explanation sheet, the row unchanged.
    accessibility.setTrusted(false);
    scrollTo(harness.find("midiAutoConfigureRow"));
    harness.click(rowItem("midiAutoConfigureRow", "configureButton"));
    ASSERT_TRUE(harness.waitFor([&] { return sheetItem("explanation") != nullptr; }, 5000));
    harness.wait(100);
    harness.grabTo("getting-started-explanation");
    EXPECT_FALSE(rowItem("midiAutoConfigureRow", "setupStatus")->isVisible());
    controller.sheets()->presenter()->primary();
    EXPECT_EQ(midi.runs, 0);

    // Running: the indicator instead of the wand, the button disabled, no status line.
    accessibility.setTrusted(true);
    midi.hold = true;
    ASSERT_TRUE(harness.waitFor([&] { return !controller.sheets()->shown(); }));
    harness.click(rowItem("midiAutoConfigureRow", "configureButton"));
    ASSERT_TRUE(harness.waitFor([&] { return midi.waiting(); }));
    EXPECT_TRUE(harness.waitFor([&] {
        return rowItem("midiAutoConfigureRow", "progressIndicator")->isVisible() &&
               !rowItem("midiAutoConfigureRow", "wandSymbol")->isVisible();
    }));
    EXPECT_FALSE(rowItem("midiAutoConfigureRow", "configureButton")->isEnabled());
    EXPECT_FALSE(rowItem("midiAutoConfigureRow", "setupStatus")->isVisible());
    EXPECT_TRUE(rowItem("midiAutoConfigureRow", "setupHint")->isVisible());
    harness.wait(100);
    harness.grabTo("getting-started-running");

    // Success: the Machine Control sheet, then the green line under the row.
    midi.release(SetupOutcome::done());
    ASSERT_TRUE(harness.waitFor([&] { return sheetItem("reminder") != nullptr; }, 5000));
    harness.wait(100);
    harness.grabTo("getting-started-midi-result");
    controller.sheets()->presenter()->primary();
    QQuickItem* status = rowItem("midiAutoConfigureRow", "setupStatus");
    ASSERT_TRUE(harness.waitFor([&] { return !controller.sheets()->shown() && status->isVisible(); }));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Done. Pro Tools is configured."));
    EXPECT_EQ(status->property("color").value<QColor>().rgba(), ProTheme::green().rgba());
    EXPECT_TRUE(rowItem("midiAutoConfigureRow", "configureButton")->isEnabled());
    harness.wait(100);
    harness.grabTo("getting-started-success");

    // Failure of the Half-Speed Playback row: its sheet without a reminder, then the red line.
    mtc.answer = SetupOutcome::failed(ConfigError::DialogAlreadyOpen{"Check", "Playback Engine"});
    scrollTo(harness.find("mtcAutoConfigureRow"));
    harness.click(rowItem("mtcAutoConfigureRow", "configureButton"));
    ASSERT_TRUE(harness.waitFor([&] { return sheetItem("message") != nullptr; }, 5000));
    EXPECT_FALSE(sheetItem("reminder")->isVisible());
    harness.wait(100);
    harness.grabTo("getting-started-mtc-result");
    controller.sheets()->presenter()->cancel();
    QQuickItem* red = rowItem("mtcAutoConfigureRow", "setupStatus");
    ASSERT_TRUE(harness.waitFor([&] { return !controller.sheets()->shown() && red->isVisible(); }));
    EXPECT_TRUE(red->property("text").toString().startsWith(
        QStringLiteral("Pro Tools has its \"Playback Engine\" window open.")));
    EXPECT_EQ(red->property("color").value<QColor>().rgba(), ProTheme::playheadRed().rgba());
    harness.wait(100);
    harness.grabTo("getting-started-failure");
    EXPECT_EQ(activation.count, 2);
}

}  // namespace
}  // namespace qv::ui
