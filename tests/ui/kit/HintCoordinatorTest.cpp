/*
 * Runs hover hints against a clock that the tests move by hand, so delays are exact and nothing
 * really waits. Each modifier gets hover, tap and disappearance calls directly and passes them to
 * a shared coordinator, which keeps the active layer hint and the time a visible hint was last
 * left. Hints under a layer are read from the coordinator, the others from the modifier's own
 * showing() and bubbleFrame(). A hint normally waits 350 ms, but shows at once when another was
 * left less than 1200 ms before.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include <memory>

#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/HoverHintModifier.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/Units.h"

namespace qv::ui {
namespace {

using qv::test::kMs;

// Hints over plain items on virtual time. `layered` puts them under an item that carries a layer
// id, as HintLayer does; the others draw their own bubbles.
class HintCoordinatorTest : public ::testing::Test {
protected:
    // The order of these members matters: the executor is built on the clock and the coordinator
    // on the executor, and they are destroyed in reverse.
    VirtualClock clock;
    ManualExecutor main{clock};
    HintCoordinator coordinator{main};
    QQuickItem root;
    QQuickItem layer;

    void SetUp() override {
        root.setSize({1000, 800});
        layer.setParentItem(&root);
        layer.setSize({1000, 800});
        layer.setProperty("hintLayerId", coordinator.newLayerId());
    }

    // Makes an item at the given frame and a modifier bound to it. The caller owns the modifier
    // while the fixture keeps the item, so the target outlives the modifier a test holds.
    std::unique_ptr<HoverHintModifier> hint(const QString& text, bool layered,
                                            QRectF frame = {300, 300, 40, 20}) {
        auto item = std::make_unique<QQuickItem>();
        item->setParentItem(layered ? &layer : &root);
        item->setPosition(frame.topLeft());
        item->setSize(frame.size());
        auto modifier = std::make_unique<HoverHintModifier>();
        modifier->setCoordinator(&coordinator);
        modifier->setText(text);
        modifier->setTarget(item.get());
        items_.push_back(std::move(item));
        return modifier;
    }

    void advanceMs(int64_t ms) { clock.advance(ms * kMs); }

private:
    std::vector<std::unique_ptr<QQuickItem>> items_;
};

TEST_F(HintCoordinatorTest, ShortHoverShowsNothingAndKeepsTheNextHintWaiting) {
    auto a = hint("Play", false);
    a->hoverChanged(true);
    // One millisecond short of the delay. The long advance after the exit shows that the pending
    // show was dropped and not merely late.
    advanceMs(349);
    a->hoverChanged(false);
    advanceMs(1000);
    EXPECT_FALSE(a->showing());
    EXPECT_FALSE(coordinator.lastHiddenAt().has_value());

    auto b = hint("Stop", false);
    b->hoverChanged(true);
    // 1 + 349 = 350, so the second hint waits its full delay: the first was never visible and
    // earned it no shortcut.
    advanceMs(1);
    EXPECT_FALSE(b->showing());
    advanceMs(349);
    EXPECT_TRUE(b->showing());
}

TEST_F(HintCoordinatorTest, NextControlWithinTheWindowShowsAtOnceAfterItWaits) {
    auto a = hint("Play", false);
    auto b = hint("Stop", false, {400, 300, 40, 20});
    a->hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(a->showing());
    a->hoverChanged(false);
    EXPECT_FALSE(a->showing());
    EXPECT_EQ(coordinator.lastHiddenAt(), std::optional<int64_t>(main.now()));

    // One millisecond inside the window, so the second hint shows without any advance of the
    // clock.
    advanceMs(1199);
    b->hoverChanged(true);
    EXPECT_TRUE(b->showing());
    b->hoverChanged(false);

    // Leaving b started a new window. Exactly 1200 ms later it is over, so the next hover has to
    // wait again.
    advanceMs(1200);
    a->hoverChanged(true);
    EXPECT_FALSE(a->showing());
    advanceMs(350);
    EXPECT_TRUE(a->showing());
}

TEST_F(HintCoordinatorTest, TapDismissesEverythingAndClearsImmediacy) {
    auto a = hint("Play", false);
    auto b = hint("Stop", true);
    a->hoverChanged(true);
    advanceMs(350);
    a->hoverChanged(false);
    b->hoverChanged(true);  // at once: a visible hint was just left
    ASSERT_TRUE(coordinator.active().has_value());
    a->hoverChanged(true);
    // The active hint on the layer belongs to b, yet a tap on a takes it down too and forgets when
    // a hint was last left.
    a->tapped();
    EXPECT_FALSE(coordinator.active().has_value());
    EXPECT_FALSE(coordinator.lastHiddenAt().has_value());
    EXPECT_FALSE(a->showing());
    // Hovering again waits the whole delay.
    a->hoverChanged(false);
    a->hoverChanged(true);
    advanceMs(349);
    EXPECT_FALSE(a->showing());
    advanceMs(1);
    EXPECT_TRUE(a->showing());
}

TEST_F(HintCoordinatorTest, DismissCancelsPendingShows) {
    auto a = hint("Play", false);
    a->hoverChanged(true);
    advanceMs(100);
    coordinator.dismissAll();
    // Far beyond the 250 ms that were left, so a show still pending would have appeared.
    advanceMs(1000);
    EXPECT_FALSE(a->showing());
}

TEST_F(HintCoordinatorTest, DisappearanceAndDismissSignalLeaveLastHiddenAt) {
    auto a = hint("Play", true);
    a->hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(coordinator.active().has_value());
    // Unlike a hover exit, this removes the hint without recording a time, so the next control
    // gets no immediate hint.
    a->disappeared();
    EXPECT_FALSE(coordinator.active().has_value());
    EXPECT_FALSE(coordinator.lastHiddenAt().has_value());

    a->hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(coordinator.active().has_value());
    // The hint is gone when the call returns; the clock is not advanced before the checks.
    coordinator.postDismissHints();
    EXPECT_FALSE(coordinator.active().has_value());
    EXPECT_FALSE(coordinator.lastHiddenAt().has_value());
}

TEST_F(HintCoordinatorTest, DestroyedControlTakesItsHintWithIt) {
    auto a = hint("Play", true);
    a->hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(coordinator.active().has_value());
    // Destroys the modifier alone, while its item stays with the fixture. The active hint must not
    // outlast its owner.
    a.reset();
    EXPECT_FALSE(coordinator.active().has_value());
}

TEST_F(HintCoordinatorTest, OnALayerASecondHintReplacesTheFirst) {
    auto a = hint("Play", true, {100, 300, 40, 20});
    auto b = hint("Stop", true, {500, 300, 40, 20});
    a->hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(coordinator.active().has_value());
    EXPECT_EQ(coordinator.active()->owner, a->ownerId());
    EXPECT_FALSE(a->showing());  // the layer draws it
    b->hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(coordinator.active().has_value());
    EXPECT_EQ(coordinator.active()->owner, b->ownerId());
    EXPECT_EQ(coordinator.activeText(), "Stop");
    // The layer fills the root from 0, 0, so the anchor equals the frame the item was given.
    EXPECT_EQ(coordinator.activeAnchor(), QRectF(500, 300, 40, 20));
    EXPECT_EQ(coordinator.activeLayer(), layer.property("hintLayerId").toInt());
    // a's exit no longer owns the active hint: it hides nothing and does not count as a
    // visible hint left.
    a->hoverChanged(false);
    EXPECT_TRUE(coordinator.active().has_value());
    EXPECT_FALSE(coordinator.lastHiddenAt().has_value());
}

// A toggle's hint changes its words while it is on screen (the colour panel closed with Escape
// while the pointer rests on its button): the hint on screen, drawn by a layer or by itself, says
// the new words; a hint not on screen stays hidden.
TEST_F(HintCoordinatorTest, AShownHintTakesItsNewText) {
    auto layered = hint("Close color picker", true);
    layered->hoverChanged(true);
    advanceMs(350);
    ASSERT_EQ(coordinator.activeText(), "Close color picker");
    // No time passes between the new text and the check: a visible hint is updated in place, with
    // the same owner and without a new delay.
    layered->setText("Open color picker");
    EXPECT_EQ(coordinator.activeText(), "Open color picker");
    EXPECT_EQ(coordinator.active()->owner, layered->ownerId());
    layered->hoverChanged(false);

    // A bubble of its own is measured again for its new words.
    auto own = hint("Hide", false);
    own->hoverChanged(true);
    // Longer than the 350 ms delay, so the bubble is up whether it appeared at once or had to
    // wait.
    advanceMs(1200);
    ASSERT_TRUE(own->showing());
    const double shortWidth = own->bubbleFrame().width();
    own->setText("Show all characteristics");
    EXPECT_TRUE(own->showing());
    // The margin of 20 makes sure the bubble really grew with the text and did not differ by mere
    // rounding.
    EXPECT_GT(own->bubbleFrame().width(), shortWidth + 20);
    own->hoverChanged(false);

    auto hidden = hint("Close color picker", true);
    // This control was never hovered, so new words alone must not bring up a hint.
    hidden->setText("Open color picker");
    EXPECT_FALSE(coordinator.active().has_value());
    EXPECT_FALSE(hidden->showing());
}

TEST_F(HintCoordinatorTest, OwnBubbleSitsAboveTheControlInItsCoordinates) {
    QQuickItem container;
    container.setParentItem(&root);
    container.setSize({600, 800});
    // The modifier takes its container width from this property on the target's parent. The item's
    // centre is at 560 + 15 = 575, close to the right edge of 600 but far from that of the 1000
    // wide root, so the width decides the alignment.
    container.setProperty("hintContainerWidth", 600.0);
    auto item = std::make_unique<QQuickItem>(&container);
    item->setParentItem(&container);
    item->setPosition({560, 300});
    item->setSize({30, 20});
    HoverHintModifier modifier;
    modifier.setCoordinator(&coordinator);
    modifier.setText("Settings");
    modifier.setTarget(item.get());
    EXPECT_EQ(modifier.containerWidth(), 600);
    modifier.hoverChanged(true);
    advanceMs(350);
    ASSERT_TRUE(modifier.showing());
    const QRectF bubble = modifier.bubbleFrame();
    EXPECT_DOUBLE_EQ(bubble.right(), 30);  // trailing: flush with the control's right edge
    // The frame is relative to the control, whose top is 0, so -6 is the gap of 6 above it.
    EXPECT_DOUBLE_EQ(bubble.bottom(), -6);
}

}  // namespace
}  // namespace qv::ui
