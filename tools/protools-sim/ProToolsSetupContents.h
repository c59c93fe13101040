#pragma once

// What the Pro Tools set-ups drive in the simulated Pro Tools: the "Pro Tools Preferences" and
// "Peripherals" windows that Setup > Preferences... and Setup > Peripherals... open (tabs whose
// content alone is in the tree while selected, check boxes, pop-ups, OK and Cancel), the Edit
// window with its toolbar options menu and Generate MTC button, Window > Edit, and other
// windows beside them. A spec picks the variant: options already set, controls missing or
// renamed, no session, a button that arms one way or another.
//
// Thread: main, like the simulation.

#include <optional>
#include <string>
#include <vector>

#include "tools/protools-sim/SimulatedProTools.h"

namespace qv::sim {

// How the Edit window's Generate MTC button reacts. Arming toggles, like the real button.
enum class GenerateMode {
    // An accessibility press toggles it.
    pressArms,
    // A press answers but changes nothing; a real click on the button toggles it.
    clickArms,
    // Nothing arms it.
    neverArms,
    // A press never answers, and nothing arms it.
    pressHangs,
};

enum class SessionState {
    // The Edit window is open.
    open,
    // The Edit window is minimised.
    editMinimized,
    // No session: no Edit window, and Window > Edit opens none.
    none,
};

struct SetupContentsSpec {
    // "Pro Tools Preferences".
    bool operationTab = true;
    bool fastWindOn = false;
    std::string chasesTitle = "Machine Chases Memory Location";
    bool chasesOn = false;
    bool followsOn = false;
    // Pro Tools Studio has no non-linear devices pop-up ("smsa").
    bool cuePopup = true;
    std::string cueValue = "None";
    // The Synchronization tab's press never answers.
    bool preferencesSyncTabHangs = false;

    // "Peripherals".
    bool mmcEnableOn = false;
    std::string mmcPort = "None";
    std::string mtcPort = "None";
    // The titles under "Predefined" in both MIDI port menus.
    std::vector<std::string> predefinedPorts = SimulatedProTools::predefinedPorts();

    // The Edit window.
    SessionState session = SessionState::open;
    bool syncSectionShown = false;
    GenerateMode generate = GenerateMode::pressArms;
    bool generateArmed = false;
    // The button's "AXValue" as the number 1 or 0 instead of the text "Selected" or "Off".
    bool generateNumeric = false;

    // Windows listed in front of the Edit window, front first (blocking ones, untitled ones,
    // minimised ones).
    std::vector<SimulatedProTools::WindowSpec> otherWindows{};
};

class ProToolsSetupContents {
public:
    static constexpr std::string_view kEditTitle = "Edit: Reel 1 Mix";

    // Builds the contents into `proTools`, which must outlive them.
    ProToolsSetupContents(SimulatedProTools& proTools, SetupContentsSpec spec);

    // What a run left, read from the elements.
    bool fastWindOn() const { return isOn(fastWind_); }
    bool chasesOn() const { return isOn(chases_); }
    bool followsOn() const { return isOn(follows_); }
    bool mmcEnabled() const { return isOn(mmcEnable_); }
    bool nineEnabled() const { return isOn(nineEnable_); }
    std::string cueValue() const;
    std::string mmcPort() const { return proTools_.popupValue(mmcPopup_); }
    std::string mtcPort() const { return proTools_.popupValue(mtcPopup_); }
    bool syncSectionShown() const { return syncShown_; }
    bool generateArmed() const { return armed_; }
    bool toolbarMenuOpen() const { return toolbarMenu_.has_value(); }
    bool isListed(const ax::Element& window) const;

    ax::Element preferencesWindow() const { return preferences_; }
    ax::Element peripheralsWindow() const { return peripherals_; }
    std::optional<ax::Element> editWindow() const { return edit_; }
    const std::vector<ax::Element>& otherWindows() const { return others_; }
    ax::Element generateButton() const { return generate_; }

private:
    struct Tab {
        std::string title;
        std::string identifier;
        std::vector<ax::Element> pane;
    };

    ax::Element control(const ax::Element& parent, SimulatedProTools::ControlSpec spec);
    ax::Element checkbox(const ax::Element& parent, std::string title, std::string identifier,
                         bool on, ax::Rect frame);
    // A detached container whose children become a tab's pane.
    ax::Element holder();
    // The tab buttons along the window's top, a content group below them showing the first
    // tab's pane, and OK and Cancel, which close the window. Answers the tab buttons.
    std::vector<ax::Element> addTabs(const ax::Element& window, std::vector<Tab> tabs, ax::Rect windowFrame);
    void buildPreferences();
    void buildPeripherals();
    void buildEditWindow();
    void setArmed(bool armed);
    void showSyncSection(bool shown);
    void openToolbarMenu();
    void closeToolbarMenu();
    bool onInput(const ax::InputEvent& event);
    bool isOn(const ax::Element& box) const;

    SimulatedProTools& proTools_;
    SetupContentsSpec spec_;

    ax::Element preferences_;
    ax::Element peripherals_;
    std::optional<ax::Element> edit_;
    std::vector<ax::Element> others_;
    ax::Element fastWind_;
    ax::Element chases_;
    ax::Element follows_;
    std::optional<ax::Element> cuePopup_;
    ax::Element mmcEnable_;
    ax::Element nineEnable_;
    ax::Element mmcPopup_;
    ax::Element mtcPopup_;
    ax::Element toolbar_;
    ax::Element syncSection_;
    ax::Element generate_;
    ax::Rect generateFrame_;
    bool syncShown_ = false;
    bool armed_ = false;
    std::optional<ax::Element> toolbarMenu_;
    std::optional<ax::Element> focusBeforeToolbarMenu_;
};

}  // namespace qv::sim
