// The learning overlay's in-progress body on the display: its layout, the progress bar's forms,
// the fact card and the rotation following the body on and off screen. Pictures go to
// build/test-output/overlay-*.png.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/FilmFactTable.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"
#include "app/ui/overlay/OverlayTheme.h"
#include "tests/support/Units.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Batch = WaveformViewModel::BatchLearn;
using Summary = WaveformViewModel::LearnSummary;
using qv::test::kMs;

class LearningOverlayViewTest : public ::testing::Test {
protected:
    // The view goes first (harness last), while the presenter it binds to is still there.
    FilmFactRotator rotator{FilmFactTable::load(FilmFactTable::bundledPath()), std::mt19937_64(20)};
    std::unique_ptr<LearningOverlayPresenter> presenter;
    ViewHarness harness;

    void show(LearningOverlayPresenter::LearnState state) {
        presenter = std::make_unique<LearningOverlayPresenter>(harness.mainExecutor(), rotator);
        presenter->setLearnState(std::move(state));
        ASSERT_TRUE(harness.show(
            UiEngine::viewUrl(QStringLiteral("LearningOverlayView")), QSize(780, 420),
            {{"presenter", QVariant::fromValue(static_cast<QObject*>(presenter.get()))}}))
            << harness.error().toStdString();
    }
    QQuickItem* item(const char* name) {
        QQuickItem* found = harness.find(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QRectF rectOf(const char* name) {
        QQuickItem* found = item(name);
        if (!found) return {};
        return found->mapRectToItem(harness.root(), QRectF(0, 0, found->width(), found->height()));
    }
    QString text(const char* name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // The fact comes in 0.35 s after the body appears; its fade-in takes 0.45 s of real time.
    void bringInFact() {
        harness.clock().advance(350 * kMs);
        ASSERT_TRUE(presenter->hasFact());
        ASSERT_TRUE(harness.waitFor([&] { return item("factFading")->opacity() == 1.0; }, 3000));
    }
    void expectNoWarnings() {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warningsText().toStdString();
    }
};

TEST_F(LearningOverlayViewTest, WhileThePluginScans) {
    show({});
    EXPECT_EQ(harness.root()->width(), 780);
    EXPECT_EQ(harness.root()->height(), 420);
    EXPECT_EQ(text("title"), "Learning waveform");
    EXPECT_EQ(text("subtitle"), "");
    EXPECT_NE(harness.find(QStringLiteral("indeterminateBar")), nullptr);
    EXPECT_EQ(harness.find(QStringLiteral("batchBar")), nullptr);
    EXPECT_EQ(rectOf("progressBar"), QRectF(80, rectOf("progressBar").y(), 620, 5));

    // The waveform: 132 × 46, centred; the rows from it to the fact card centred above the Esc
    // hint, which ends 20 above the bottom.
    const QRectF wave = rectOf("scanningWaveform");
    EXPECT_EQ(wave.size(), QSizeF(132, 46));
    EXPECT_EQ(wave.x(), 324);
    const QRectF esc = rectOf("escHint");
    EXPECT_DOUBLE_EQ(esc.bottom(), 400);
    const QRectF facts = rectOf("factArea");
    EXPECT_EQ(facts.size(), QSizeF(620, 116));
    EXPECT_NEAR(wave.top(), esc.top() - facts.bottom(), 1.0);
    // Gaps: 18 below the waveform, 22 above the bar, 26 above the fact card.
    EXPECT_DOUBLE_EQ(rectOf("title").top() - wave.bottom(), 18);
    EXPECT_DOUBLE_EQ(facts.top() - rectOf("progressBar").bottom(), 26);
    // The empty subtitle keeps its 16-high box.
    EXPECT_DOUBLE_EQ(rectOf("progressBar").top() - rectOf("title").bottom(), 16 + 22);

    // Before the first 0.35 s the card is empty; then the fact fades in.
    EXPECT_TRUE(presenter->rotationRunning());
    harness.clock().advance(349 * kMs);
    EXPECT_FALSE(item("factCard")->isVisible());
    bringInFact();
    EXPECT_TRUE(item("factCard")->isVisible());
    EXPECT_EQ(text("factHeading"), "Did you know?");
    EXPECT_EQ(text("factText"), presenter->factText());
    EXPECT_EQ(text("factCaption"), presenter->factCaption());

    const QImage image = harness.grab();
    harness.grabTo(QStringLiteral("overlay-scanning"));
    EXPECT_LE(test::distance(pixelAt(image, {5, 5}), OverlayTheme::bg()), 3);
    EXPECT_LE(test::distance(pixelAt(image, {wave.x() + 66, wave.y() + 40}), OverlayTheme::playheadRed()),
              12);
    expectNoWarnings();
}

TEST_F(LearningOverlayViewTest, ReelTwoOfFourWithAFact) {
    show({{}, Batch{Uuid::random(), 2, 4}, 0.5, "R2 main titles v3"});
    EXPECT_EQ(text("title"), "Learning reel 2/4");
    EXPECT_EQ(text("subtitle"), "R2 main titles v3");
    EXPECT_DOUBLE_EQ(item("progressFill")->width(), 232.5);
    EXPECT_TRUE(item("progressSpan")->isVisible());
    EXPECT_DOUBLE_EQ(item("progressSpan")->width(), 310);
    bringInFact();

    const QImage image = harness.grab();
    harness.grabTo(QStringLiteral("overlay-batch-2-of-4"));
    const QRectF bar = rectOf("progressBar");
    const qreal mid = bar.center().y();
    EXPECT_LE(test::distance(pixelAt(image, {bar.x() + 120, mid}), OverlayTheme::accent()), 6);
    // The light span is between the fill and the track.
    const QColor span = pixelAt(image, {bar.x() + 270, mid});
    const QColor track = pixelAt(image, {bar.x() + 500, mid});
    EXPECT_GT(span.blue(), track.blue() + 20);
    EXPECT_LT(span.blue(), OverlayTheme::accent().blue() - 20);

    // The fill moves to a new fraction on its 0.25 s animation: its first step on the way (a frame
    // may take longer than 20 ms to come on a loaded machine) is short of the end.
    presenter->setLearnState({{}, Batch{Uuid::random(), 3, 4}, 0.0, "R3"});
    ASSERT_TRUE(harness.waitFor([&] { return item("progressFill")->width() != 232.5; }, 2000));
    const qreal moving = item("progressFill")->width();
    EXPECT_GT(moving, 232.5);
    EXPECT_LT(moving, 310);
    ASSERT_TRUE(harness.waitFor([&] { return item("progressFill")->width() == 310; }, 2000));
    expectNoWarnings();
}

TEST_F(LearningOverlayViewTest, BatchOfOne) {
    show({{}, Batch{Uuid::random(), 1, 1}, 0.25, "Feature reel"});
    EXPECT_EQ(text("title"), "Learning waveform");
    EXPECT_EQ(text("subtitle"), "Feature reel");
    EXPECT_FALSE(item("progressSpan")->isVisible());
    EXPECT_DOUBLE_EQ(item("progressFill")->width(), 155);
    bringInFact();
    harness.grabTo(QStringLiteral("overlay-batch-of-one"));
    expectNoWarnings();
}

TEST_F(LearningOverlayViewTest, SweepingBarStartsAfreshEachTimeItIsMade) {
    show({});
    // The bars made so far (one a Loader let go of may still wait for its deletion).
    auto shapes = [&] {
        return harness.root()->findChildren<QQuickItem*>(QStringLiteral("indeterminateBarShape"));
    };
    ASSERT_EQ(shapes().size(), 1);
    QQuickItem* first = shapes().front();
    harness.wait(300);
    const qreal swept = first->property("phase").toReal();
    EXPECT_GT(swept, -0.35);
    EXPECT_LE(swept, 1.0);

    presenter->setLearnState({{}, Batch{Uuid::random(), 1, 2}, 0.0, ""});
    presenter->setLearnState({});
    QQuickItem* second = nullptr;
    for (QQuickItem* shape : shapes())
        if (shape != first) second = shape;
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->property("phase").toReal(), -0.35);
    expectNoWarnings();
}

TEST_F(LearningOverlayViewTest, RotationFollowsTheBodyOnAndOffScreen) {
    show({{}, Batch{Uuid::random(), 1, 2}, 0.0, ""});
    EXPECT_TRUE(presenter->rotationRunning());
    bringInFact();
    const QString fact = presenter->factText();

    // A summary replaces the body: the rotation ends, the fact stays.
    presenter->setLearnState({Summary{2, 2, ""}, {}, {}, {}});
    EXPECT_FALSE(item("learningBody")->isVisible());
    EXPECT_TRUE(item("summaryBody")->isVisible());
    EXPECT_FALSE(presenter->rotationRunning());
    harness.clock().advance(60'000 * kMs);
    EXPECT_EQ(presenter->factText(), fact);

    // The body again: a fresh rotation fades the last fact out and brings the next one.
    presenter->setLearnState({});
    EXPECT_TRUE(presenter->rotationRunning());
    EXPECT_EQ(presenter->factText(), fact);
    harness.clock().advance(350 * kMs);
    EXPECT_NE(presenter->factText(), fact);

    // The window hidden: the rotation ends.
    harness.window()->hide();
    ASSERT_TRUE(harness.waitFor([&] { return !presenter->rotationRunning(); }));
    expectNoWarnings();
}

TEST_F(LearningOverlayViewTest, ShownAndHiddenBesideRepaintingWindows) {
    // A console-like window that repaints without pause (a glow whose spread moves) and a
    // prompt, both rendering while the overlay comes and goes. The glow's radius stays: each
    // radius is a shader of its own, which the software renderer compiles for seconds, and the
    // overlay's hide then waited on those compiles instead of on the windows' drawing.
    ViewHarness console;
    ASSERT_TRUE(console.showSource(R"(
import QtQuick
import Qt5Compat.GraphicalEffects
Rectangle {
    color: "#202020"
    Rectangle { id: shape; x: 60; y: 60; width: 200; height: 80; radius: 12; color: "#30d158" }
    Glow {
        anchors.fill: shape
        source: shape
        color: "#30d158"
        samples: 33
        radius: 16
        NumberAnimation on spread { from: 0; to: 0.5; duration: 400; loops: Animation.Infinite }
    }
}
)", QSize(640, 400)))
        << console.error().toStdString();
    ViewHarness prompt;
    ASSERT_TRUE(prompt.showSource(R"(
import QtQuick
Rectangle {
    color: "#303030"
    Rectangle { width: 120; height: 28; radius: 6; anchors.centerIn: parent; color: "#0a84ff" }
}
)", QSize(320, 160)))
        << prompt.error().toStdString();
    show({});
    QQuickWindow* overlay = harness.window();
    int consoleFrames = 0;
    QObject::connect(console.window(), &QQuickWindow::frameSwapped, console.window(),
                     [&consoleFrames] { ++consoleFrames; }, Qt::DirectConnection);
    for (int i = 0; i < 50; ++i) {
        overlay->hide();
        prompt.window()->requestUpdate();
        harness.wait(5);
        overlay->show();
        int overlayFrames = 0;
        auto counting = QObject::connect(overlay, &QQuickWindow::frameSwapped, overlay,
                                         [&overlayFrames] { ++overlayFrames; },
                                         Qt::DirectConnection);
        ASSERT_TRUE(harness.waitFor([&] { return overlayFrames > 0; }, 10000)) << "round " << i;
        QObject::disconnect(counting);
    }
    // The console went on drawing all along.
    EXPECT_GT(consoleFrames, 50);
    expectNoWarnings();
}

}  // namespace
}  // namespace qv::ui
