// The fact card's timing on virtual time: fade-out, swap, fade-in, the hold by word count, and
// cancelling or restarting in either wait.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/overlay/FactRotation.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/Units.h"

namespace qv::ui {
namespace {

using qv::test::kMs;

// Drives a FactRotation on a VirtualClock and compares what its listener was told, and at which
// nanosecond, with exact expectations. A test fills the table through make or makeWithTexts, calls
// start and then moves the clock. Both listener callbacks append to the one events list, which
// factTimes filters down to the moments a fact was swapped in. Time moves only when a test moves
// it, so the last nanosecond before a deadline and the deadline itself can be told apart.
std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " w" : "w") + std::to_string(i);
    return text;
}

class FactRotationTest : public ::testing::Test {
protected:
    // The defaulted == lets one EXPECT_EQ on the whole list check times, contents and order
    // together.
    struct Event {
        int64_t atNs;
        std::string what;  // "fact <text>" or "fade <opacity> <ms> <curve>"
        bool operator==(const Event&) const = default;
    };

    VirtualClock clock{0};
    ManualExecutor main{clock};
    std::vector<Event> events;

    std::unique_ptr<FilmFactRotator> rotator;
    std::unique_ptr<FactRotation> rotation;

    void make(std::vector<FilmFact> facts) {
        // The old rotation was built on *rotator, so it has to go before the rotator is replaced.
        // Declaring rotation after rotator gives the same order at teardown.
        rotation.reset();
        rotator = std::make_unique<FilmFactRotator>(std::move(facts), std::mt19937_64(1));
        rotation = std::make_unique<FactRotation>(
            main, *rotator,
            FactRotation::Listener{
                [this](const FilmFact& fact) {
                    events.push_back({clock.nowNs(), "fact " + fact.text});
                },
                [this](const FactRotation::Fade& fade) {
                    // The cast cuts the opacity to a whole number, so 0 and 1 are recorded as they
                    // are, while 0.5 would read as 0.
                    events.push_back(
                        {clock.nowNs(),
                         "fade " + std::to_string(static_cast<int>(fade.opacity)) + " " +
                             std::to_string(fade.durationNs / kMs) +
                             (fade.curve == FactRotation::Curve::easeIn ? " in" : " out")});
                }});
    }
    void makeWithTexts(const std::vector<std::string>& texts) {
        std::vector<FilmFact> facts;
        for (const std::string& text : texts) facts.push_back({text, "subject", std::nullopt});
        make(std::move(facts));
    }
    std::vector<int64_t> factTimes() const {
        std::vector<int64_t> times;
        for (const Event& e : events)
            if (e.what.starts_with("fact ")) times.push_back(e.atNs);
        return times;
    }
};

TEST_F(FactRotationTest, CardStaysEmptyForTheFirstFadeThenTheFactFadesIn) {
    makeWithTexts({words(7)});
    rotation->start();
    clock.runDue();
    EXPECT_EQ(events, (std::vector<Event>{{0, "fade 0 350 out"}}));
    clock.advanceTo(350 * kMs - 1);
    EXPECT_EQ(events.size(), 1u);
    clock.advanceTo(350 * kMs);
    // The swap and the fade-in carry the same time; their order in the list shows that the text
    // changes while the card is still faded out.
    EXPECT_EQ(events, (std::vector<Event>{{0, "fade 0 350 out"},
                                          {350 * kMs, "fact " + words(7)},
                                          {350 * kMs, "fade 1 450 in"}}));
    EXPECT_TRUE(rotation->running());
}

TEST_F(FactRotationTest, EachFactHoldsByItsWordCount) {
    struct Case {
        std::string text;
        int64_t holdNs;
    };
    // The expected holds fit 3 s plus 0.495 s a word, kept between 6.75 s and 19.5 s: 8 words give
    // 3 + 3.96 = 6.96 s, 7 words would give 6.465 s and are raised to 6.75 s, 40 words would give
    // 22.8 s and are cut to 19.5 s. The text with tabs counts as one word and gets the minimum.
    const Case cases[] = {
        {words(7), 6'750'000'000},
        {words(8), 6'960'000'000},
        {words(20), 12'900'000'000},
        {words(40), 19'500'000'000},
        {"one\ttab\tseparated\ttext\twith\tmany\tmany\tmany\twords\there", 6'750'000'000},
        {"two\nlines of\n\nwords  and  blanks  here  and  there  too  now",
         8'445'000'000},  // 11 words
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FactRotation::holdNs(c.text), c.holdNs) << c.text;
        // One fact on show for 0.35 s + d in all: the next one comes in after that.
        events.clear();
        makeWithTexts({c.text});
        // The clock runs on from case to case, so times are taken relative to this start. With 7
        // words the first fact comes at 0.35 s and the second at 0.35 + 6.75 + 0.35 = 7.45 s; the
        // table holds one fact, so the same one returns.
        const int64_t startNs = clock.nowNs();
        rotation->start();
        clock.advance(350 * kMs);
        ASSERT_EQ(factTimes().size(), 1u);
        const int64_t firstNs = factTimes()[0];
        EXPECT_EQ(firstNs - startNs, 350 * kMs);
        clock.advance(c.holdNs + 350 * kMs - 1);
        EXPECT_EQ(factTimes().size(), 1u) << c.text;
        clock.advance(1);
        ASSERT_EQ(factTimes().size(), 2u) << c.text;
        EXPECT_EQ(factTimes()[1] - firstNs, c.holdNs + 350 * kMs) << c.text;
    }
}

TEST_F(FactRotationTest, WordsAreSeparatedBySpacesAndLineFeedsOnly) {
    struct Case {
        const char* text;
        size_t words;
    };
    // Repeated, leading and trailing separators add no empty words. In the carriage return case
    // the line feed alone separates.
    const Case cases[] = {
        {"", 0},         {"   ", 0},          {"one", 1},      {"one two", 2},    {" one  two ", 2},
        {"one\ntwo", 2}, {"one\n\ntwo\n", 2}, {"one\ttwo", 1}, {"one\r\ntwo", 2}, {"a\u00a0b", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FactRotation::wordCount(c.text), c.words) << c.text;
}

TEST_F(FactRotationTest, CancellingInEitherWaitLeavesTheFactOnShow) {
    // In the wait before the swap: no fact ever comes.
    makeWithTexts({words(7), words(9)});
    rotation->start();
    clock.advance(200 * kMs);
    rotation->cancel();
    EXPECT_FALSE(rotation->running());
    clock.advance(60'000 * kMs);
    EXPECT_TRUE(factTimes().empty());
    EXPECT_EQ(events.size(), 1u);  // the first fade-out only

    // In the hold: the fact stays, nothing fades.
    events.clear();
    rotation->start();
    // 3 s after the swap is inside even the shortest hold, so the cancel meets a pending turn.
    clock.advance(350 * kMs + 3'000 * kMs);
    ASSERT_EQ(factTimes().size(), 1u);
    const size_t before = events.size();
    rotation->cancel();
    clock.advance(60'000 * kMs);
    EXPECT_EQ(events.size(), before);
}

TEST_F(FactRotationTest, ANewStartRestartsAtOnceAndTheOldTurnsNeverFire) {
    makeWithTexts({words(7), words(9), words(11)});
    rotation->start();
    clock.advance(350 * kMs + 1'000 * kMs);
    ASSERT_EQ(factTimes().size(), 1u);
    const int64_t restartNs = clock.nowNs();
    rotation->start();
    clock.runDue();
    EXPECT_EQ(events.back(), (Event{restartNs, "fade 0 350 out"}));
    clock.advance(350 * kMs);
    ASSERT_EQ(factTimes().size(), 2u);
    EXPECT_EQ(factTimes()[1], restartNs + 350 * kMs);
    // The first rotation's hold (6.75 s after its swap) passes without a turn of its own.
    clock.advance(6'000 * kMs);
    // Counted from the first start, the clock now stands at 7.7 s. The restarted rotation swapped
    // at 1.7 s and cannot bring its next fact before 1.7 + 6.75 + 0.35 = 8.8 s, so a third fact
    // here could only come from the old one.
    EXPECT_EQ(factTimes().size(), 2u);
}

TEST_F(FactRotationTest, NoFactEndsTheRotationQuietly) {
    make({});
    rotation->start();
    clock.advance(60'000 * kMs);
    // Not even the opening fade-out is sent when the table is empty.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(rotation->running());
}

}  // namespace
}  // namespace qv::ui
