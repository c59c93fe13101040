// The set-up errors' messages, word for word: they are all the user reads of a failed set-up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/automation/ConfigError.h"
#include "app/automation/ProToolsMIDIConfigurator.h"

namespace qv::automation {
namespace {

using E = ConfigError;

// The ending for a missing Edit or Mix window. The name is compared without regard to letter case,
// but it has to be the whole element name.
const std::string kNoSession =
    "Pro Tools most likely has no session open. Open your session, then run setup again.";
// The ending for a missing "menu bar", and only for exactly that name: "Setp menu bar item"
// contains the words and still gets the ordinary ending.
const std::string kPermission =
    "Quorvelle Pro probably isn't allowed to control Pro Tools: check it is ticked in System "
    "Settings > Privacy & Security > Accessibility. If it already is, untick and tick it again, "
    "then run setup again.";
const std::string kMenusChanged = "Pro Tools' menus may have changed.";
// Starts with the closing bracket because the message opens one before the list of ports, and what
// stands between them differs from case to case.
const std::string kPortTail =
    "). This port is created by Quorvelle Pro itself, so it only shows up while the app is "
    "running. Make sure Quorvelle Pro is open, then run setup again. If it still doesn't appear, "
    "restarting Pro Tools makes it re-read the available MIDI ports.";

// Messages are compared whole, so a change to punctuation or spacing fails here too. The ending of
// ElementNotFound depends on the full element name, before its bracketed part is dropped for
// display: "Edit window (x)" is shown as "Edit window" but gets the ending about changed menus,
// not the one about a missing session.
TEST(ConfigErrorTest, Messages) {
    struct Case {
        const char* name;
        ConfigError error;
        std::string message;
    };
    // Quotes inside an element name are shown as they are, without escaping, so the pop-up case
    // ends in two quotes in a row. An empty port list has wording of its own, where the list form
    // would leave nothing after its colon.
    const std::vector<Case> cases{
        {"element with identifier",
         E::ElementNotFound{"Peripherals", "MTC Generator Port popup (MTCG)"},
         "Step \"Peripherals\": couldn't find \"MTC Generator Port popup\". " + kMenusChanged},
        {"plain element", E::ElementNotFound{"Preferences", "OK button"},
         "Step \"Preferences\": couldn't find \"OK button\". " + kMenusChanged},
        {"edit window", E::ElementNotFound{"Toolbar options", "Edit window"},
         "Step \"Toolbar options\": couldn't find \"Edit window\". " + kNoSession},
        {"edit window in other letter case", E::ElementNotFound{"S", "EDIT WINDOW"},
         "Step \"S\": couldn't find \"EDIT WINDOW\". " + kNoSession},
        {"mix window", E::ElementNotFound{"S", "Mix Window"},
         "Step \"S\": couldn't find \"Mix Window\". " + kNoSession},
        {"edit window with identifier is an ordinary element",
         E::ElementNotFound{"S", "Edit window (x)"},
         "Step \"S\": couldn't find \"Edit window\". " + kMenusChanged},
        {"menu bar", E::ElementNotFound{"Open Preferences", "menu bar"},
         "Step \"Open Preferences\": couldn't find \"menu bar\". " + kPermission},
        {"menu bar item", E::ElementNotFound{"S", "Setp menu bar item"},
         "Step \"S\": couldn't find \"Setp menu bar item\". " + kMenusChanged},
        {"action failed", E::ActionFailed{"Preferences", "OK button"},
         "Step \"Preferences\": clicking \"OK button\" failed."},
        {"pop-up that kept another value",
         E::ActionFailed{"Peripherals",
                         "select \"Quorvelle Pro\" (still showing a different value)"},
         "Step \"Peripherals\": clicking \"select \"Quorvelle Pro\"\" failed."},
        {"timed out", E::ActionTimedOut{"Peripherals", "Machine Control tab"},
         "Step \"Peripherals\": clicking \"Machine Control tab\" didn't respond in time. Pro "
         "Tools may be busy. Try again."},
        {"port missing, empty list", E::MidiPortMissing{"Peripherals", "Quorvelle Pro", {}},
         "Pro Tools doesn't list a \"Quorvelle Pro\" MIDI port (the list came back empty" +
             kPortTail},
        {"port missing, two offered",
         E::MidiPortMissing{"Peripherals", "Quorvelle Pro", {"A", "B"}},
         "Pro Tools doesn't list a \"Quorvelle Pro\" MIDI port (the ports offered were: A, B" +
             kPortTail},
        {"dialog open", E::DialogAlreadyOpen{"Preferences", "Peripherals"},
         "Pro Tools has its \"Peripherals\" window open. Setup drives Pro Tools' menus, which "
         "that window blocks. Close it in Pro Tools, then run setup again."},
        {"not running", E::ProToolsNotRunning{}, "Pro Tools isn't running."},
        {"not granted", E::AccessibilityNotGranted{},
         "Accessibility permission hasn't been granted yet."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message) << c.name;
}

// Only a final parenthesised part after a blank goes; the shown element keeps the caller's case.
TEST(ConfigErrorTest, ElementsAsMessagesShowThem) {
    // Holds the element name as the caller passes it and the part of it the message should show.
    struct Case {
        std::string element;
        std::string shown;
    };
    // One bracketed part goes at most: "A (b) (c)" keeps "(b)". "(c)" and "A(c)" stay whole for
    // want of a blank before the bracket, and "A (b) x" because the bracket is not last. Empty
    // brackets are dropped like filled ones. The empty name and the lone ")" make sure the search
    // for an opening bracket copes with finding none.
    const std::vector<Case> cases{
        {"A (b) (c)", "A (b)"},
        {"(c)", "(c)"},
        {"A(c)", "A(c)"},
        {"A (b) x", "A (b) x"},
        {"Non-Linear Devices (cue)", "Non-Linear Devices"},
        {"Generate MTC ()", "Generate MTC"},
        {"", ""},
        {")", ")"},
    };
    for (const Case& c : cases) {
        // ActionFailed is used because its message has no ending that depends on the element, so a
        // mismatch can only come from how the name was shortened.
        EXPECT_EQ(E(E::ActionFailed{"S", c.element}).message(),
                  "Step \"S\": clicking \"" + c.shown + "\" failed.")
            << c.element;
    }
}

// The configurator's nested ConfigError has to accept the shared error's alternatives and compare
// with it, so much of this test is settled by whether it compiles.
TEST(ConfigErrorTest, IsTheMachineControlConfiguratorsError) {
    const ProToolsMIDIConfigurator::ConfigError error = E::ProToolsNotRunning{};
    EXPECT_TRUE(error.is<E::ProToolsNotRunning>());
    EXPECT_FALSE(error.is<E::AccessibilityNotGranted>());
    // Neither alternative carries data, so the two can differ only by which alternative they hold;
    // a comparison of fields alone would call them equal.
    EXPECT_NE(error, E(E::AccessibilityNotGranted{}));
}

}  // namespace
}  // namespace qv::automation
