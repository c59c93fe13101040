// The state the console's parts share, on its own: its initial values, the typed members as
// QML reads them, and the swap-line reports.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/console/SwapLineKey.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"

namespace qv::ui {
namespace {

class ConsoleSharedStateTest : public ::testing::Test {
protected:
    VirtualClock clock;
    // Members are built in declaration order and each is built from the one above: the executor
    // from the clock, the state from the executor. Reordering them would hand out references to
    // objects that do not exist yet.
    ManualExecutor main{clock};
    ConsoleSharedState state{main};
};

TEST_F(ConsoleSharedStateTest, StartsAtTheInitialValues) {
    EXPECT_FALSE(state.isDropTargeted());
    EXPECT_EQ(state.tcQuanta(), 25);
    EXPECT_FALSE(state.tcDropFrame());
    EXPECT_FALSE(state.tcPullDown());
    EXPECT_EQ(state.flashOpacity(), 0.0);
    EXPECT_EQ(state.glowRadius(), 0.0);
    EXPECT_FALSE(state.showMIDIWarning());
    EXPECT_FALSE(state.showPluginLostWarning());
    EXPECT_FALSE(state.focusedReelId());
    EXPECT_EQ(state.focusedReelIdText(), QString());
    EXPECT_TRUE(state.expandedReelIds().empty());
    EXPECT_FALSE(state.editingNameSlot());
    EXPECT_EQ(state.editingNameSlotNumber(), 0);
    EXPECT_FALSE(state.showBatchImport());
    EXPECT_TRUE(state.batchImportRows().empty());
    EXPECT_FALSE(state.timecodeEntryRequest());
    EXPECT_FALSE(state.reelAlertRequest());
    EXPECT_EQ(state.swapLineY(), 0.0);
}

TEST_F(ConsoleSharedStateTest, TypedStateReachesQmlAsText) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    QSignalSpy focus(&state, &ConsoleSharedState::focusedReelIdChanged);
    state.setFocusedReelId(a);
    state.setFocusedReelId(a);
    EXPECT_EQ(focus.count(), 1) << "an unchanged value tells nothing";
    EXPECT_EQ(state.focusedReelIdText(), QString::fromStdString(a.text()));

    state.setExpandedReelIds({a, b});
    // Only size and membership are checked, so the order in which the ids come out stays free.
    EXPECT_EQ(state.expandedReelIdTexts().size(), 2);
    EXPECT_TRUE(state.expandedReelIdTexts().contains(QString::fromStdString(b.text())));

    // QML's 0 is "no name field has the focus".
    state.setEditingNameSlotNumber(2);
    EXPECT_EQ(state.editingNameSlot(), std::optional<int>(2));
    state.setEditingNameSlotNumber(0);
    EXPECT_FALSE(state.editingNameSlot());
}

TEST_F(ConsoleSharedStateTest, SwapLineReportsKeepTheLastNonZeroValue) {
    struct Step {
        double report;
        double value;
    };
    // The reports traced: 0 leaves the initial 0, 120.5 is taken, 0 keeps 120.5, 80 replaces it
    // although it is smaller, and the last two zeros keep 80. So the rule is "last non-zero", not
    // "largest".
    const Step steps[] = {{0, 0}, {120.5, 120.5}, {0, 120.5}, {80, 80}, {0, 80}, {0, 80}};
    QSignalSpy spy(&state, &ConsoleSharedState::swapLineYChanged);
    for (const Step& s : steps) {
        state.reportSwapLine(s.report);
        EXPECT_EQ(state.swapLineY(), s.value) << "after reporting " << s.report;
    }
    EXPECT_EQ(spy.count(), 2) << "only the two non-zero reports change it";

    // The same rule folded over several contributors.
    double combined = SwapLineKey::defaultValue;
    // The fold runs 0, 42, 42, 17, 17: a zero passes the earlier value on, and a later non-zero
    // wins even when smaller. A maximum would end at 42 and a sum at 59.
    for (double next : {0.0, 42.0, 0.0, 17.0, 0.0}) combined = SwapLineKey::reduce(combined, next);
    EXPECT_EQ(combined, 17.0);
    combined = SwapLineKey::defaultValue;
    // With nothing but zeros the fold stays at the default value.
    for (double next : {0.0, 0.0}) combined = SwapLineKey::reduce(combined, next);
    EXPECT_EQ(combined, 0.0);
}

}  // namespace
}  // namespace qv::ui
