/*
 * Builds the windows and controls once, in the constructor, and gives their presses effects that
 * change the simulated accessibility tree. Check boxes and pop-ups hold their own state in
 * SimulatedProTools, so a run's outcome is read back from there, while arming and the visibility
 * of the synchronization section are also mirrored in members that setArmed and showSyncSection
 * keep in step with the tree. Showing a tab, a window or the section means putting elements that
 * already exist into the tree, not creating them. Raw pointer and key events come in through an
 * input hook, which sees them before the pop-up code does and can swallow them.
 */
#include "tools/protools-sim/ProToolsSetupContents.h"

#include <algorithm>

namespace qv::sim {

namespace {

using Spec = SimulatedProTools::ControlSpec;
using Type = ax::InputEvent::Type;

constexpr int64_t kMs = kNsPerMs;
// How long Pro Tools takes to show a window that a menu item or button opens or closes.
constexpr int64_t kWindowDelayNs = 150 * kMs;
// How long a tab takes to swap its pane.
constexpr int64_t kTabDelayNs = 50 * kMs;
constexpr std::string_view kCheckBoxRole = "AXCheckBox";
constexpr std::string_view kButtonRole = "AXButton";
constexpr std::string_view kGroupRole = "AXGroup";
constexpr std::string_view kRadioRole = "AXRadioButton";
// The cue pop-up lists this title as an entry, so a caller that expects the choice to be made
// compares cueValue() with this exact text.
constexpr std::string_view kCue = "Non-Linear Devices (cue)";

// Frames are in screen coordinates. Tabs, check boxes and the OK row are offset from these origins
// and move with them, but the pop-ups use fixed positions such as {420, 400} and would have to be
// moved by hand.
const ax::Rect kPreferencesFrame{{200, 120}, {700, 520}};
const ax::Rect kPeripheralsFrame{{240, 140}, {700, 480}};
const ax::Rect kEditFrame{{0, 40}, {1400, 900}};

}  // namespace

ProToolsSetupContents::ProToolsSetupContents(SimulatedProTools& proTools, SetupContentsSpec spec)
    : proTools_(proTools), spec_(std::move(spec)) {
    // Added before buildEditWindow adds the Edit window, so that these stand in front of it in the
    // window list, as the spec promises.
    for (const SimulatedProTools::WindowSpec& window : spec_.otherWindows)
        others_.push_back(proTools_.addWindow(window));
    buildPreferences();
    buildPeripherals();
    buildEditWindow();
    // The hook and the press effects capture this, so the object has to stay alive at the same
    // address for as long as the simulation can deliver input or run a delayed effect.
    proTools_.addInputHook([this](const ax::InputEvent& event) { return onInput(event); });
}

ax::Element ProToolsSetupContents::control(const ax::Element& parent, Spec spec) {
    return proTools_.addControl(parent, spec);
}

// The new element gets no role and no parent here. A tab's holder enters the tree when addTabs or
// a tab press makes it a child of the content group, and syncSection_ enters it through
// showSyncSection.
ax::Element ProToolsSetupContents::holder() {
    return proTools_.desktop().accessibility.addElement(proTools_.pid());
}

// A value that can't be read, or that isn't a number, counts as off.
bool ProToolsSetupContents::isOn(const ax::Element& box) const {
    Result<ax::Value> value =
        proTools_.desktop().accessibility.attributeValue(box, ax::kValueAttribute);
    // The pointer looks into value, which must therefore stay in scope until the comparison below.
    const double* number = value ? std::get_if<double>(&value.value()) : nullptr;
    return number && *number != 0;
}

bool ProToolsSetupContents::isListed(const ax::Element& window) const {
    // One local vector supplies both begin and end, so the two iterators belong to the same
    // container.
    const std::vector<ax::Element> windows = proTools_.windows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::string ProToolsSetupContents::cueValue() const {
    return cuePopup_ ? proTools_.popupValue(*cuePopup_) : std::string();
}

ax::Element ProToolsSetupContents::checkbox(const ax::Element& parent, std::string title,
                                            std::string identifier, bool on, ax::Rect frame) {
    const ax::Element box = control(parent, {std::string(kCheckBoxRole), std::move(title),
                                             std::nullopt, on ? 1.0 : 0.0, std::move(identifier),
                                             frame});
    // The press reads the element's present value and writes the opposite, with no separate flag
    // to fall out of step. If the value was changed some other way in between, the toggle starts
    // from that.
    proTools_.setPress(box, {.effect = [this, box] {
                                 proTools_.desktop().accessibility.setAttribute(
                                     box, std::string(ax::kValueAttribute), isOn(box) ? 0.0 : 1.0);
                             }});
    return box;
}

// The answer keeps the order of tabs, which buildPreferences relies on to find its last tab.
std::vector<ax::Element> ProToolsSetupContents::addTabs(const ax::Element& window,
                                                        std::vector<Tab> tabs,
                                                        ax::Rect windowFrame) {
    // For the Preferences frame at {200, 120} sized 700 by 520, the tabs start at {220, 150}, and
    // the content group at {220, 180} is 660 by 410. It thus ends at y 590, just above the OK row
    // at 600.
    const double left = windowFrame.origin.x + 20;
    const double top = windowFrame.origin.y + 30;
    const ax::Element content =
        control(window, {std::string(kGroupRole), std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, ax::Rect{{left, top + 30}, {windowFrame.size.width - 40,
                                                                   windowFrame.size.height - 110}}});
    std::vector<ax::Element> buttons;
    for (size_t i = 0; i < tabs.size(); ++i) {
        // Tabs are 80 wide with a gap of 4. In Preferences the eighth starts at 220 + 7 * 84 = 808
        // and ends at 888, still inside the right edge at 900; a ninth would run past it.
        const ax::Element tab = control(
            window, {std::string(kRadioRole), tabs[i].title, std::nullopt,
                     i == 0 ? 1.0 : 0.0, tabs[i].identifier,
                     ax::Rect{{left + 84.0 * static_cast<double>(i), top}, {80, 22}}});
        // The lambda keeps its own copy of the pane, since tabs is gone when the press comes.
        // setChildren replaces the group's list, so the pane that was showing drops out of the
        // tree while its controls are not touched.
        proTools_.setPress(tab, {.effectDelayNs = kTabDelayNs,
                                 .effect = [this, content, pane = tabs[i].pane] {
                                     proTools_.setChildren(content, pane);
                                 }});
        buttons.push_back(tab);
    }
    // The first pane is put in place directly, without a press or its delay. The test guards
    // front(), which is undefined on an empty vector.
    if (!tabs.empty()) proTools_.setChildren(content, tabs.front().pane);
    const double bottom = windowFrame.origin.y + windowFrame.size.height - 40;
    const double right = windowFrame.origin.x + windowFrame.size.width;
    // Both buttons just close the window. A check box changes at its own press, so Cancel does not
    // take that change back.
    for (const auto& [title, x] : {std::pair{"Cancel", right - 200}, std::pair{"OK", right - 100}}) {
        const ax::Element button =
            control(window, {std::string(kButtonRole), std::string(title), std::nullopt,
                             std::nullopt, std::nullopt, ax::Rect{{x, bottom}, {80, 24}}});
        proTools_.setPress(button, {.effectDelayNs = kWindowDelayNs,
                                    .effect = [this, window] { proTools_.closeWindow(window); }});
    }
    return buttons;
}

void ProToolsSetupContents::buildPreferences() {
    preferences_ = proTools_.addWindow(
        {.title = "Pro Tools Preferences", .frame = kPreferencesFrame, .open = false});
    // Panes of different tabs reuse the same x and y, because the content group shows one pane at
    // a time.
    const double x = kPreferencesFrame.origin.x + 40;
    const double y = kPreferencesFrame.origin.y + 100;

    const ax::Element operation = holder();
    // Made with control, not checkbox, so this box gets no toggle effect here and no member keeps
    // it.
    control(operation, {"AXCheckBox", "Timeline Insertion/Play Start Marker Follows Playback",
                        std::nullopt, 1.0, "tipf", ax::Rect{{x, y}, {300, 18}}});
    fastWind_ = checkbox(operation, "Audio During Fast Forward/Rewind", "ffrw", spec_.fastWindOn,
                         ax::Rect{{x, y + 30}, {300, 18}});

    const ax::Element sync = holder();
    // The title comes from the spec and can be renamed, while the identifier stays "mcm".
    chases_ = checkbox(sync, spec_.chasesTitle, "mcm", spec_.chasesOn,
                       ax::Rect{{x, y}, {300, 18}});
    follows_ = checkbox(sync, "Machine Follows Edit Insertion/Scrub", "mfss", spec_.followsOn,
                        ax::Rect{{x, y + 30}, {300, 18}});
    if (spec_.cuePopup) {
        // The starting value is not checked against the menu, so a spec can begin with a value
        // that the menu doesn't offer.
        cuePopup_ = proTools_.addPopup(
            sync, {.identifier = "smsa",
                   .value = spec_.cueValue,
                   .frame = ax::Rect{{420, 400}, {200, 22}},
                   .menu = {{"None", {}}, {std::string(kCue), {}}, {"9-Pin Serial", {}}}});
    }

    std::vector<Tab> tabs{{"Display", "sela", {}}};
    // Leaving this tab out moves the later ones one place left but keeps their identifiers:
    // Synchronization goes from x 808 to 724 and is still "selh".
    if (spec_.operationTab) tabs.push_back({"Operation", "selb", {operation}});
    for (const auto& [title, identifier] :
         {std::pair{"Editing", "selc"}, std::pair{"Mixing", "seld"}, std::pair{"Processing", "sele"},
          std::pair{"MIDI", "self"}, std::pair{"Metering", "selg"}})
        tabs.push_back({title, identifier, {}});
    // Must stay the last tab, because the hanging press below is given to buttons.back().
    tabs.push_back({"Synchronization", "selh", {sync}});
    const std::vector<ax::Element> buttons = addTabs(preferences_, std::move(tabs),
                                                     kPreferencesFrame);
    // Has to follow addTabs, whose own press behaviour for this tab it overrides.
    if (spec_.preferencesSyncTabHangs) proTools_.setPress(buttons.back(), {.hangs = true});
    // The lookup needs the exact titles, dots included, and the menu bar must have been filled
    // before this object is constructed. Without the item, the window simply gets no way to open
    // from the menu.
    if (const auto item = proTools_.menuItem("Setup", "Preferences...")) {
        proTools_.setPress(*item, {.effectDelayNs = kWindowDelayNs,
                                   .effect = [this] { proTools_.openWindow(preferences_); }});
    }
}

void ProToolsSetupContents::buildPeripherals() {
    peripherals_ =
        proTools_.addWindow({.title = "Peripherals", .frame = kPeripheralsFrame, .open = false});
    const double x = kPeripheralsFrame.origin.x + 40;
    const double y = kPeripheralsFrame.origin.y + 100;

    const ax::Element sync = holder();
    // Each MIDI port pop-up gets a menu of its own from midiPortMenu, so choosing a port in one
    // leaves the other alone.
    mtcPopup_ = proTools_.addPopup(
        sync, {.identifier = "MTCG",
               .value = spec_.mtcPort,
               .frame = ax::Rect{{460, 240}, {180, 22}},
               .menu = SimulatedProTools::midiPortMenu(spec_.predefinedPorts)});

    // The 9-pin group comes first, with an Enable of its own that the set-up must not take.
    const ax::Element machine = holder();
    const ax::Element nine =
        control(machine, {std::string(kGroupRole), "9-Pin Serial", std::nullopt, std::nullopt,
                          std::nullopt, ax::Rect{{x, y}, {600, 60}}});
    nineEnable_ = checkbox(nine, "Enable", "", false, ax::Rect{{x + 10, y + 20}, {80, 18}});
    const ax::Element mmc =
        control(machine, {std::string(kGroupRole), "MIDI Machine Control Master", std::nullopt,
                          std::nullopt, std::nullopt, ax::Rect{{x, y + 80}, {600, 80}}});
    // Both Enable boxes have the same title and identifier, so a caller has to tell them apart by
    // the title of the enclosing group. nineEnabled() shows whether the wrong one was pressed.
    mmcEnable_ = checkbox(mmc, "Enable", "", spec_.mmcEnableOn,
                          ax::Rect{{x + 10, y + 100}, {80, 18}});
    mmcPopup_ = proTools_.addPopup(
        mmc, {.value = spec_.mmcPort,
              .frame = ax::Rect{{460, 300}, {180, 22}},
              .menu = SimulatedProTools::midiPortMenu(spec_.predefinedPorts)});
    // The value is text, unlike the numbers that the check boxes hold.
    control(mmc, {"AXTextField", std::nullopt, "ID", std::string("127"), std::nullopt,
                  ax::Rect{{x + 420, y + 100}, {60, 22}}});

    // Identifiers have meaning within one window only: "sela" is Synchronization here but Display
    // in Preferences. Tabs with an empty pane leave the content group without children when
    // chosen.
    addTabs(peripherals_,
            {{"Synchronization", "sela", {sync}},
             {"Machine Control", "selb", {machine}},
             {"MIDI Controllers", "selc", {}},
             {"Ethernet Controllers", "seld", {}},
             {"Mic Preamps", "sele", {}},
             {"Satellites", "self", {}},
             {"VENUE", "selg", {}}},
            kPeripheralsFrame);
    if (const auto item = proTools_.menuItem("Setup", "Peripherals...")) {
        proTools_.setPress(*item, {.effectDelayNs = kWindowDelayNs,
                                   .effect = [this] { proTools_.openWindow(peripherals_); }});
    }
}

void ProToolsSetupContents::buildEditWindow() {
    // Without a session edit_ stays empty and toolbar_ is not built, but the Generate button below
    // still is, so generateButton() and generateArmed() work in that state too.
    if (spec_.session != SessionState::none) {
        edit_ = proTools_.addWindow({.title = std::string(kEditTitle),
                                     .frame = kEditFrame,
                                     .minimized = spec_.session == SessionState::editMinimized});
        toolbar_ = control(*edit_, {std::string(kGroupRole), std::nullopt, "Toolbar",
                                    std::nullopt, std::nullopt, ax::Rect{{0, 62}, {1400, 60}}});
        control(toolbar_, {std::string(kButtonRole), std::nullopt, "Zoom In", std::nullopt,
                           std::string("ZmIn"), ax::Rect{{20, 70}, {24, 24}}});
        const ax::Element options =
            control(toolbar_, {std::string(kButtonRole), std::nullopt, "Toolbar options",
                               std::nullopt, std::string("Opts"), ax::Rect{{1360, 70}, {24, 24}}});
        proTools_.setPress(options, {.effectDelayNs = 50 * kMs,
                                     .effect = [this] { openToolbarMenu(); }});
    }
    // The section lives whether shown or not; only a shown one is in the toolbar's children.
    syncSection_ = holder();
    // The role is set by hand because control would also attach the section to a parent, and it
    // has to start detached.
    proTools_.desktop().accessibility.setAttribute(syncSection_, std::string(ax::kRoleAttribute),
                                                   std::string(kGroupRole));
    // Kept in a member because onInput tests real clicks against it; the element below must be
    // given the same rectangle.
    generateFrame_ = ax::Rect{{910, 74}, {40, 22}};
    generate_ = control(syncSection_, {std::string(kButtonRole), std::nullopt, std::nullopt,
                                       std::nullopt, std::string("GMTC"), generateFrame_});
    // Needs generate_ to exist already, and gives the button its first value.
    setArmed(spec_.generateArmed);
    switch (spec_.generate) {
        case GenerateMode::pressArms:
            // armed_ is read when the effect runs, not at the press, so two presses in quick
            // succession toggle twice and end where they began.
            proTools_.setPress(generate_, {.effectDelayNs = 100 * kMs,
                                           .effect = [this] { setArmed(!armed_); }});
            break;
        // These two modes answer a press in the same way, without an effect. They differ in
        // onInput, which lets a real click toggle clickArms alone.
        case GenerateMode::clickArms:
        case GenerateMode::neverArms:
            proTools_.setPress(generate_, {});
            break;
        case GenerateMode::pressHangs:
            proTools_.setPress(generate_, {.hangs = true});
            break;
    }
    // Skipped without an Edit window, as there is no toolbar to hold the section.
    // syncSectionShown() then answers false whatever the spec asked for.
    if (edit_) showSyncSection(spec_.syncSectionShown);

    if (const auto item = proTools_.menuItem("Window", "Edit")) {
        proTools_.setPress(*item, {.effectDelayNs = kWindowDelayNs, .effect = [this] {
                                       // Tested when the effect runs, so with no session the menu
                                       // item can still be pressed and opens nothing.
                                       if (!edit_) return;
                                       proTools_.desktop().accessibility.setAttributeValue(
                                           *edit_, kMinimizedAttribute, false);
                                       proTools_.openWindow(*edit_);
                                   }});
    }
}

// The button's presses and clicks go through here, so that armed_ and the value that a client
// reads change together.
void ProToolsSetupContents::setArmed(bool armed) {
    armed_ = armed;
    // Both branches are wrapped in ax::Value because a number and a string have no common type for
    // the conditional operator.
    ax::Value value = spec_.generateNumeric ? ax::Value(armed ? 1.0 : 0.0)
                                            : ax::Value(std::string(armed ? "Selected" : "Off"));
    proTools_.desktop().accessibility.setAttribute(generate_, std::string(ax::kValueAttribute),
                                                   std::move(value));
}

void ProToolsSetupContents::showSyncSection(bool shown) {
    syncShown_ = shown;
    // A failed read, or a value that isn't a list of elements, is treated as an empty toolbar.
    Result<ax::Value> children =
        proTools_.desktop().accessibility.attributeValue(toolbar_, ax::kChildrenAttribute);
    std::vector<ax::Element> list;
    if (children) {
        if (const auto* elements = std::get_if<std::vector<ax::Element>>(&children.value()))
            list = *elements;
    }
    // Removing the section before adding it makes repeated calls harmless: showing it twice still
    // leaves one entry, at the end, and hiding it when absent changes nothing.
    std::erase(list, syncSection_);
    if (shown) list.push_back(syncSection_);
    proTools_.setChildren(toolbar_, std::move(list));
}

void ProToolsSetupContents::openToolbarMenu() {
    // Closing an earlier menu first gives the focus back, so that the focus saved below is not
    // that old menu.
    closeToolbarMenu();
    ax::SimulatedAccessibility& ax = proTools_.desktop().accessibility;
    const ax::Element menu = holder();
    ax.setAttribute(menu, std::string(ax::kRoleAttribute), std::string(kMenuRole));
    std::vector<ax::Element> items;
    // Items are 20 high, so Synchronization, the fourth, sits at y 96 + 3 * 20 = 156.
    double y = 96;
    // The first entry spells out the pair type, and the bare braces after it take theirs from it.
    for (const auto& [title, shown] :
         {std::pair<std::string, bool>{"Zoom Controls", true}, {"Transport", true},
          {"MIDI Controls", false}, {"Synchronization", syncShown_}, {"Counters", true}}) {
        const ax::Element item = ax.addElement(proTools_.pid());
        ax.setAttribute(item, std::string(ax::kRoleAttribute), std::string(kMenuItemRole));
        // The mark joins the title without a space, as in "✓Transport", so a search for the plain
        // title has to allow for it.
        ax.setAttribute(item, std::string(ax::kTitleAttribute), (shown ? "✓" : "") + title);
        ax.setAttribute(item, std::string(ax::kPositionAttribute), ax::Point{1200, y});
        ax.setAttribute(item, std::string(ax::kSizeAttribute), ax::Size{180, 20});
        y += 20;
        if (title == "Synchronization") {
            // The menu closes before the section changes. The marks are worked out when the menu
            // is built, so the new state shows at the next opening.
            proTools_.setPress(item, {.effect = [this] {
                                   closeToolbarMenu();
                                   showSyncSection(!syncShown_);
                               }});
        }
        items.push_back(item);
    }
    ax.setAttribute(menu, std::string(ax::kChildrenAttribute), items);
    // Must be read before the menu takes the focus, or closing would hand the focus back to the
    // menu itself. The menu is not hung under a window here; a client reaches it through the
    // focused element.
    Result<ax::Element> focus = ax.focusedElement();
    focusBeforeToolbarMenu_ = focus ? std::optional(focus.value()) : std::nullopt;
    toolbarMenu_ = menu;
    ax.setFocusedElement(menu);
}

void ProToolsSetupContents::closeToolbarMenu() {
    // Without this return, closing when nothing is open would replace the current focus with the
    // empty saved one.
    if (!toolbarMenu_) return;
    toolbarMenu_.reset();
    proTools_.desktop().accessibility.setFocusedElement(focusBeforeToolbarMenu_);
    focusBeforeToolbarMenu_.reset();
}

// Answering true ends the handling of the event, so neither later hooks nor the pop-up code see
// it.
bool ProToolsSetupContents::onInput(const ax::InputEvent& event) {
    if (toolbarMenu_ && !event.isMouse() && event.keyCode == ax::kKeyCodeEscape) {
        // The key-down closes the menu and is swallowed, or it would be recorded as a stray key.
        // The key-up that follows finds the menu closed and passes on to the simulation, which
        // ignores it.
        if (event.type == Type::keyDown) closeToolbarMenu();
        return true;
    }
    // A real click on Generate MTC, while it is in the toolbar and no pop-up menu is open.
    if (spec_.generate == GenerateMode::clickArms && event.type == Type::leftMouseUp &&
        syncShown_ && !proTools_.menuOpen() && generateFrame_.contains(event.location)) {
        // The release does the toggling: one at {920, 80} lies inside the button, which spans x
        // 910 to 950 and y 74 to 96.
        setArmed(!armed_);
        return true;
    }
    return false;
}

}  // namespace qv::sim
