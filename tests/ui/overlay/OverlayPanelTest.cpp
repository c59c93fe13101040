// The learning overlay's real panel on the X display, driven by its controller: the summary's
// four Accessibility areas (pictures in build/test-output/overlay-summary-*.png), Esc on the
// shown summary, and Return and the check box in the summary body.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/ClientLines.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/FilmFactTable.h"
#include "app/ui/overlay/LearningOverlayController.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"
#include "app/ui/overlay/OverlayPanel.h"
#include "app/ui/overlay/OverlaySummaryPresenter.h"
#include "app/ui/overlay/OverlayTheme.h"
#include "app/ui/overlay/QtOverlayPlatform.h"
#include "tests/fakes/FakeOverlayPlatform.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using Summary = WaveformViewModel::LearnSummary;

// Joins the real controller, panel and QML to the fixture's model. Two kinds of time are at work:
// clock.runDue() runs the model side's queued work, while harness.wait() and waitFor() let the
// window draw in real time. A step that needs both calls them in that order.
class OverlayPanelTest : public test::ModelFixture {
protected:
    // Comes first so that it is destroyed last of these members: the panel, owned through the
    // controller, uses this engine, the rotator and the screens until it goes.
    ViewHarness harness;  // the UI engine
    FilmFactRotator rotator{FilmFactTable::load(FilmFactTable::bundledPath()), std::mt19937_64(3)};
    QtOverlayScreens screens;
    // A fake in place of the desktop's frontmost application, while the screens are the real ones
    // of the display.
    test::FakeFrontmostApplication frontmost;
    std::unique_ptr<LearningOverlayController> controller;
    // Borrowed: the window belongs to whoever called makeWindow. Null until the controller has
    // asked for a window.
    OverlayPanel* panel = nullptr;
    std::vector<std::string> relaunches;

    void SetUp() override {
        build();
        LearningOverlayController::Platform platform;
        platform.screens = &screens;
        platform.frontmost = &frontmost;
        // Called when the controller wants its window. The parts are plain pointers into the
        // fixture, so model, executor, engine and rotator must outlive the panel.
        platform.makeWindow = [this](OverlayWindow::Events events, OverlaySummaryState& state) {
            OverlayPanel::Parts parts;
            parts.model = model.get();
            parts.main = &main;
            parts.engine = &harness.engine();
            parts.rotator = &rotator;
            // Only notes the label, so a test can press the restart button without anything being
            // restarted.
            parts.relaunch = [this](const std::string& label) { relaunches.push_back(label); };
            auto made = std::make_unique<OverlayPanel>(parts, std::move(events), state);
            // The address is kept before the ownership moves on in the return.
            panel = made.get();
            return std::unique_ptr<OverlayWindow>(std::move(made));
        };
        controller = std::make_unique<LearningOverlayController>(*model, main, platform);
        controller->subscribe(*model);
        clock.runDue();
    }
    // Runs while the panel still exists; any warning the QML engine gathered during a test fails
    // that test.
    void TearDown() override {
        EXPECT_TRUE(harness.engine().warnings().isEmpty())
            << harness.engine().warnings().join('\n').toStdString();
    }

    // A learn ends with `summary`; the panel shows it once drawn at its size.
    void endLearn(Summary summary) {
        // The window may be made only when the queued work runs, so the panel is looked at after
        // runDue(), not before. The size is read then too, as it belongs to this summary.
        Access::setLearnSummary(*model, summary);
        clock.runDue();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->root(), nullptr);
        const QSize size = controller->summarySize();
        ASSERT_TRUE(harness.waitFor(
            [&] {
                // Being exposed is not enough: the root may still have the size of an earlier
                // summary, and measurements taken then would be wrong.
                return panel->window()->isExposed() && panel->root()->size() == QSizeF(size);
            },
            5000));
        harness.wait(100);
    }
    // Searches by object name below the panel's root and gives null when there is no such item,
    // without failing the test; callers check for themselves.
    QQuickItem* item(const char* name) {
        return panel->root()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // An item that was never made and one that is hidden both count as not shown.
    bool shown(const char* name) {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // The file is for looking at; the checks use the returned image.
    QImage grab(const QString& name) {
        const QImage image = panel->window()->grabWindow();
        QDir().mkpath(ViewHarness::outputDir());
        image.save(ViewHarness::outputDir() + QStringLiteral("/overlay-summary-%1.png").arg(name));
        return image;
    }
};

// The slow flag brings the larger panel, 460 by 310 against 400 by 214, and with it one of three
// areas: the promotion by default, or the granted or relaunch area when its flag is set.
TEST_F(OverlayPanelTest, SummaryAreas) {
    struct Case {
        const char* name;
        Summary summary;
        bool slow, granted, relaunch;
        const char* area;  // null: none shown
        QSize size;
    };
    const Case cases[] = {
        {"promotion", {1, 1, "Bounced in 2 min 10 s"}, true, false, false, "promotionArea",
         QSize(460, 310)},
        {"granted", {2, 2, ""}, true, true, false, "grantedArea", QSize(460, 310)},
        {"relaunch", {1, 2, ""}, true, false, true, "relaunchArea", QSize(460, 310)},
        {"none", {2, 5, "Pro Tools quit"}, false, false, false, nullptr, QSize(400, 214)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all three flags, true or false, so none is left over from the case before
        // when the areas are checked. The two access flags are set after the summary is up, so the
        // area has to change in a panel already on screen.
        Access::setLearnSlowDualNoAX(*model, c.slow);
        Access::setLearnProjectedFastSeconds(*model, 97.0);
        endLearn(c.summary);
        Access::setAxAccessJustGranted(*model, c.granted);
        Access::setAxGrantedNeedsRelaunch(*model, c.relaunch);
        clock.runDue();
        harness.wait(100);

        EXPECT_EQ(panel->frame().size(), c.size);
        EXPECT_TRUE(panel->isVisible());
        // At most one area may show. The null test comes first because the last case has no area
        // name to compare with; all three must then be hidden.
        for (const char* area : {"promotionArea", "grantedArea", "relaunchArea"})
            EXPECT_EQ(shown(area), c.area && std::string(area) == c.area) << area;
        QQuickItem* ok = item("okButton");
        ASSERT_NE(ok, nullptr);
        // OK sits 20 above the bottom, and everything above it fits.
        const QRectF okRect = ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height()));
        // For a 310 high panel the button ends at 290, for a 214 high one at 194, give or take
        // half a pixel.
        EXPECT_NEAR(okRect.bottom(), c.size.height() - 20, 0.5);
        if (c.area) {
            QQuickItem* area = item(c.area);
            const QRectF areaRect =
                area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
            EXPECT_LE(areaRect.bottom() + 12, okRect.top());
        }

        const QImage image = grab(QString::fromLatin1(c.name));
        // The corners are clipped; inside, the overlay's background.
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
        // Taken near the left edge at half height: y 155 in the larger panel, 107 in the smaller.
        EXPECT_LE(test::distance(image.pixelColor(30, c.size.height() / 2), OverlayTheme::bg()), 6);

        model->dismissLearnSummary();
        clock.runDue();
        EXPECT_FALSE(panel->isVisible());
        // The summary body goes with its summary.
        ASSERT_TRUE(harness.waitFor([&] {
            // Items released with deleteLater() go only when their deferred delete event is
            // handled, so it is sent by hand here. Without this wait the next case could find the
            // old body's button by its name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return item("okButton") == nullptr;
        }));
    }
}

// The learn's refusals and its silent-track advice run to three or four lines: the summary grows
// to show each whole, with OK still 20 above its bottom and clear of the text.
TEST_F(OverlayPanelTest, LongReasonsAreShownWhole) {
    struct Case {
        const char* name;
        std::string reason;
        bool slow;
    };
    // The silent-track and disk texts come from the functions that write them, so the layout is
    // tried with the real wording. The disk case dereferences its result and so relies on a
    // refusal being given for this volume.
    const Case cases[] = {
        {"silent tracks", silentLearnReason({"Dialog Stem", "Music Stem"}), false},
        {"disk space",
         *diskSpaceRefusal(VolumeSpace{100'000'000, "Work Drive"}, 5400, 2), false},
        {"band exclusion",
         "Waveform 2 is set to learn, but no plug-in track is assigned to it. The connected "
         "track belongs to Waveform 1, which is excluded. Check the plug-in on Waveform 2's "
         "track is loaded, or use the swap button to move the track to Waveform 2.",
         false},
        {"silent tracks with the offer of access", silentLearnReason({"Dialog Stem"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Access::setLearnSlowDualNoAX(*model, c.slow);
        endLearn({0, 1, c.reason});
        QQuickItem* subtitle = item("summarySubtitle");
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->property("text").toString().toStdString(), c.reason);
        // Not cut short and more than two lines long: a text that fitted the usual box would prove
        // nothing about the growing.
        EXPECT_FALSE(subtitle->property("truncated").toBool());
        EXPECT_GT(subtitle->property("lineCount").toInt(), 2);
        // Only the height may grow; the width stays at what the slow flag gives.
        const QSize base = c.slow ? QSize(460, 310) : QSize(400, 214);
        EXPECT_EQ(panel->frame().width(), base.width());
        EXPECT_GT(panel->frame().height(), base.height());

        const QRectF text = test::sceneRect(subtitle);
        QQuickItem* box = item("summarySubtitleBox");
        // Measured with contentHeight, the height of the laid-out text itself, so text running out
        // of its item would be noticed. From the top down the order is text, progress bar, OK.
        EXPECT_GE(test::sceneRect(box).bottom() + 0.5, text.top() + subtitle->property(
                                                            "contentHeight").toDouble());
        const QRectF bar = test::sceneRect(item("summaryProgressBar"));
        EXPECT_LE(text.top() + subtitle->property("contentHeight").toDouble(), bar.top());
        const QRectF ok = test::sceneRect(item("okButton"));
        EXPECT_NEAR(ok.bottom(), panel->frame().height() - 20, 0.5);
        EXPECT_LE(bar.bottom(), ok.top());
        // The reference points into the array, so the difference is the case's index, 0 to 3. A
        // loop over copies would break this.
        grab(QStringLiteral("long-reason-%1").arg(&c - cases));

        model->dismissLearnSummary();
        clock.runDue();
        ASSERT_TRUE(harness.waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return item("okButton") == nullptr;
        }));
    }
}

// The key goes straight to the panel's window, and both the model and the panel must have reacted
// with no runDue() in between.
TEST_F(OverlayPanelTest, EscOnTheShownSummaryDismissesIt) {
    endLearn(Summary{1, 1, ""});
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClick(panel->window(), Qt::Key_Escape);
    EXPECT_FALSE(model->learnSummary().has_value());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(OverlayPanelTest, ReturnIsOkAndRestartRelaunches) {
    Access::setLearnSlowDualNoAX(*model, true);
    endLearn(Summary{1, 1, ""});
    // Set while the summary is up; the short wait lets the restart button appear before it is
    // looked up and clicked.
    Access::setAxGrantedNeedsRelaunch(*model, true);
    harness.wait(50);
    QQuickItem* restart = item("restartButton");
    ASSERT_NE(restart, nullptr);
    ASSERT_TRUE(restart->isVisible());
    // Mouse events take window coordinates, so the button's centre is mapped to the scene and
    // rounded to whole pixels.
    QTest::mouseClick(panel->window(), Qt::LeftButton, Qt::NoModifier,
                      restart->mapToScene(QPointF(restart->width() / 2, restart->height() / 2))
                          .toPoint());
    EXPECT_EQ(relaunches, std::vector<std::string>{"accessibilité accordée"});

    // Return answers in the panel once it has the keyboard.
    QElapsedTimer patience;
    // The window system grants the keyboard in its own time and may ignore a request, so
    // activation is asked for again every 500 ms, for about 10 s in all.
    patience.start();
    bool keyed = false;
    while (!keyed && patience.elapsed() < 10000) {
        panel->activateAndFocus();
        harness.waitFor([&] { return QGuiApplication::focusWindow() == panel->window(); }, 500);
        // waitFor() may also have ended by running out of time, so the focus is checked again
        // before the one key press.
        if (QGuiApplication::focusWindow() != panel->window()) continue;
        QTest::keyClick(panel->window(), Qt::Key_Return);
        keyed = true;
    }
    // Keeps a panel that never got the keyboard apart from one that ignored Return.
    ASSERT_TRUE(keyed) << "the panel never had the keyboard";
    EXPECT_FALSE(model->learnSummary().has_value());
    EXPECT_FALSE(panel->isVisible());
}

// The tick must reach the model as well as the picture, yet the promotion area stays until the
// summary goes: hiding it would shrink the panel under the mouse.
TEST_F(OverlayPanelTest, DontShowAgainTicksAtOnceAndKeepsTheSize) {
    Access::setLearnSlowDualNoAX(*model, true);
    endLearn(Summary{1, 1, ""});
    QQuickItem* box = item("dontShowAgain");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(panel->window(), Qt::LeftButton, Qt::NoModifier,
                      box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
    harness.wait(50);
    EXPECT_TRUE(model->axPromoSuppressed());
    EXPECT_EQ(item("dontShowAgainBox")->property("name").toString(), "checkmark.square.fill");
    EXPECT_TRUE(shown("promotionArea"));
    EXPECT_EQ(panel->frame().size(), QSize(460, 310));
    // The frame and the content are sized separately, so both are checked, here and after the new
    // summary value.
    EXPECT_EQ(panel->root()->size(), QSizeF(460, 310));
    // A new summary value keeps panel and content at one size.
    Access::setLearnSummary(*model, Summary{1, 1, "again"});
    harness.wait(50);
    EXPECT_EQ(panel->frame().size(), QSize(460, 310));
    EXPECT_EQ(item("overlayView")->size(), QSizeF(460, 310));
}

}  // namespace
}  // namespace qv::ui
