// The menu bar: its items, each with one menu of items, pressed through accessibility while the
// menu stays closed.

#include "tools/protools-sim/SimulatedProTools.h"

namespace qv::sim {

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid. Its titles are the keys that menuItem is asked for, and a change here must be
// repeated by those callers.
const std::vector<std::pair<std::string, std::vector<std::string>>>&
SimulatedProTools::menuBarTitles() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> menus{
        {"Pro Tools", {"About Pro Tools", "Quit Pro Tools"}},
        {"File", {"New Session...", "Open Session...", "Save", "Close Session"}},
        {"Edit", {"Undo", "Cut", "Copy", "Paste"}},
        {"View", {"Edit Window Views", "Rulers"}},
        {"Track", {"New...", "Delete"}},
        {"Clip", {"Rename...", "Loop..."}},
        {"Event", {"Event Operations", "MIDI Track Offsets..."}},
        {"AudioSuite", {"EQ", "Dynamics"}},
        {"Options", {"Pre-Roll", "Post-Roll", "Loop Playback"}},
        {"Setup",
         {"Hardware...", "Playback Engine...", "Disk Allocation...", "Peripherals...", "I/O...",
          "Session", "Preferences..."}},
        {"Window", {"Edit", "Mix", "MIDI Editor", "Transport", "Video"}},
        {"Help", {"Pro Tools Help"}},
    };
    return menus;
}

// The position comes from the number of menus already added: the third starts at 40 + 2 * 70 =
// 180. Titles should be distinct, since a repeated one replaces its map entry and the count
// doesn't grow.
ax::Element SimulatedProTools::addMenu(const std::string& title,
                                       const std::vector<std::string>& items) {
    // Menu-bar items sit side by side along the top of the screen.
    const double x = 40.0 + 70.0 * static_cast<double>(menuBarItems_.size());
    const ax::Element barItem =
        addControl(menuBar_, {std::string(kMenuBarItemRole), title, std::nullopt, std::nullopt,
                              std::nullopt, ax::Rect{{x, 0}, {64, 22}}});
    const ax::Element menu = addControl(barItem, {std::string(kMenuRole), std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt,
                                                  ax::Rect{{x, 22}, {220, 20.0 * items.size()}}});
    // Entries start right below the bar, so "Preferences...", the seventh under Setup, is at y 22
    // + 6 * 20 = 142.
    double y = 22;
    for (const std::string& item : items) {
        // Keyed by menu and item title together, which keeps equal item titles in different menus
        // apart.
        menuItems_[std::pair(title, item)] =
            addControl(menu, {std::string(kMenuItemRole), item, std::nullopt, std::nullopt,
                              std::nullopt, ax::Rect{{x, y}, {220, 20}}});
        y += 20;
    }
    menuBarItems_[title] = barItem;
    return barItem;
}

// Both titles must match exactly, case and dots included; otherwise the answer is empty and the
// caller has to test it.
std::optional<ax::Element> SimulatedProTools::menuItem(std::string_view menuTitle,
                                                       std::string_view itemTitle) const {
    auto found = menuItems_.find(std::pair(std::string(menuTitle), std::string(itemTitle)));
    if (found == menuItems_.end()) return std::nullopt;
    return found->second;
}

}  // namespace qv::sim
