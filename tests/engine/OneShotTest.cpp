/*
 * Checks that a completion wrapped in a OneShot runs exactly once, whether it is called, dropped
 * or overwritten. An answer given by a call wins; without one, destruction or overwriting delivers
 * the neutral value. Moving hands over the duty to answer, leaving the source with nothing to run.
 */
#include "engine/base/OneShot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(OneShot, RunsOnceWithTheFirstAnswer) {
    std::vector<std::optional<std::string>> answers;
    OneShot<std::optional<std::string>> shot(
        [&](std::optional<std::string> value) { answers.push_back(value); });
    EXPECT_TRUE(shot.pending());
    EXPECT_TRUE(shot(std::string("01:00:00:00")));
    EXPECT_FALSE(shot.pending());
    EXPECT_FALSE(shot(std::nullopt));
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"01:00:00:00"}));
}

TEST(OneShot, DroppedUnansweredGivesTheNeutralAnswer) {
    std::vector<std::optional<std::string>> answers;
    {
        OneShot<std::optional<std::string>> shot(
            [&](std::optional<std::string> value) { answers.push_back(value); });
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);

    int neutral = 0;
    { OneShot<int> shot([&](int value) { neutral = value; }, 7); }
    EXPECT_EQ(neutral, 7);

    int resumed = 0;
    { OneShot<> shot([&] { ++resumed; }); }
    EXPECT_EQ(resumed, 1);
}

TEST(OneShot, MovedKeepsOneCompletion) {
    int runs = 0;
    OneShot<> first([&] { ++runs; });
    OneShot<> second(std::move(first));
    EXPECT_FALSE(first.pending());
    { OneShot<> third = std::move(second); }
    // Only third still held the completion, so the end of its scope ran it.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(first());  // the moved-from one has nothing to run

    // Moving over a pending one answers the one that is overwritten.
    std::vector<int> answers;
    OneShot<int> a([&](int v) { answers.push_back(v); }, -1);
    OneShot<int> b([&](int v) { answers.push_back(v * 10); }, -2);
    // The old completion of a gets its own neutral value, -1, unscaled. Then a holds the one from
    // b, so a(4) pushes 4 * 10 = 40, and -2 is not delivered.
    a = std::move(b);
    EXPECT_EQ(answers, (std::vector<int>{-1}));
    a(4);
    EXPECT_EQ(answers, (std::vector<int>{-1, 40}));
}

TEST(OneShot, ACompletionThatAnswersAgainOrDestroysItsOwnerRunsOnce) {
    int runs = 0;
    auto owner = std::make_unique<OneShot<>>();
    *owner = OneShot<>([&] {
        ++runs;
        (*owner)();      // answered already: nothing
        // The running completion destroys the object that called it, so that call must not touch
        // its OneShot once the completion returns.
        owner.reset();   // its OneShot goes away while it runs
    });
    (*owner)();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owner, nullptr);
}

}  // namespace
}  // namespace qv
