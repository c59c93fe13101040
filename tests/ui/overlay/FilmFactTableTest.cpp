// The fact table file: what a replaced table may hold, and the table the application ships.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <string>

#include "app/ui/overlay/FactRotation.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/FilmFactTable.h"

namespace qv::ui {
namespace {

// Checks how JSON text becomes a list of facts plus a list of problem messages, and then holds the
// application's own table to the limits the card needs. Most tests hand parse a literal and look
// at both lists: a bad entry costs only itself, a bad year only the year, and a bad document
// everything. The load test goes through a path instead and passes the result on to a
// FilmFactRotator. The last two tests read the table at bundledPath, so they need it in the test
// program's resources.
TEST(FilmFactTable, EntriesWithoutTextOrSubjectAreSkippedAndNamed) {
    const FilmFactTable::Parsed parsed = FilmFactTable::parse(R"([
        {"text": "One fact.", "film": "Subject", "year": 1953},
        {"text": "No year.", "film": "Other"},
        {"film": "No text"},
        {"text": "No subject."},
        {"text": "", "film": "Empty text"},
        "not an object",
        {"text": "Odd year.", "film": "Third", "year": 19.5}
    ])",
                                                              QStringLiteral("facts.json"));
    ASSERT_EQ(parsed.facts.size(), 3u);
    EXPECT_EQ(parsed.facts[0], (FilmFact{"One fact.", "Subject", 1953}));
    EXPECT_EQ(parsed.facts[1], (FilmFact{"No year.", "Other", std::nullopt}));
    EXPECT_EQ(parsed.facts[2], (FilmFact{"Odd year.", "Third", std::nullopt}));
    // Entries are numbered from 1 and count the skipped ones too. Empty text is treated as
    // missing, and the bare string, which has neither field, is reported once, for its text. The
    // year 19.5 in entry 7 is dropped without a message.
    const std::vector<std::string> problems = {
        "Film facts: facts.json, entry 3 has no text; skipped",
        "Film facts: facts.json, entry 4 has no subject; skipped",
        "Film facts: facts.json, entry 5 has no text; skipped",
        "Film facts: facts.json, entry 6 has no text; skipped",
    };
    EXPECT_EQ(parsed.problems, problems);
}

TEST(FilmFactTable, AYearOutsideTheCalendarsFourDigitsIsLeftOut) {
    struct Case {
        // Spliced into the JSON as it stands, so the case with inner quotes arrives as a string
        // and not as a number.
        const char* year;
        std::optional<int64_t> kept;
    };
    // Both ends, 1 and 9999, are kept. 9.3e18 lies just above the largest int64_t, about 9.22e18,
    // and 1e300 far above; converting such a double to an integer is undefined in C++, so the
    // range has to be checked on the double first.
    const Case cases[] = {
        {"1", 1},          {"9999", 9999},       {"1895", 1895},
        {"0", std::nullopt}, {"-44", std::nullopt}, {"10000", std::nullopt},
        {"1e300", std::nullopt}, {"-1e300", std::nullopt}, {"9.3e18", std::nullopt},
        {"\"1953\"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string json =
            std::string(R"([{"text": "A fact.", "film": "Subject", "year": )") + c.year + "}]";
        const FilmFactTable::Parsed parsed =
            FilmFactTable::parse(QByteArray::fromStdString(json), QStringLiteral("f.json"));
        ASSERT_EQ(parsed.facts.size(), 1u) << c.year;
        EXPECT_EQ(parsed.facts[0].year, c.kept) << c.year;
        EXPECT_TRUE(parsed.problems.empty()) << c.year;
    }
}

TEST(FilmFactTable, AFileThatIsNotATableGivesNoFacts) {
    struct Case {
        const char* json;
        const char* problemStart;
    };
    // The first document is valid JSON with both fields, yet an object at the top level is not
    // taken as a table of one. For the broken ones only the start of the message is compared, up
    // to the bracket that opens the detail.
    const Case cases[] = {
        {"{\"text\": \"x\", \"film\": \"y\"}", "Film facts: f.json is not a JSON array"},
        {"[{\"text\": \"x\", ", "Film facts: f.json is not valid JSON ("},
        {"", "Film facts: f.json is not valid JSON ("},
    };
    for (const Case& c : cases) {
        const FilmFactTable::Parsed parsed = FilmFactTable::parse(c.json, QStringLiteral("f.json"));
        EXPECT_TRUE(parsed.facts.empty()) << c.json;
        ASSERT_EQ(parsed.problems.size(), 1u) << c.json;
        EXPECT_TRUE(parsed.problems[0].starts_with(c.problemStart)) << parsed.problems[0];
    }
}

TEST(FilmFactTable, AnUnreadableFileGivesAnEmptyTableAndTheRotationNothing) {
    QTemporaryDir dir;
    // The fresh temporary directory guarantees that the file does not exist. load returns only the
    // facts, so to its caller a missing file looks the same as an empty table.
    const std::vector<FilmFact> facts = FilmFactTable::load(dir.filePath("missing.json"));
    EXPECT_TRUE(facts.empty());
    FilmFactRotator rotator(facts, std::mt19937_64(0));
    EXPECT_FALSE(rotator.next().has_value());
}

TEST(FilmFactTable, TheShippedTableIsComplete) {
    QFile file(FilmFactTable::bundledPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the table is not in the resources";
    const FilmFactTable::Parsed parsed = FilmFactTable::parse(file.readAll(), "film-facts.json");
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front();
    // More than 20, so that the rule against repeats within 20 facts can hold.
    EXPECT_GT(parsed.facts.size(), 20u);
    std::set<std::string> texts;
    for (const FilmFact& fact : parsed.facts) {
        EXPECT_FALSE(fact.film.empty()) << fact.text;
        // Counted by the card's own rule, which sets the hold. By the times FactRotationTest
        // expects, 12 words hold for 8.94 s and 29 for 17.355 s, both clear of the 6.75 s minimum
        // and the 19.5 s maximum.
        const size_t words = FactRotation::wordCount(fact.text);
        EXPECT_GE(words, 12u) << fact.text;
        EXPECT_LE(words, 29u) << fact.text;
        // Two lines of the card at most.
        EXPECT_LE(fact.text.size(), 143u) << fact.text;
        // The rotator tells recent facts apart by their text, so two entries with one text would
        // count as the same fact there.
        EXPECT_TRUE(texts.insert(fact.text).second) << "twice: " << fact.text;
        if (fact.year) {
            EXPECT_GE(*fact.year, 1800) << fact.text;
            EXPECT_LE(*fact.year, 2100) << fact.text;
        }
    }
}

TEST(FilmFactTable, TheApplicationsRotatorHandsOutTheShippedFacts) {
    // One rotator serves the whole process and keeps its place between calls, so the test asks
    // only that each fact is in the table, not which one comes first.
    FilmFactRotator& shared = FilmFactRotator::shared();
    EXPECT_EQ(&shared, &FilmFactRotator::shared());
    QFile file(FilmFactTable::bundledPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<FilmFact> shipped =
        FilmFactTable::parse(file.readAll(), "film-facts.json").facts;
    for (int i = 0; i < 3; ++i) {
        const auto fact = shared.next();
        ASSERT_TRUE(fact.has_value());
        // Compares whole facts, so a changed subject or year would fail as well as a changed text.
        EXPECT_NE(std::find(shipped.begin(), shipped.end(), *fact), shipped.end()) << fact->text;
    }
}

}  // namespace
}  // namespace qv::ui
