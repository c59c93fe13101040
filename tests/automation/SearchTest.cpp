// Reading and searching Pro Tools' user interface: display titles, attribute readers, the
// bounded depth-first search and the searches over all windows, with the reads each one costs.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/automation/ToolkitFixture.h"

namespace qv::automation {
namespace {

using test::ToolkitFixture;
using ReaderTest = ToolkitFixture;

// Checks which element a search returns, what the attribute readers make of odd values, and how
// many attribute reads both cost. SearchTest builds one fixed tree for its tests, while the
// ReaderTest cases add the windows and elements they need. Most checks run a table of cases and
// attach the case's name to a failure. Read counts accumulate in the simulated accessibility
// service that the whole test shares, so they are reset just before the call being measured.
const std::string kTitle(ax::kTitleAttribute);
const std::string kDescription(ax::kDescriptionAttribute);
const std::string kValue(ax::kValueAttribute);
const std::string kRole(ax::kRoleAttribute);
const std::string kIdentifier(ax::kIdentifierAttribute);
const std::string kPosition(ax::kPositionAttribute);
const std::string kSize(ax::kSizeAttribute);

// window
//   A  AXGroup "Group"
//     A1  AXCheckBox "Target" (x)
//     A2  AXButton "OK"
//   B  AXCheckBox "Target"
//     B1  AXButton "Deep"
//       B1a  AXButton "Deeper"
class SearchTest : public ToolkitFixture {
protected:
    // The order of the add calls is the order of the children, and the expectations rest on it:
    // forward meets A before B, and A1 before A2. A1 and B share a title on purpose, so that
    // direction and depth decide which one is found, and A1 alone has an identifier. A new element
    // in the tree can change both the results and the read counts below.
    SearchTest() {
        window = addWindow(titled("Pro Tools Preferences"));
        named["A"] = add(window, titled("Group", "AXGroup"));
        Attributes a1 = titled("Target", "AXCheckBox");
        a1.emplace_back(kIdentifier, std::string("x"));
        named["A1"] = add(named["A"], a1);
        named["A2"] = add(named["A"], titled("OK", "AXButton"));
        named["B"] = add(window, titled("Target", "AXCheckBox"));
        named["B1"] = add(named["B"], titled("Deep", "AXButton"));
        named["B1a"] = add(named["B1"], titled("Deeper", "AXButton"));
        // Counting starts once the tree stands, so whatever building it reads is left out.
        desktop.accessibility.resetReadCounts();
    }

    // Turns a result back into its label, so that a failure names the element. The window is not
    // in the map: a search that wrongly returned its own root would show as "unknown", not as
    // "none".
    std::string nameOf(const std::optional<ax::Element>& element) const {
        if (!element) return "none";
        for (const auto& [name, candidate] : named)
            if (candidate == *element) return name;
        return "unknown";
    }

    ax::Element window;
    std::map<std::string, ax::Element> named;
};

// The root is not a candidate: an empty query, which matches anything, gives A and not the window.
// The depth counts levels below the root's children, so 0 covers A and B, 1 adds A1, A2 and B1,
// and 2 adds B1a.
TEST_F(SearchTest, OrderDepthAndDirection) {
    struct Case {
        const char* name;
        ElementQuery query;
        int maxDepth;
        SearchOrder order;
        std::string expected;
    };
    // An element is tested before its children, and its whole subtree comes before its next
    // sibling. Forward, "Target" fails on A, goes down and stops at A1, although B lies nearer the
    // root. Backward, role AXButton fails on B, goes down and stops at B1 before reaching B1a.
    const std::vector<Case> cases{
        {"no criterion: first child", {}, 8, SearchOrder::forward, "A"},
        {"no criterion backward: last child", {}, 8, SearchOrder::backward, "B"},
        {"an earlier sibling's descendant wins",
         {.title = "Target"},
         8,
         SearchOrder::forward,
         "A1"},
        {"backward visits the last child first",
         {.title = "Target"},
         8,
         SearchOrder::backward,
         "B"},
        {"depth 0 reaches the children only", {.title = "Target"}, 0, SearchOrder::forward, "B"},
        {"depth 0 never a grandchild", {.title = "OK"}, 0, SearchOrder::forward, "none"},
        {"depth 1 does not reach the third level",
         {.title = "Deeper"},
         1,
         SearchOrder::forward,
         "none"},
        {"depth 2 reaches the third level", {.title = "Deeper"}, 2, SearchOrder::forward, "B1a"},
        {"a match is not descended into", {.titlePrefix = "Deep"}, 8, SearchOrder::forward, "B1"},
        {"role", {.role = "AXButton"}, 8, SearchOrder::forward, "A2"},
        {"role backward", {.role = "AXButton"}, 8, SearchOrder::backward, "B1"},
        {"identifier", {.identifier = "x"}, 8, SearchOrder::forward, "A1"},
        {"all criteria",
         {.role = "AXCheckBox", .title = "Target", .titlePrefix = "Tar", .identifier = "x"},
         8,
         SearchOrder::forward,
         "A1"},
        {"role and title",
         {.role = "AXCheckBox", .title = "Target"},
         8,
         SearchOrder::backward,
         "B"},
        {"exact, case-sensitive title", {.title = "target"}, 8, SearchOrder::forward, "none"},
        {"identifier nobody has", {.identifier = "y"}, 8, SearchOrder::forward, "none"},
        {"negative depth", {}, -1, SearchOrder::forward, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(toolkit.axFindFirst(window, c.query, c.maxDepth, c.order)), c.expected)
            << c.name;
    }
}

// Pins the cost of a search as well as its result. Role and identifier are read when the query
// names them, and the identifier only once the role has matched. The title is read once for each
// visited element even if the query has no title, as the role and identifier rows show.
TEST_F(SearchTest, ReadsOnlyWhatTheQueryNeeds) {
    struct Case {
        const char* name;
        ElementQuery query;
        int maxDepth;
        int roleReads;
        int identifierReads;
        int titleReads;
        int childrenReads;
    };
    // The children count is one read for the root plus one for each visited element that did not
    // match and was descended into. For the role row that is the window, A and A1, which makes 3;
    // A2 matches, so its children are not read.
    const std::vector<Case> cases{
        // Visits A, A1.
        {"title", {.title = "Target"}, 8, 0, 0, 2, 2},
        // Visits A, A1 (no children), A2.
        {"role", {.role = "AXButton"}, 8, 3, 0, 3, 3},
        // Visits A (no identifier), A1.
        {"identifier", {.identifier = "x"}, 8, 0, 2, 2, 2},
        // A fails on its role: its identifier is not read.
        {"role before identifier", {.role = "AXCheckBox", .identifier = "x"}, 8, 2, 1, 2, 2},
        {"negative depth reads nothing", {.title = "Target"}, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        desktop.accessibility.resetReadCounts();
        // The order is left out, and the counts fit a forward walk: the title row reads A and A1,
        // where a backward walk would stop at B after one title.
        toolkit.axFindFirst(window, c.query, c.maxDepth);
        EXPECT_EQ(desktop.accessibility.attributeReads(kRole), c.roleReads) << c.name;
        EXPECT_EQ(desktop.accessibility.attributeReads(kIdentifier), c.identifierReads) << c.name;
        EXPECT_EQ(desktop.accessibility.attributeReads(kTitle), c.titleReads) << c.name;
        EXPECT_EQ(desktop.accessibility.attributeReads(ax::kChildrenAttribute), c.childrenReads)
            << c.name;
    }
    // The table looks at four attributes; this total covers the rest too. Zero means that a
    // negative depth ends the search before even the window's children are read.
    desktop.accessibility.resetReadCounts();
    toolkit.axFindFirst(window, {}, -1);
    EXPECT_EQ(desktop.accessibility.attributeReads(), 0);
}

// The first child has just a numeric value and so no display title. Any text starts with an empty
// prefix, so if a missing title counted as empty text, that child would be returned first. The
// search has to pass it and reach "Zed".
TEST_F(SearchTest, ATitlePrefixNeedsADisplayTitle) {
    const ax::Element box = addWindow();
    add(box, {{kRole, std::string("AXStaticText")}, {kValue, 12.0}});
    const ax::Element titledChild = add(box, titled("Zed"));
    EXPECT_EQ(toolkit.axFindFirst(box, {.titlePrefix = ""}), titledChild);
    EXPECT_EQ(toolkit.axFindFirst(box, {.titlePrefix = "Z"}), titledChild);
}

// The display title is the first non-empty text among title, description and value, in that order.
// Numbers and flags are skipped in each place and not turned into text, so a value of 3.0 alone
// gives no title at all.
TEST_F(ReaderTest, DisplayTitle) {
    struct Case {
        const char* name;
        Attributes attributes;
        std::optional<ax::ReadError> titleError;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"title", {{kTitle, std::string("Setup")}}, {}, "Setup"},
        {"empty title, description",
         {{kTitle, std::string()}, {kDescription, std::string("Peripherals")}},
         {},
         "Peripherals"},
        {"empty title and description, value",
         {{kTitle, std::string()}, {kDescription, std::string()}, {kValue, std::string("On")}},
         {},
         "On"},
        {"title before description",
         {{kTitle, std::string("T")}, {kDescription, std::string("D")}},
         {},
         "T"},
        {"a numeric title does not count",
         {{kTitle, 1.0}, {kDescription, std::string("D")}},
         {},
         "D"},
        {"an unreadable title does not count",
         {{kDescription, std::string("D")}},
         ax::ReadError::cannotComplete,
         "D"},
        {"only a numeric value", {{kTitle, std::string()}, {kValue, 3.0}}, {}, std::nullopt},
        {"only a flag", {{kValue, true}}, {}, std::nullopt},
        {"nothing", {}, {}, std::nullopt},
    };
    // The rows share a window but each adds its own element, so no attribute or error carries over
    // to the next.
    const ax::Element window = addWindow();
    for (const Case& c : cases) {
        const ax::Element element = add(window, c.attributes);
        // A failed title read is treated like an absent title: the reader goes on to the
        // description and does not give up.
        if (c.titleError) desktop.accessibility.setAttributeError(element, kTitle, *c.titleError);
        EXPECT_EQ(toolkit.axDisplayString(element), c.expected) << c.name;
    }
}

// The numeric rows fit a value cut to a whole number and then compared with zero: 0.5 becomes 0
// and is off, while -1 stays -1 and is on. A plain test for greater than zero would get both
// wrong. Text is off even when it says "1".
TEST_F(ReaderTest, CheckboxValue) {
    struct Case {
        const char* name;
        std::optional<ax::Value> value;
        bool expected;
    };
    const std::vector<Case> cases{
        {"2", 2.0, true},
        {"1", 1.0, true},
        {"0", 0.0, false},
        {"-1", -1.0, true},
        {"0.5", 0.5, false},
        {"true", true, true},
        {"false", false, false},
        {"text", std::string("1"), false},
        {"unreadable", std::nullopt, false},
    };
    const ax::Element window = addWindow();
    for (const Case& c : cases) {
        const ax::Element box = add(window, titled("Box", "AXCheckBox"));
        // No value in a row means that the read itself fails, which has to come out as unchecked.
        if (c.value)
            desktop.accessibility.setAttribute(box, kValue, *c.value);
        else
            desktop.accessibility.setAttributeError(box, kValue, ax::ReadError::cannotComplete);
        EXPECT_EQ(toolkit.checkboxValue(box), c.expected) << c.name;
    }
}

// A frame needs both a position and a size of the right types; there is no partial result. The
// position is read first, and if it is missing the size is not asked for. A position of the wrong
// type still costs a size read, so types are judged after both reads.
TEST_F(ReaderTest, ElementFrame) {
    struct Case {
        const char* name;
        std::optional<ax::Value> position;
        std::optional<ax::Value> size;
        std::optional<ax::Rect> expected;
        int sizeReads;
    };
    const ax::Point origin{100, 50};
    const ax::Size extent{600, 400};
    const std::vector<Case> cases{
        {"both", origin, extent, ax::Rect{origin, extent}, 1},
        {"no size", origin, std::nullopt, std::nullopt, 1},
        {"no position: the size is not read", std::nullopt, extent, std::nullopt, 0},
        {"position of another type", ax::Value(extent), extent, std::nullopt, 1},
        {"size of another type", origin, ax::Value(origin), std::nullopt, 1},
        {"size as text", origin, ax::Value(std::string("600x400")), std::nullopt, 1},
    };
    const ax::Element window = addWindow();
    for (const Case& c : cases) {
        const ax::Element element = add(window);
        // An attribute without a value in the row is left unset on the new element, which is how
        // the missing cases arise.
        if (c.position) desktop.accessibility.setAttribute(element, kPosition, *c.position);
        if (c.size) desktop.accessibility.setAttribute(element, kSize, *c.size);
        desktop.accessibility.resetReadCounts();
        EXPECT_EQ(toolkit.elementFrame(element), c.expected) << c.name;
        EXPECT_EQ(desktop.accessibility.attributeReads(kSize), c.sizeReads) << c.name;
    }
}

// The whole display title has to match, so "Peripherals" does not find "Peripherals 2".
TEST_F(ReaderTest, WindowsAreFoundByTheirWholeTitle) {
    const ax::Element numbered = addWindow(titled("Peripherals 2"));
    EXPECT_EQ(toolkit.findWindow(app, "Peripherals"), std::nullopt);
    EXPECT_EQ(toolkit.findWindow(app, "Peripherals 2"), numbered);
    // This window has no title, just a description, and is found by it: windows are matched by the
    // same display title as other elements.
    const ax::Element described = addWindow({{kDescription, std::string("Peripherals")}});
    EXPECT_EQ(toolkit.findWindow(app, "Peripherals"), described);
    EXPECT_EQ(toolkit.allWindows(app), (std::vector<ax::Element>{numbered, described}));

    // A windows attribute of the wrong type reads as no windows, not as an error. This step stays
    // last because it replaces the list that the checks above depend on.
    desktop.accessibility.setAttribute(app, std::string(ax::kWindowsAttribute),
                                       std::string("not a list"));
    EXPECT_TRUE(toolkit.allWindows(app).empty());
    EXPECT_EQ(toolkit.findWindow(app, "Peripherals"), std::nullopt);
}

TEST_F(ReaderTest, SearchesAcrossWindowsAndSubmenus) {
    // The first window only has its own title; the second holds a chain five levels deep and
    // a menu item with a submenu.
    const ax::Element first = addWindow(titled("Predefined"));
    const ax::Element second = addWindow(titled("Edit: Reel 1"));
    ax::Element level = second;
    // Level 0 is a child of the window and so lies at depth 0, which puts level 4 at depth 4 and
    // level 5 one beyond the reach of the search.
    for (int depth = 0; depth <= 5; ++depth)
        level = add(level, titled("level " + std::to_string(depth)));
    const ax::Element menu = add(second, titled("Menu", "AXMenu"));
    const ax::Element predefined = add(menu, titled("Predefined", "AXMenuItem"));
    // The submenu is a menu element under the item, without a title of its own; the names come
    // from its children.
    const ax::Element submenu = add(predefined, {{kRole, std::string("AXMenu")}});
    add(submenu, titled("Quorvelle Pro", "AXMenuItem"));
    add(submenu, {{kRole, std::string("AXMenuItem")}});
    add(submenu, {{kDescription, std::string("IAC Bus 1")}});
    add(menu, titled("Empty", "AXMenuItem"));
    (void)first;

    // The first window bears the wanted title itself, so a search that also matched windows would
    // stop there. The result pairs the item with the window it was found in.
    const std::optional<FoundItem> found = toolkit.findAcrossWindows(app, "Predefined");
    ASSERT_TRUE(found) << "windows are never matched themselves";
    EXPECT_EQ(*found, (FoundItem{predefined, second}));
    EXPECT_TRUE(toolkit.findAcrossWindows(app, "level 4")) << "4 deep reaches five levels";
    EXPECT_FALSE(toolkit.findAcrossWindows(app, "level 5"));
    EXPECT_FALSE(toolkit.findAcrossWindows(app, "Nowhere"));

    // Three items were added but two names come back: the one with just a role has no display
    // title and is left out, while the one with a description is listed by it.
    EXPECT_EQ(toolkit.submenuItems(app, "Predefined"),
              (std::vector<std::string>{"Quorvelle Pro", "IAC Bus 1"}));
    EXPECT_TRUE(toolkit.submenuItems(app, "Empty").empty()) << "no submenu";
    EXPECT_TRUE(toolkit.submenuItems(app, "Missing").empty()) << "no parent item";
}

TEST_F(ReaderTest, ReadersOfOneAttribute) {
    const ax::Element window = addWindow();
    // The identifier is a number on purpose: it has to come back as nothing and not as the text
    // "7".
    const ax::Element element = add(window, {{kRole, std::string("AXButton")}, {kIdentifier, 7.0}});
    EXPECT_EQ(toolkit.axRole(element), "AXButton");
    EXPECT_EQ(toolkit.axIdentifier(element), std::nullopt) << "not a text";
    EXPECT_EQ(toolkit.axChildren(window), (std::vector<ax::Element>{element}));
    EXPECT_TRUE(toolkit.axChildren(element).empty());
    // The handles outlive the application: reads through them then give no role and an empty list.
    // An empty list alone therefore does not tell a childless element from one whose application
    // has gone.
    desktop.accessibility.terminate(test::kProToolsPid);
    EXPECT_EQ(toolkit.axRole(element), std::nullopt);
    EXPECT_TRUE(toolkit.axChildren(window).empty());
}

}  // namespace
}  // namespace qv::automation
