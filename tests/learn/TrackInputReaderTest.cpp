// The track input reader over simulated Pro Tools windows: which rows it recognises and how it
// reads their input selectors, what it never enters, the trust and quick-test cases, its log
// lines, and its budget on virtual time with a slow, very large window.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/learn/TrackInputReader.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/VirtualClock.h"
#include "platform/accessibility/SimulatedElementTree.h"

namespace qv {
namespace {

using Inputs = std::map<std::string, TrackInput>;
using Names = std::vector<std::string>;

// Describes Pro Tools windows as JSON, loads them into a simulated accessibility tree and checks
// what TrackInputReader returns, how many attribute reads it makes and what it logs. The string
// helpers nest: selectors go into rows, rows into windows, and the fixture's show() loads the
// windows before read() searches them. Time comes from a virtual clock that stands still unless a
// test ties it to the reads, so durations and deadlines are exact. The log is shared between
// tests, so each fixture test starts by clearing it.
constexpr pid_t kPid = 20;

// JSON pieces of Pro Tools' windows.
std::string selector(const std::string& description, const std::string& value,
                     const std::string& children = "") {
    // The texts are pasted in unescaped, so callers must pass valid JSON string content: "\\t" in
    // a title reaches the parser as \t and becomes a tab. Several children are joined with commas
    // by the caller, without brackets.
    return R"({"role":"AXPopUpButton","description":")" + description + R"(","value":")" + value +
           R"(","children":[)" + children + "]}";
}
// The description is what sets an input selector apart from, say, the "Audio Output Path selector"
// in the table below.
std::string input(const std::string& value) { return selector("Audio Input Path selector", value); }
std::string element(const std::string& role, const std::string& title,
                    const std::string& children = "") {
    return R"({"role":")" + role + R"(","title":")" + title + R"(","children":[)" + children + "]}";
}
std::string row(const std::string& title, const std::string& children) {
    return element("AXGroup", title, children);
}
// The reader searches only windows of the default subrole; another one is passed to show that a
// window is left out.
std::string window(const std::string& title, const std::string& children,
                   const std::string& subrole = "AXStandardWindow") {
    return R"({"role":"AXWindow","subrole":")" + subrole + R"(","title":")" + title +
           R"(","children":[)" + children + "]}";
}

// Drops the first 13 characters of each line, which the expected texts leave out. A line no longer
// than that becomes an empty string instead of vanishing, so the number of lines still holds.
std::vector<std::string> logLines() {
    std::ifstream in(ScrubDiagLog::path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() > 13 ? line.substr(13) : std::string());
    return lines;
}

class TrackInputReaderTest : public ::testing::Test {
protected:
    ax::SimulatedAccessibility ax;
    // Handed to the reader as its time source. Only the budget test advances it, so the other
    // tests can expect "0.00 s" in the log.
    VirtualClock clock;

    // Logging has to be on for the tests that compare log lines, and clearing removes what an
    // earlier test wrote. Pro Tools is launched here without windows; each test adds its own.
    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        ScrubDiagLog::clear();
        ax.launch(std::string(ax::kProToolsBundleIdentifier), kPid);
    }
    // Fresh settings keep the logging switched on above from reaching later tests.
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    // The brackets turn comma-joined windows into one JSON array. A new call replaces the windows
    // of the one before, which the table test relies on when it shows case after case on the same
    // tree.
    void show(const std::string& windows) {
        ASSERT_TRUE(ax::loadElementTree(ax, kPid, "[" + windows + "]")) << windows;
    }
    // The budget is in seconds.
    Inputs read(const Names& names, double budget = 6.0) {
        return TrackInputReader::read(ax, clock, names, budget);
    }
};

// A row matches when its title is a wanted name followed by " - "; the trimmed rest is the type.
// So "Dialog 2 - Audio Track" is no match for "Dialog", while "FX - A - Aux Track" fits both "FX -
// A", with type "Aux Track", and "FX", with type "A - Aux Track".
TEST_F(TrackInputReaderTest, RowsAndTheirSelectors) {
    struct Case {
        const char* name;
        std::string windows;
        // The order matters: when two names fit a row, the earlier one takes it.
        Names wanted;
        // Keyed by track name; each entry holds the selector's value, then the track type.
        Inputs expected;
    };
    // A row is searched for its selector but never for further rows, whether it was wanted or not.
    // "Tracks" lacks the space of " Track", so that group is entered like any other. In the
    // breadth-order case "In deep" comes first in the text but lies one level lower, so "In 2"
    // wins. A selector without a value gives no entry, and the name can still be found in a later
    // row.
    const std::vector<Case> cases{
        {"found, type trimmed",
         window("Edit: R", row("Dialog - Audio Track \\t", input("In 1-2"))),
         {"Dialog"},
         {{"Dialog", {"In 1-2", "Audio Track"}}}},
        {"not found", window("Edit: R", row("Dialog - Audio Track", input("In 1"))), {"Music"}, {}},
        {"only the first word of the track name",
         window("Edit: R", row("Dialog 2 - Audio Track", input("In 1"))),
         {"Dialog"},
         {}},
        {"the earlier wanted name takes the row",
         window("Edit: R", row("FX - A - Aux Track", input("Bus 3"))),
         {"FX - A", "FX"},
         {{"FX - A", {"Bus 3", "Aux Track"}}}},
        {"the earlier wanted name takes the row, other order",
         window("Edit: R", row("FX - A - Aux Track", input("Bus 3"))),
         {"FX", "FX - A"},
         {{"FX", {"Bus 3", "A - Aux Track"}}}},
        {"a row is never entered",
         window("Edit: R", row("Music - Aux Track", row("Dialog - Audio Track", input("In 1")))),
         {"Dialog"},
         {}},
        {"a found row is not entered either",
         window("Edit: R", row("Music - Aux Track",
                               input("Bus 1") + "," + row("Dialog - Audio Track", input("In 1")))),
         {"Music", "Dialog"},
         {{"Music", {"Bus 1", "Aux Track"}}}},
        {"a group without \" Track\" is entered",
         window("Edit: R", row("Tracks", row("Dialog - Audio Track", input("In 1")))),
         {"Dialog"},
         {{"Dialog", {"In 1", "Audio Track"}}}},
        {"an output selector's children are searched",
         window("Edit: R", row("Dialog - Audio Track",
                               selector("Audio Output Path selector", "Out 1-2", input("In 7")))),
         {"Dialog"},
         {{"Dialog", {"In 7", "Audio Track"}}}},
        {"the selector of a row's first match in breadth order",
         window("Edit: R",
                row("Dialog - Audio Track",
                    element("AXGroup", "strip", input("In deep")) + "," + input("In 2"))),
         {"Dialog"},
         {{"Dialog", {"In 2", "Audio Track"}}}},
        {"an unreadable selector leaves the name wanted for a later row",
         window("Edit: R",
                row("Dialog - Audio Track",
                    R"({"role":"AXPopUpButton","description":"Audio Input Path selector"})") +
                    "," + row("Dialog - Audio Track", input("In 4"))),
         {"Dialog"},
         {{"Dialog", {"In 4", "Audio Track"}}}},
        {"menus are never entered",
         window("Edit: R",
                element("AXMenuBar", "", row("Dialog - Audio Track", input("In 1"))) + "," +
                    row("Music - Aux Track", element("AXMenuButton", "", input("Bus 1")))),
         {"Dialog", "Music"},
         {}},
        {"only standard windows are searched",
         window("Memory Locations", row("Dialog - Audio Track", input("In 1")),
                "AXFloatingWindow") +
             "," + window("Edit: R", row("Music - Aux Track", input("Bus 1"))),
         {"Dialog", "Music"},
         {{"Music", {"Bus 1", "Aux Track"}}}},
        {"rows across windows",
         window("Mix: R", row("Dialog - Audio Track", input("In 1"))) + "," +
             window("Edit: R", row("Music - Aux Track", input("Bus 1"))),
         {"Dialog", "Music"},
         {{"Dialog", {"In 1", "Audio Track"}}, {"Music", {"Bus 1", "Aux Track"}}}},
        {"a repeated name",
         window("Edit: R", row("Dialog - Audio Track", input("In 1"))),
         {"Dialog", "Dialog"},
         {{"Dialog", {"In 1", "Audio Track"}}}},
    };
    for (const Case& c : cases) {
        show(c.windows);
        // The whole map is compared, so an entry too many fails as well as a missing one.
        EXPECT_EQ(read(c.wanted), c.expected) << c.name;
    }
}

// The two windows give "Dialog" different inputs, "In 9" and "In 1", so the result itself shows
// which one was searched first.
TEST_F(TrackInputReaderTest, FewestChildrenFirstAndTheLogLines) {
    // The Edit window has more direct children: the Mix window is searched first, and the read
    // ends there once both names are found.
    show(window("Edit: R", row("Dialog - Audio Track", input("In 9")) + "," +
                               element("AXGroup", "ruler") + "," + element("AXGroup", "rulers")) +
         "," +
         window("Mix: R", row("Dialog - Audio Track", input("In 1")) + "," +
                              row("Music - Aux Track", input("Bus 1"))));
    EXPECT_EQ(read({"Dialog", "Music"}),
              (Inputs{{"Dialog", {"In 1", "Audio Track"}}, {"Music", {"Bus 1", "Aux Track"}}}));
    // The 3 nodes are the window and its two rows; selectors inside the rows are not counted.
    // "1/2" counts both windows although the second was not searched.
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "AX fenêtre 1/2 « Mix: R » : 3 noeuds, 0.00 s, 2 piste(s) trouvée(s)"}));

    // Not all found: every window is searched, then the fall-back line.
    ScrubDiagLog::clear();
    // "Bass" is in neither window, which forces the search on to the Edit window. "Dialog" is
    // already found by then, so "In 9" does not replace "In 1" and that window reports 0 tracks.
    // The closing "(1/2)" is names found out of names wanted, not windows.
    EXPECT_EQ(read({"Dialog", "Bass"}), (Inputs{{"Dialog", {"In 1", "Audio Track"}}}));
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "AX fenêtre 1/2 « Mix: R » : 3 noeuds, 0.00 s, 1 piste(s) trouvée(s)",
                  "AX fenêtre 2/2 « Edit: R » : 4 noeuds, 0.00 s, 0 piste(s) trouvée(s)",
                  "AX : budget épuisé ou pistes introuvables (1/2) → le Learn repart sur le "
                  "chemin universel"}));
}

TEST_F(TrackInputReaderTest, AnUntitledWindowAndANoughtBudget) {
    show(R"({"role":"AXWindow","subrole":"AXStandardWindow","children":[)" +
         row("Dialog - Audio Track", input("In 1")) + "]}");
    // With no budget not one element is visited, yet the window still gets its line, with "sans
    // titre" for the missing title, and the fall-back line follows.
    EXPECT_EQ(read({"Dialog"}, 0.0), Inputs{});
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "AX fenêtre 1/1 « sans titre » : 0 noeuds, 0.00 s, 0 piste(s) trouvée(s)",
                  "AX : budget épuisé ou pistes introuvables (0/1) → le Learn repart sur le "
                  "chemin universel"}));
}

TEST_F(TrackInputReaderTest, NothingToReadMakesNoRequestAndNoLine) {
    show(window("Edit: R", row("Dialog - Audio Track", input("In 1"))));
    // Loading the tree must not count towards the reads checked below.
    ax.resetReadCounts();
    ax.setTrusted(false);
    EXPECT_EQ(read({"Dialog"}), Inputs{});
    EXPECT_EQ(ax.attributeReads(), 0);

    // Trust is restored so that the empty list of names is the only reason left to stop.
    ax.setTrusted(true);
    EXPECT_EQ(read({}), Inputs{});
    EXPECT_EQ(ax.attributeReads(), 0);

    // Another name than exactly "Pro Tools" is not Pro Tools.
    for (const char* name : {"Pro Tools 2024", "pro tools", "Pro Tools "}) {
        ax.setLocalizedName(kPid, name);
        EXPECT_EQ(read({"Dialog"}), Inputs{}) << name;
    }
    ax.setLocalizedName(kPid, std::nullopt);
    EXPECT_EQ(read({"Dialog"}), Inputs{});
    // The count has run on since the reset, so this covers the wrong names and the missing name
    // together: the application's name is checked before any attribute is requested.
    EXPECT_EQ(ax.attributeReads(), 0);

    // The window list unreadable, or not a list.
    ax.setLocalizedName(kPid, "Pro Tools");
    // The exact name is back in place, so the read now gets as far as the window list and fails
    // there.
    ax.setAttributeError(ax.applicationElement(kPid), std::string(ax::kWindowsAttribute),
                         ax::ReadError::cannotComplete);
    EXPECT_EQ(read({"Dialog"}), Inputs{});
    ax.setAttribute(ax.applicationElement(kPid), std::string(ax::kWindowsAttribute),
                    std::string("Edit: R"));
    EXPECT_EQ(read({"Dialog"}), Inputs{});
    // The log was last cleared in SetUp, so none of the reads above wrote a line, not even the
    // fall-back one.
    EXPECT_TRUE(logLines().empty());
}

// The answer is false only without trust or when the window list fails. If Pro Tools is not
// running, or runs under another name, there is nothing to test and the answer is true without a
// read.
TEST(TrackInputReaderQuickTest, CanReadProTools) {
    struct Case {
        const char* name;
        std::function<void(ax::SimulatedAccessibility&)> describe;
        bool expected;
        // Attribute reads expected of the check itself: one for the window list, or none when it
        // stops earlier.
        int reads;
    };
    const std::vector<Case> cases{
        {"windows readable",
         [](ax::SimulatedAccessibility& ax) {
             ax.launch(std::string(ax::kProToolsBundleIdentifier), kPid);
             ax.setWindows(kPid, {"Edit: R"});
         },
         true, 1},
        {"no windows but a list",
         [](ax::SimulatedAccessibility& ax) {
             ax.launch(std::string(ax::kProToolsBundleIdentifier), kPid);
             ax.setWindows(kPid, {});
         },
         true, 1},
        {"window list fails",
         [](ax::SimulatedAccessibility& ax) {
             // launch() returns the application element, which is where the window list is read.
             ax.setAttributeError(ax.launch(std::string(ax::kProToolsBundleIdentifier), kPid),
                                  std::string(ax::kWindowsAttribute),
                                  ax::ReadError::cannotComplete);
         },
         false, 1},
        {"not running", [](ax::SimulatedAccessibility&) {}, true, 0},
        {"another name only",
         [](ax::SimulatedAccessibility& ax) {
             ax.launch(std::string(ax::kProToolsBundleIdentifier), kPid);
             ax.setLocalizedName(kPid, "Pro Tools Ultimate");
         },
         true, 0},
        {"untrusted",
         [](ax::SimulatedAccessibility& ax) {
             ax.launch(std::string(ax::kProToolsBundleIdentifier), kPid);
             ax.setWindows(kPid, {"Edit: R"});
             ax.setTrusted(false);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        ax::SimulatedAccessibility ax;
        c.describe(ax);
        // Must come after describe(), so that only the check's own reads are counted.
        ax.resetReadCounts();
        EXPECT_EQ(TrackInputReader::canReadProTools(ax), c.expected) << c.name;
        EXPECT_EQ(ax.attributeReads(), c.reads) << c.name;
    }
}

TEST_F(TrackInputReaderTest, ElementLimitPerWindowThenTheNextWindow) {
    // More elements than the 60,000 the reader visits in one window.
    const ax::Element huge = ax::addGeneratedWindow(ax, kPid, 70000);
    const auto small = ax::loadElementTree(
        ax, kPid,
        "[" +
            window("Edit: R", row("Dialog - Audio Track", input("In 1")) + "," +
                                  element("AXGroup", "a") + "," + element("AXGroup", "b")) +
            "]");
    ASSERT_TRUE(small);
    // The generated window has 64 direct children, more than the Edit window: it comes last,
    // so the Edit window is listed after it to show the order is the count's, not the list's.
    ax.setAttribute(ax.applicationElement(kPid), std::string(ax::kWindowsAttribute),
                    std::vector<ax::Element>{huge, small.value()[0]});
    // "Music" is in no window; without it the search would end in the Edit window and never reach
    // the limit.
    EXPECT_EQ(read({"Dialog", "Music"}), (Inputs{{"Dialog", {"In 1", "Audio Track"}}}));
    const auto lines = logLines();
    // The third line, not compared here, is the fall-back line, as "Music" is missing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "AX fenêtre 1/2 « Edit: R » : 4 noeuds, 0.00 s, 1 piste(s) trouvée(s)");
    // The search stops at 60,000 of 70,000 elements while the clock reads 0.00 s, so the limit
    // ended it and not the budget.
    EXPECT_EQ(lines[1],
              "AX fenêtre 2/2 « Generated » : 60000 noeuds, 0.00 s, 0 piste(s) trouvée(s)");
}

TEST_F(TrackInputReaderTest, TheBudgetEndsWithinOneStepOfItsDeadlineOnVirtualTime) {
    const ax::Element huge = ax::addGeneratedWindow(ax, kPid, 100000);
    ax.setAttribute(ax.applicationElement(kPid), std::string(ax::kWindowsAttribute),
                    std::vector<ax::Element>{huge});
    constexpr int64_t kLatencyNs = kNsPerMs;
    // Each read moves the clock by 1 ms, so six seconds of budget pass without any real waiting.
    ax.setReadLatency(kLatencyNs, [this](int64_t ns) { clock.advance(ns); });
    const int64_t start = clock.nowNs();
    EXPECT_EQ(read({"Dialog"}, 6.0), Inputs{});
    const int64_t deadline = start + 6 * kNsPerSecond;
    // Each element costs two requests (role and title, then children); after the deadline the
    // search runs at most to the next test, then the window's title is read.
    EXPECT_GE(clock.nowNs(), deadline);
    // The clock is tested once every 64 elements: at most 64 * 2 requests of 1 ms, plus 1 ms for
    // the title, makes 129 ms past the deadline.
    EXPECT_LE(clock.nowNs(), deadline + 64 * 2 * kLatencyNs + kLatencyNs);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "AX fenêtre 1/1 « Generated » : ";
    ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    // stoi stops at the space after the digits, which leaves the node count.
    const int visited = std::stoi(lines[0].substr(prefix.size()));
    // A multiple of 64 shows that the search ended at a clock test.
    EXPECT_EQ(visited % 64, 0) << lines[0];
    // 6,000 ms at 2 ms an element is about 3,000 elements, and the next multiple of 64 is 3,008.
    // The margin leaves room for reads made before the search.
    EXPECT_GT(visited, 2900) << lines[0];
    EXPECT_LT(visited, 3100) << lines[0];
}

}  // namespace
}  // namespace qv
