// The console's waveform and timecode cards on the X display: pictures of the waveform card
// (both panels expanded with band 2 lacking data, both bands hidden) and of the timecode card
// (on, off, collapsed); real drags on the Lookahead and "Horizontal position" sliders; a click
// on panel 1's header moving the swap button with the gap; Return in an emptied name field.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <memory>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/AccessibleEventLog.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;

// The item of that objectName under `root` (the first met, depth first), or null.
QQuickItem* findIn(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findIn(child, name)) return found;
    return nullptr;
}

class ConsoleCardsViewTest : public test::ModelFixture {
protected:
    test::AlwaysShownConsole visibility;
    AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<ProConsoleController> console;
    std::unique_ptr<ViewHarness> harness;

    void SetUp() override {
        build();
        captureLines();
        harness = std::make_unique<ViewHarness>();
        console = std::make_unique<ProConsoleController>(*model, visibility, a11y, noLogo);
    }
    void TearDown() override {
        harness.reset();  // the view goes before its controllers
        console.reset();
    }

    // One card in a ProCard of the control column's width (300 less 14 on each side), or wider.
    bool showCard(const char* card, int height, int windowWidth = 300) {
        const QByteArray source = QByteArray(R"(
            import QtQuick
            import Quorvelle.Ui
            HintLayer {
                id: root
                required property ProConsoleController consoleController
                Rectangle { anchors.fill: parent; color: ProTheme.bg }
                ProCard {
                    x: 14; y: 14; width: parent.width - 28
                    )") + card + R"( { objectName: "card"; controller: root.consoleController.)" +
                                  (QByteArray(card) == "WaveformCard" ? "waveformCard"
                                                                      : "timecodeCard") +
                                  R"( }
                }
            })";
        const bool shown =
            harness->showSource(source, QSize(windowWidth, height),
                                {{"consoleController", QVariant::fromValue(console.get())}});
        EXPECT_TRUE(shown) << harness->error().toStdString();
        return shown;
    }
    QQuickItem* find(const char* name) {
        QQuickItem* item = harness->find(QString::fromUtf8(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    QQuickItem* findIn(const char* parent, const char* name) {
        QQuickItem* item = ui::findIn(find(parent), QString::fromUtf8(name));
        EXPECT_NE(item, nullptr) << parent << " / " << name;
        return item;
    }
    void settle() { harness->wait(50); }

    // A press at the slider's point for `from`, a move to the point for `to` and a release
    // there, in the slider's own coordinates.
    void drag(QQuickItem* slider, double fromX, double toX) {
        QQuickWindow* window = harness->window();
        const double y = slider->height() / 2;
        const QPoint start = slider->mapToScene(QPointF(fromX, y)).toPoint();
        const QPoint end = slider->mapToScene(QPointF(toX, y)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(window, (start + end) / 2);
        QTest::mouseMove(window, end);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    }
    // The slider's x for a value of its range (the thumb's travel is its width less 14).
    static double xFor(QQuickItem* slider, double value, double lower, double upper) {
        return 7 + (slider->width() - 14) * (value - lower) / (upper - lower);
    }
};

TEST_F(ConsoleCardsViewTest, WaveformCardPictures) {
    Access::setPluginConnected(*model, true);
    model->setWaveform1Name("Dialog");
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    model->setExpandedWaveforms({1, 2});
    ASSERT_TRUE(showCard("WaveformCard", 1010));
    settle();
    EXPECT_FALSE(findIn("band1Panel", "noDataBadge")->isVisible());
    EXPECT_TRUE(findIn("band2Panel", "noDataBadge")->isVisible());
    EXPECT_EQ(findIn("band1Panel", "bandName")->property("text").toString(),
              QStringLiteral("Dialog"));
    EXPECT_EQ(findIn("lookaheadRow", "sliderReadout")->property("text").toString(),
              QStringLiteral("9.0 s"));
    EXPECT_EQ(findIn("band1Panel", "sliderReadout")->property("text").toString(),
              QStringLiteral("86%"));
    EXPECT_TRUE(find("clearWaveformButton")->isEnabled());
    // The card's content ends within the window.
    const QQuickItem* clear = find("clearWaveformButton");
    EXPECT_LE(clear->mapToScene(QPointF(0, clear->height())).y(), 1010 - 14);
    EXPECT_FALSE(harness->grabTo(QStringLiteral("console-waveform-card-expanded")).isEmpty());

    // Both bands hidden: the look rows are greyed and ignore the pointer; the rest works.
    model->setWaveformVisible(false);
    model->setWaveform2Visible(false);
    settle();
    EXPECT_FALSE(find("lookControls")->isEnabled());
    EXPECT_FALSE(findIn("band1Panel", "bandSettings")->isEnabled());
    EXPECT_TRUE(findIn("band1Panel", "bandVisibilitySwitch")->isEnabled());
    EXPECT_TRUE(findIn("band1Panel", "bandLearnSwitch")->isEnabled());
    EXPECT_TRUE(find("swapButton")->isEnabled());
    EXPECT_TRUE(find("importLookCheckbox")->isEnabled());
    QQuickItem* lookahead = findIn("lookaheadRow", "brandSlider");
    harness->click(lookahead, QPointF(xFor(lookahead, 14, 5, 15), lookahead->height() / 2));
    EXPECT_EQ(model->lookaheadSeconds(), 9) << "a disabled slider takes no click";
    harness->click(findIn("band1Panel", "bandVisibilitySwitch"));
    EXPECT_TRUE(model->waveformVisible());
    model->setWaveformVisible(false);
    settle();
    EXPECT_FALSE(harness->grabTo(QStringLiteral("console-waveform-card-hidden")).isEmpty());
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warningsText().toStdString();
}

// The cards are shown wider than in the console, so that a pixel of pointer travel is finer
// than a detent's reach.
TEST_F(ConsoleCardsViewTest, DragsSetTheLookaheadAndSnapTheHorizontalPosition) {
    ASSERT_TRUE(showCard("WaveformCard", 1010, 600));
    settle();
    QQuickItem* lookahead = findIn("lookaheadRow", "brandSlider");
    ASSERT_GT(lookahead->width(), 300);
    // From 9 s to just past 7.25 s: the half grid gives 7.5.
    drag(lookahead, xFor(lookahead, 9, 5, 15), xFor(lookahead, 7.3, 5, 15));
    EXPECT_EQ(model->lookaheadSeconds(), 7.5);
    settle();
    EXPECT_EQ(findIn("lookaheadRow", "sliderReadout")->property("text").toString(),
              QStringLiteral("7.5 s"));
    // A plain click moves the thumb too.
    harness->click(lookahead, QPointF(xFor(lookahead, 12.1, 5, 15), lookahead->height() / 2));
    EXPECT_EQ(model->lookaheadSeconds(), 12.0);
    // The thumb follows the value.
    settle();
    const QQuickItem* thumb = findIn("lookaheadRow", "sliderThumb");
    EXPECT_NEAR(thumb->x() + thumb->width() / 2, xFor(lookahead, 12, 5, 15), 0.5);

    ASSERT_TRUE(showCard("TimecodeCard", 400, 600));
    settle();
    QQuickItem* horizontal = findIn("tcHorizontalRow", "brandSlider");
    ASSERT_EQ(findIn("tcHorizontalRow", "detentMark") != nullptr, true);
    drag(horizontal, xFor(horizontal, 0.14, 0, 1), xFor(horizontal, 0.485, 0, 1));
    EXPECT_EQ(model->tcCenterX(), 0.5);
    drag(horizontal, xFor(horizontal, 0.5, 0, 1), xFor(horizontal, 0.4, 0, 1));
    EXPECT_NEAR(model->tcCenterX(), 0.4, 0.01) << "no detent that far";
    EXPECT_NE(model->tcCenterX(), 0.5);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warningsText().toStdString();
}

TEST_F(ConsoleCardsViewTest, SwapButtonStaysCentredInTheGap) {
    model->setExpandedWaveforms({});
    ASSERT_TRUE(showCard("WaveformCard", 1010));
    QQuickItem* stack = find("waveformStack");
    QQuickItem* panel1 = find("band1Panel");
    QQuickItem* button = find("swapButton");
    auto centredInGap = [&] {
        const double bottom = panel1->mapToItem(stack, QPointF(0, panel1->height())).y();
        const QPointF centre = button->mapToItem(stack, QPointF(16, 16));
        return std::abs(centre.y() - (bottom + 5)) < 0.01 &&
               std::abs(centre.x() - stack->width() / 2) < 0.51;
    };
    ASSERT_TRUE(harness->waitFor(centredInGap, 5000));
    const double collapsedY = button->mapToItem(stack, QPointF(0, 0)).y();

    harness->click(findIn("band1Panel", "bandHeaderButton"));
    EXPECT_EQ(model->expandedWaveforms(), std::set<int>{1});
    // Panel 1 grows by its settings; the button goes down with its bottom edge.
    ASSERT_TRUE(harness->waitFor(
        [&] {
            return button->mapToItem(stack, QPointF(0, 0)).y() > collapsedY + 100 && centredInGap();
        },
        5000));
    EXPECT_FALSE(harness->grabTo(QStringLiteral("console-waveform-card-panel1-open")).isEmpty());

    // A click on the button swaps the bands.
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 2);
    harness->click(button);
    EXPECT_EQ(model->dataSource(), WaveformViewModel::DataSource::plugin);
    EXPECT_FALSE(model->waveform2HasData());
}

TEST_F(ConsoleCardsViewTest, ReturnInAnEmptiedNameFieldRestoresTheDefaultName) {
    Access::setPluginConnected(*model, true);
    model->setWaveform1Name("Dialog");
    model->setExpandedWaveforms({1});
    ASSERT_TRUE(showCard("WaveformCard", 1010));
    QQuickItem* field = findIn("band1Panel", "bandNameField");
    ASSERT_EQ(field->property("text").toString(), QStringLiteral("Dialog"));

    harness->click(field);
    ASSERT_TRUE(harness->waitFor([&] { return console->state()->editingNameSlot() == 1; }, 5000));
    ASSERT_TRUE(harness->key(Qt::Key_A, Qt::ControlModifier));
    ASSERT_TRUE(harness->key(Qt::Key_Backspace));
    EXPECT_EQ(model->waveform1Name(), "");
    EXPECT_EQ(findIn("band1Panel", "bandName")->property("text").toString(),
              QStringLiteral("Waveform 1"))
        << "the header never shows an empty name";

    ASSERT_TRUE(harness->key(Qt::Key_Return));
    EXPECT_EQ(console->state()->editingNameSlot(), std::nullopt);
    EXPECT_EQ(model->waveform1Name(), "Waveform 1");
    EXPECT_TRUE(harness->waitFor([&] { return !field->hasActiveFocus(); }, 5000));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Waveform 1"));
}

TEST_F(ConsoleCardsViewTest, SliderRowIsOneAccessibleSlider) {
    ASSERT_TRUE(showCard("WaveformCard", 1010));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(find("lookaheadRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Slider);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Lookahead"));
    // The slider's own value in its range, moved a step by each arrow key, is what a reader
    // speaks; the readout is its description. The label, slider and readout are not elements of
    // their own.
    QAccessibleValueInterface* value = row->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 9.0);
    EXPECT_EQ(value->minimumValue().toDouble(), 5.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 15.0);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 0.5);
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("9.0 s"));
    EXPECT_EQ(row->childCount(), 0);
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
    const test::AccessibleEventLog events;
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(model->lookaheadSeconds(), 9.5);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(model->lookaheadSeconds(), 8.5);
    EXPECT_EQ(value->currentValue().toDouble(), 8.5);
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("8.5 s"));
    // Each move is told, so that a reader speaks the new value.
    EXPECT_EQ(events.count(find("lookaheadRow"), QAccessible::ValueChanged), 3u);

    // Outline has no step: a twentieth of its range, not snapped.
    QAccessibleInterface* outline = QAccessible::queryAccessibleInterface(find("outlineRow"));
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->actionInterface(), nullptr);
    EXPECT_DOUBLE_EQ(outline->valueInterface()->minimumStepSize().toDouble(), 0.05);
    outline->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(model->waveformOutline(), 0.55);
}

TEST_F(ConsoleCardsViewTest, TimecodeCardPictures) {
    ASSERT_TRUE(showCard("TimecodeCard", 300));
    settle();
    EXPECT_EQ(findIn("tcSizeRow", "sliderReadout")->property("text").toString(),
              QStringLiteral("25%"));
    EXPECT_EQ(findIn("tcBackgroundRow", "sliderReadout")->property("text").toString(),
              QStringLiteral("0 %"));
    EXPECT_TRUE(find("timecodeSettings")->isVisible());
    EXPECT_TRUE(find("timecodeSettings")->isEnabled());
    EXPECT_FALSE(harness->grabTo(QStringLiteral("console-timecode-card-on")).isEmpty());

    harness->click(find("timecodeSwitch"));
    EXPECT_FALSE(model->tcEnabled());
    settle();
    EXPECT_FALSE(find("timecodeSettings")->isEnabled());
    EXPECT_TRUE(find("timecodeExpandButton")->isEnabled());
    EXPECT_FALSE(harness->grabTo(QStringLiteral("console-timecode-card-off")).isEmpty());

    harness->click(find("timecodeExpandButton"));
    EXPECT_FALSE(model->tcCardExpanded());
    EXPECT_FALSE(model->tcEnabled()) << "collapsing leaves the switch";
    settle();
    EXPECT_FALSE(find("timecodeSettings")->isVisible());
    EXPECT_FALSE(harness->grabTo(QStringLiteral("console-timecode-card-collapsed")).isEmpty());
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warningsText().toStdString();
}

}  // namespace
}  // namespace qv::ui
