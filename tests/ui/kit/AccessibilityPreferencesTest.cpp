/*
 * Checks how two accessibility preferences follow a simulated set of display options. The fixture
 * puts starting values into the simulation, hands it to the preferences object and keeps a raw
 * pointer, through which the tests later play a system change. Results are read back through the
 * getters and through the change signals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/kit/AccessibilityPreferences.h"
#include "platform/display/SimulatedDisplayOptions.h"

namespace qv::ui {
namespace {

struct Fixture {
    explicit Fixture(bool differentiate, bool reduce) {
        auto owned = std::make_unique<display::SimulatedDisplayOptions>();
        // Taken before the move, because owned is null afterwards. The pointer stays usable as
        // long as preferences holds the object.
        source = owned.get();
        source->set(differentiate, reduce);
        preferences = std::make_unique<AccessibilityPreferences>(std::move(owned));
    }
    display::SimulatedDisplayOptions* source;
    std::unique_ptr<AccessibilityPreferences> preferences;
};

TEST(AccessibilityPreferences, ReadsTheOptionsAsTheyAreWhenMadeWithoutANotice) {
    Fixture f(true, false);
    EXPECT_TRUE(f.preferences->differentiateWithoutColor());
    EXPECT_FALSE(f.preferences->reduceMotion());
}

TEST(AccessibilityPreferences, OneSystemChangeGivesTwoNoticesInOrder) {
    Fixture f(false, false);
    std::vector<std::string> notices;
    QObject::connect(f.preferences.get(), &AccessibilityPreferences::differentiateWithoutColorChanged,
                     [&](bool v) { notices.push_back(std::string("colour ") + (v ? "on" : "off")); });
    QObject::connect(f.preferences.get(), &AccessibilityPreferences::reduceMotionChanged,
                     [&](bool v) { notices.push_back(std::string("motion ") + (v ? "on" : "off")); });
    f.source->changeSystemOptions(false, true);
    EXPECT_TRUE(f.preferences->reduceMotion());
    EXPECT_FALSE(f.preferences->differentiateWithoutColor());
    // The colour notice comes although its value stayed false: one system change reports both
    // options, colour first.
    EXPECT_EQ(notices, (std::vector<std::string>{"colour off", "motion on"}));
}

TEST(AccessibilityPreferences, AValueWrittenByTheApplicationHoldsUntilTheNextSystemChange) {
    Fixture f(false, true);
    int motion = 0;
    QObject::connect(f.preferences.get(), &AccessibilityPreferences::reduceMotionChanged,
                     [&] { ++motion; });
    f.preferences->setReduceMotion(false);
    f.preferences->setReduceMotion(false);  // every assignment notifies
    EXPECT_EQ(motion, 2);
    EXPECT_FALSE(f.preferences->reduceMotion());
    // The simulated options were already false and true, so nothing new arrives, yet the change
    // replaces the application's false and adds the third notice.
    f.source->changeSystemOptions(false, true);
    EXPECT_TRUE(f.preferences->reduceMotion());
    EXPECT_EQ(motion, 3);
}

}  // namespace
}  // namespace qv::ui
