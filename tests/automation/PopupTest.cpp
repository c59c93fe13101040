// Choosing a value in a pop-up of the simulated Pro Tools: the keyboard path, its fallback to the
// pointer, the pointer path, what a value that is not offered gives, and the keys that must not
// go out when the menu is not there or Pro Tools is not in front.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/automation/ProToolsFixture.h"
#include "tests/support/Units.h"

namespace qv::automation {
namespace {

using sim::MenuEntry;
using sim::SimulatedProTools;
using test::Mark;
using E = ConfigError;

using qv::test::kMs;
const std::string kPortName = "Quorvelle Pro";
const std::vector<std::string> kPortPath{"Predefined", kPortName};
const std::string kCue = "Non-Linear Devices (cue)";
// A pointer click: 20 moves 12 ms apart, the button held 40 ms.
constexpr int64_t kClickNs = 20 * 12 * kMs + 40 * kMs;
// A typed character: held 25 ms, 45 ms after.
constexpr int64_t kCharNs = 70 * kMs;

std::string fallbackLine(size_t count) {
    return "popup Quorvelle Pro : chemin clavier sans effet (sous-menu lu : " +
           std::to_string(count) + " items) — repli souris";
}

class PopupTest : public test::ProToolsFixture {
protected:
    PopupTest() {
        window = proTools.addWindow({"Peripherals", ax::Rect{{100, 100}, {700, 500}}});
        group = proTools.addControl(window, {"AXGroup", "MIDI Machine Control Master"});
    }
    ax::Element addPortPopup(SimulatedProTools::PopupSpec spec = {}) {
        if (spec.value.empty()) spec.value = "None";
        if (spec.menu.empty())
            spec.menu = SimulatedProTools::midiPortMenu(SimulatedProTools::predefinedPorts());
        return proTools.addPopup(group, std::move(spec));
    }
    ax::Element addCuePopup(SimulatedProTools::PopupSpec spec = {}) {
        spec.value = "None";
        if (spec.menu.empty()) spec.menu = {{"None", {}}, {kCue, {}}, {"9-Pin Serial", {}}};
        return proTools.addPopup(group, std::move(spec));
    }
    SetupOutcome select(const ax::Element& popup, std::vector<std::string> path,
                        bool required = true) {
        return outcome(toolkit.selectPopupValue(popup, std::move(path), "Peripherals", required));
    }
    static SetupOutcome failed(ConfigError error) { return SetupOutcome::failed(std::move(error)); }

    ax::Element window;
    ax::Element group;
};

TEST_F(PopupTest, AValueAlreadyShownIsLeftAlone) {
    const ax::Element popup = addPortPopup({.value = kPortName});
    EXPECT_EQ(select(popup, kPortPath), SetupOutcome::done());
    EXPECT_TRUE(desktop.input.events().empty());
    EXPECT_EQ(elapsedNs(), 0);
}

TEST_F(PopupTest, KeyboardPathTypesTheParentThenAUniquePrefix) {
    struct Case {
        const char* name;
        int64_t readableAfterNs;
        // Sixth-read limit: 300 ms after Right Arrow, then five more 150 ms apart.
        int64_t prefixMarkAfterRightNs;
    };
    const std::vector<Case> cases{{"submenu readable at once", 0, 30 * kMs + 300 * kMs},
                                  {"submenu readable after 400 ms", 400 * kMs,
                                   30 * kMs + 300 * kMs + 150 * kMs}};
    double y = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.input.clearEvents();
        marks.clear();
        // A pop-up of its own for each case, below the last one's menu.
        const ax::Element popup = addPortPopup(
            {.frame = {{300, y}, {180, 22}}, .submenuReadableAfterNs = c.readableAfterNs});
        y += 200;
        const int64_t begin = elapsedNs();
        EXPECT_EQ(select(popup, kPortPath), SetupOutcome::done());
        EXPECT_EQ(proTools.popupValue(popup), kPortName);
        // "Quorvelle Preview" shares "Quorvelle Pr": the whole title is needed.
        EXPECT_EQ(typed(), "Predefined<Right>Quorvelle Pro<Return>");
        EXPECT_EQ(events(Type::leftMouseDown).size(), 1u) << "only the opening click";
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].text, "popup Quorvelle Pro : chemin clavier, préfixe « Quorvelle Pro » "
                                 "parmi 4 ports");
        const int64_t right = *keyDownAt(ax::kKeyCodeRightArrow);
        EXPECT_EQ(right - begin, kClickNs + 350 * kMs + 10 * kCharNs + 200 * kMs);
        EXPECT_EQ(marks[0].atNs - right, c.prefixMarkAfterRightNs);
        // Return after the prefix's last character, its 200 ms and three checks 100 ms apart.
        EXPECT_EQ(*keyDownAt(ax::kKeyCodeReturn) - marks[0].atNs,
                  13 * kCharNs + 200 * kMs + 3 * 100 * kMs);
        EXPECT_TRUE(proTools.strayKeys().empty());
    }
}

TEST_F(PopupTest, NoReturnWhenTheValueShowsBeforeTheThirdCheck) {
    const ax::Element popup = addPortPopup();
    auto result = start(toolkit.selectPopupValue(popup, kPortPath, "Peripherals", true));
    advanceUntil([&] { return !marks.empty(); }, 10 * kNsPerSecond);
    ASSERT_EQ(marks.size(), 1u);
    // The pop-up takes the value by itself 150 ms after the prefix's 200 ms: the second check
    // sees it.
    const int64_t prefixEnd = marks[0].atNs + 13 * kCharNs + 200 * kMs;
    main.postAfter(prefixEnd + 150 * kMs - elapsedNs(),
                   [&] { proTools.setPopupValue(popup, kPortName); });
    advanceUntil([&] { return result->has_value(); }, 10 * kNsPerSecond);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, SetupOutcome::done());
    EXPECT_EQ(typed(), "Predefined<Right>Quorvelle Pro");
    EXPECT_EQ(elapsedNs(), prefixEnd + 200 * kMs);
}

TEST_F(PopupTest, ASubmenuWithoutTheValueFallsBackToThePointerAndReportsThePortsOffered) {
    const std::vector<std::string> decoys{"IAC Driver Bus 1", "Quorvelle Preview", "MIDI Monitor"};
    const ax::Element popup = addPortPopup({.menu = SimulatedProTools::midiPortMenu(decoys)});
    EXPECT_EQ(select(popup, kPortPath), failed(E::MidiPortMissing{"Peripherals", kPortName, decoys}));
    // Six reads: 300 ms after Right Arrow, then five more 150 ms apart.
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0], (Mark{*keyDownAt(ax::kKeyCodeRightArrow) + 30 * kMs + 300 * kMs +
                                  5 * 150 * kMs,
                              fallbackLine(3)}));
    EXPECT_EQ(marks.size(), 1u);
    // Escape after the keyboard path, the menu opened again by a click, "Predefined" pointed
    // at, then Escape once the port is known to be missing.
    EXPECT_EQ(typed(), "Predefined<Right><Esc><Esc>");
    EXPECT_EQ(events(Type::leftMouseDown).size(), 2u);
    EXPECT_FALSE(proTools.menuOpen());
    EXPECT_EQ(E(E::MidiPortMissing{"Peripherals", kPortName, decoys}).message(),
              "Pro Tools doesn't list a \"Quorvelle Pro\" MIDI port (the ports offered were: IAC "
              "Driver Bus 1, Quorvelle Preview, MIDI Monitor). This port is created by Quorvelle "
              "Pro itself, so it only shows up while the app is running. Make sure Quorvelle Pro "
              "is open, then run setup again. If it still doesn't appear, restarting Pro Tools "
              "makes it re-read the available MIDI ports.");
}

TEST_F(PopupTest, TypeAheadWithoutEffectEndsWithThePointerChoosingTheValue) {
    const ax::Element popup = addPortPopup({.faults = {.typeAheadIgnored = true}});
    EXPECT_EQ(select(popup, kPortPath), SetupOutcome::done());
    EXPECT_EQ(proTools.popupValue(popup), kPortName);
    // Nothing selected, so Right Arrow opened nothing and the submenu read came back empty.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, fallbackLine(0));
    EXPECT_EQ(typed(), "Predefined<Right><Esc>");
    // Opening click, reopening click, click on the port.
    EXPECT_EQ(events(Type::leftMouseDown).size(), 3u);
    EXPECT_EQ(proTools.commits(), std::vector<std::string>{kPortName});
}

TEST_F(PopupTest, AOneTitlePathUsesThePointerOnly) {
    const ax::Element popup = addCuePopup();
    EXPECT_EQ(select(popup, {kCue}, false), SetupOutcome::done());
    EXPECT_EQ(proTools.popupValue(popup), kCue);
    EXPECT_TRUE(keyEvents().empty());
    EXPECT_TRUE(marks.empty());
    // The value's entry is the second of the menu under the button (300, 200, 180 × 22).
    const std::vector<Posted> downs = events(Type::leftMouseDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].event.location, (ax::Point{390, 211}));
    EXPECT_EQ(downs[1].event.location, (ax::Point{410, 252}));
    // Click, 350 ms, the search that finds it at once, click, 250 ms, the first check.
    EXPECT_EQ(elapsedNs(), kClickNs + 350 * kMs + kClickNs + 250 * kMs);
}

TEST_F(PopupTest, AValueNotOfferedAndNotRequiredClosesTheMenuAfterTenSearches) {
    const ax::Element popup = addCuePopup({.menu = {{"None", {}}, {"9-Pin Serial", {}}}});
    EXPECT_EQ(select(popup, {kCue}, false), SetupOutcome::done());
    EXPECT_EQ(typed(), "<Esc>");
    EXPECT_FALSE(proTools.menuOpen());
    EXPECT_EQ(proTools.popupValue(popup), "None");
    const int64_t opened = kClickNs + 350 * kMs;
    EXPECT_EQ(*keyDownAt(ax::kKeyCodeEscape), opened + 10 * 200 * kMs);
    EXPECT_EQ(elapsedNs(), opened + 10 * 200 * kMs + 30 * kMs + 200 * kMs);
}

TEST_F(PopupTest, ARequiredTitleNotFoundClosesTheMenuBeforeFailing) {
    // No "Predefined" in the menu at all: the keyboard path finds nothing to open either.
    const ax::Element popup = addPortPopup({.menu = {{"None", {}}, {"Network", {}}}});
    EXPECT_EQ(select(popup, kPortPath), failed(E::ElementNotFound{"Peripherals", "Predefined"}));
    EXPECT_FALSE(proTools.menuOpen());
    EXPECT_EQ(typed(), "Predefined<Right><Esc><Esc>");
    const std::vector<Posted> escapes = events(Type::keyUp);
    ASSERT_FALSE(escapes.empty());
    EXPECT_EQ(escapes.back().event.keyCode, ax::kKeyCodeEscape);
    EXPECT_EQ(elapsedNs(), escapes.back().timeNs - startNs + 200 * kMs);
}

TEST_F(PopupTest, APopupThatKeepsItsValueFailsAfterFiveChecks) {
    const ax::Element popup = addCuePopup({.faults = {.commitRefused = true}});
    EXPECT_EQ(select(popup, {kCue}, false),
              failed(E::ActionFailed{"Peripherals",
                                     "select \"" + kCue + "\" (still showing a different value)"}));
    const std::vector<Posted> ups = events(Type::leftMouseUp);
    ASSERT_EQ(ups.size(), 2u);
    // 250 ms after the click, then five checks each followed by 150 ms.
    EXPECT_EQ(elapsedNs(), ups.back().timeNs - startNs + 250 * kMs + 5 * 150 * kMs);
    EXPECT_EQ(E(E::ActionFailed{"Peripherals",
                                "select \"" + kCue + "\" (still showing a different value)"})
                  .message(),
              "Step \"Peripherals\": clicking \"select \"Non-Linear Devices (cue)\"\" failed.");
}

TEST_F(PopupTest, KeysGoNowhereWhenAnotherApplicationTakesTheFocus) {
    constexpr pid_t kOtherPid = 5151;
    struct Case {
        const char* name;
        // When the other application comes to the front, after the opening click's release.
        int64_t afterOpeningNs;
        std::string typedBefore;
    };
    const std::vector<Case> cases{
        {"before the parent is typed", 100 * kMs, ""},
        {"while the submenu is read", 350 * kMs + 10 * kCharNs + 200 * kMs + 30 * kMs + 100 * kMs,
         "Predefined<Right>"}};
    double y = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.accessibility.launch("com.example.Other", kOtherPid);
        desktop.accessibility.activate(proTools.pid());
        desktop.input.clearEvents();
        // A pop-up of its own for each case, below the last one's menu.
        const ax::Element popup = addPortPopup({.frame = {{300, y}, {180, 22}}});
        y += 200;
        main.postAfter(kClickNs + c.afterOpeningNs, [&] { proTools.activateOther(kOtherPid); });
        EXPECT_EQ(select(popup, kPortPath),
                  failed(E::ActionFailed{"Peripherals",
                                         "select \"Quorvelle Pro\" (Pro Tools is not in front)"}));
        EXPECT_EQ(typed(), c.typedBefore);
        for (const Posted& key : keyEvents()) EXPECT_EQ(key.receiver, proTools.pid());
        EXPECT_EQ(proTools.popupValue(popup), "None");
        desktop.accessibility.terminate(kOtherPid);
    }
    EXPECT_EQ(E(E::ActionFailed{"Peripherals",
                                "select \"Quorvelle Pro\" (Pro Tools is not in front)"})
                  .message(),
              "Step \"Peripherals\": clicking \"select \"Quorvelle Pro\"\" failed.");
}

TEST_F(PopupTest, AMenuThatNeverOpensGetsNoKey) {
    const ax::Element popup = addPortPopup({.faults = {.neverOpens = true}});
    EXPECT_EQ(select(popup, kPortPath), failed(E::ElementNotFound{"Peripherals", "Predefined"}));
    EXPECT_TRUE(keyEvents().empty());
    EXPECT_TRUE(proTools.strayKeys().empty());
    EXPECT_EQ(proTools.menuOpenings(), 0);
    // The pointer's way was taken: a second click, ten searches.
    EXPECT_EQ(events(Type::leftMouseDown).size(), 2u);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, fallbackLine(0));
}

TEST_F(PopupTest, ReadingErrorsOfThePopupItself) {
    const ax::Element popup = addPortPopup();
    desktop.accessibility.setAttributeError(popup, std::string(ax::kSizeAttribute),
                                            ax::ReadError::noValue);
    EXPECT_EQ(select(popup, kPortPath),
              failed(E::ElementNotFound{"Peripherals", "popup button frame"}));
    EXPECT_EQ(select(ax::Element{0, 99}, kPortPath),
              failed(E::ElementNotFound{"Peripherals", "popup button pid"}));
    EXPECT_TRUE(desktop.input.events().empty());
}

TEST_F(PopupTest, TheFirstPopupOfAContainer) {
    const ax::Element empty = proTools.addControl(window, {"AXGroup", "9-Pin Serial"});
    proTools.addControl(empty, {"AXCheckBox", "Enable"});
    EXPECT_EQ(outcome(toolkit.selectPopupValueIn(empty, kPortPath, "Peripherals", true)),
              failed(E::ElementNotFound{"Peripherals", "popup button"}));
    EXPECT_EQ(outcome(toolkit.selectPopupValueIn(empty, kPortPath, "Peripherals", false)),
              SetupOutcome::done());
    EXPECT_TRUE(desktop.input.events().empty());

    proTools.addControl(group, {"AXCheckBox", "Enable"});
    const ax::Element first = addPortPopup();
    const ax::Element second = addPortPopup({.frame = {{300, 260}, {180, 22}}});
    EXPECT_EQ(outcome(toolkit.selectPopupValueIn(group, kPortPath, "Peripherals", true)),
              SetupOutcome::done());
    EXPECT_EQ(proTools.popupValue(first), kPortName);
    EXPECT_EQ(proTools.popupValue(second), "None");
}

TEST_F(PopupTest, AStopEndsTheSelectionInTheNextCancellableWait) {
    const ax::Element popup = addPortPopup();
    main.postAfter(kClickNs + 100 * kMs, [&] { stop.request_stop(); });
    EXPECT_EQ(select(popup, kPortPath), SetupOutcome::cancelled());
    EXPECT_TRUE(keyEvents().empty());
    EXPECT_EQ(elapsedNs(), kClickNs + 100 * kMs);
}

TEST(UniquePrefixTest, ShortestStartNoOtherTitleShares) {
    struct Case {
        std::string title;
        std::vector<std::string> among;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {"Quorvelle Pro", {"Quorvelle Pro", "IAC Driver Bus 1", "Network 1"}, "Q"},
        {"Quorvelle Pro", {"Quorvelle Pro", "Quorvelle Pro 2"}, "Quorvelle Pro"},
        {"Quorvelle Pro", {}, "Q"},
        {"Quorvelle Pro", {"quorvelle test"}, "Quorvelle P"},
        {"", {"A"}, ""},
        {"MIDI Monitor", {"MIDI Machine", "Mix"}, "MIDI Mo"},
        // One character is one user-perceived character, however many code points it holds.
        {"e\u0301t\u00e9", {"e\u0301clair"}, "e\u0301t"},
        {"\u00c9cran", {"\u00e9cho"}, "\u00c9cr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupToolkit::uniquePrefix(c.title, c.among), c.prefix) << c.title;
    }
}

}  // namespace
}  // namespace qv::automation
