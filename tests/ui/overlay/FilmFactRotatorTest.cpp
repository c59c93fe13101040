// The fact rotator on generated tables: passes, the 20-recent rule, small tables, no table.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/ui/overlay/FilmFactRotator.h"

namespace qv::ui {
namespace {

std::vector<FilmFact> table(size_t count) {
    std::vector<FilmFact> facts;
    for (size_t i = 0; i < count; ++i)
        facts.push_back(
            {"fact " + std::to_string(i), "subject " + std::to_string(i / 2),
             i % 3 == 0 ? std::optional<int64_t>(1980 + static_cast<int64_t>(i)) : std::nullopt});
    return facts;
}

std::vector<std::string> texts(FilmFactRotator& rotator, size_t calls) {
    std::vector<std::string> out;
    for (size_t i = 0; i < calls; ++i) {
        const auto fact = rotator.next();
        EXPECT_TRUE(fact.has_value());
        if (fact) out.push_back(fact->text);
    }
    return out;
}

TEST(FilmFactRotator, APassHandsOutEveryFactOnceWithItsFields) {
    const std::vector<FilmFact> facts = table(120);
    FilmFactRotator rotator(facts, std::mt19937_64(7));
    std::vector<FilmFact> shown;
    for (int i = 0; i < 120; ++i) shown.push_back(*rotator.next());
    EXPECT_TRUE(rotator.bag().empty());
    for (const FilmFact& fact : facts)
        EXPECT_EQ(std::count(shown.begin(), shown.end(), fact), 1) << fact.text;
    // Shuffled, not the table's order.
    EXPECT_NE(shown, facts);
}

TEST(FilmFactRotator, NoFactComesBackWithin20CallsAcrossPasses) {
    // The 121st call starts a new pass and skips what calls 101 to 120 showed; every later call
    // skips what the 20 calls before it showed.
    for (uint64_t seed = 0; seed < 300; ++seed) {
        FilmFactRotator rotator(table(120), std::mt19937_64(seed));
        std::vector<std::string> shown = texts(rotator, 120);
        for (int call = 121; call <= 160; ++call) {
            const std::string text = rotator.next()->text;
            const std::set<std::string> previous20(shown.end() - 20, shown.end());
            ASSERT_EQ(previous20.count(text), 0u) << "seed " << seed << ", call " << call;
            shown.push_back(text);
        }
    }
}

TEST(FilmFactRotator, SeedsGiveDifferentOrders) {
    FilmFactRotator a(table(120), std::mt19937_64(1));
    FilmFactRotator b(table(120), std::mt19937_64(2));
    EXPECT_NE(texts(a, 120), texts(b, 120));
}

TEST(FilmFactRotator, RecentHoldsExactlyTheLast20TextsInOrder) {
    FilmFactRotator rotator(table(50), std::mt19937_64(3));
    std::vector<std::string> shown;
    for (int i = 0; i < 73; ++i) {
        shown.push_back(rotator.next()->text);
        const size_t kept = std::min<size_t>(shown.size(), 20);
        const std::vector<std::string> expected(shown.end() - static_cast<long>(kept), shown.end());
        ASSERT_EQ(std::vector<std::string>(rotator.recent().begin(), rotator.recent().end()),
                  expected)
            << "after call " << i + 1;
    }
}

TEST(FilmFactRotator, SmallTablesAnswerTheFactShownLongestAgo) {
    for (size_t size : {1u, 2u, 5u, 20u}) {
        FilmFactRotator rotator(table(size), std::mt19937_64(11));
        std::vector<std::string> shown = texts(rotator, size);
        // From here every fact of a fresh bag is among the recent texts: each call answers the
        // one shown longest ago, so the order of the first pass repeats.
        for (size_t call = 0; call < 3 * size; ++call) {
            const auto fact = rotator.next();
            ASSERT_TRUE(fact.has_value());
            EXPECT_EQ(fact->text, shown[call % size]) << "table of " << size << ", call " << call;
        }
    }
}

TEST(FilmFactRotator, LongestAgoTieGoesToTheLowestBagIndex) {
    // Three facts with one text all sit at the same place in `recent`: from the second pass on
    // every call takes the first fact of the bag (the search for a fact not shown lately would
    // take the last).
    const std::vector<FilmFact> facts = {
        {"same", "first", std::nullopt}, {"same", "second", 1990}, {"same", "third", 1995}};
    for (uint64_t seed = 0; seed < 20; ++seed) {
        FilmFactRotator rotator(facts, std::mt19937_64(seed));
        texts(rotator, 4);  // a pass, then the first call of the next
        ASSERT_EQ(rotator.bag().size(), 2u);
        const FilmFact front = rotator.bag().front();
        EXPECT_EQ(rotator.next()->film, front.film) << "seed " << seed;
    }
}

TEST(FilmFactRotator, AnEmptyTableAnswersNothing) {
    FilmFactRotator rotator({}, std::mt19937_64(0));
    EXPECT_FALSE(rotator.next().has_value());
    EXPECT_FALSE(rotator.next().has_value());
    EXPECT_TRUE(rotator.recent().empty());
}

}  // namespace
}  // namespace qv::ui
