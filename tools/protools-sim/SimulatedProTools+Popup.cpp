// Pop-up buttons and their menus, driven by synthetic pointer and key input the way a user drives
// them: a click on the button opens its menu in a window of its own at the front of the window
// list; pointing at an entry selects it and opens its submenu; typed characters select by
// type-ahead, Right Arrow opens the selected entry's submenu, Return chooses, Escape closes; a
// click on an entry chooses it. An opened submenu's entries appear in the accessibility tree
// after the pop-up's delay.

#include <QString>

#include "tools/protools-sim/SimulatedProTools.h"

namespace qv::sim {

namespace {

using Type = ax::InputEvent::Type;

// Entry frames serve both the accessibility tree and the pointer test in entryAt, so the two agree
// on where an entry is.
constexpr double kEntryHeight = 20;
constexpr double kMenuWidth = 220;
// Characters typed within this time of the previous one extend the type-ahead text.
constexpr int64_t kTypeAheadWindowNs = 1 * kNsPerSecond;

// Compares through QString so that case is ignored beyond ASCII too: "iac" matches "IAC Driver Bus
// 1".
bool beginsCaseless(const std::string& title, const std::string& typed) {
    return QString::fromStdString(title).startsWith(QString::fromStdString(typed),
                                                    Qt::CaseInsensitive);
}

}  // namespace

// With no predefined titles, the middle entry has no submenu, and the menu code then lets it be
// chosen like any plain entry.
std::vector<MenuEntry> SimulatedProTools::midiPortMenu(std::vector<std::string> predefined) {
    std::vector<MenuEntry> ports;
    for (std::string& title : predefined) ports.push_back(MenuEntry{std::move(title), {}});
    return {MenuEntry{"None", {}}, MenuEntry{std::string(kPredefinedTitle), std::move(ports)},
            MenuEntry{"Network", {MenuEntry{"Session 1", {}}}}};
}

std::vector<std::string> SimulatedProTools::predefinedPorts() {
    return {"IAC Driver Bus 1", "Quorvelle Preview", std::string(kOwnPortTitle), "MIDI Monitor"};
}

ax::Element SimulatedProTools::addPopup(const ax::Element& parent, PopupSpec spec) {
    const ax::Element element =
        addControl(parent, {std::string(kPopUpButtonRole), spec.value, std::nullopt, std::nullopt,
                            spec.identifier, spec.frame});
    // The spec is moved last, after addControl has read its value, identifier and frame.
    popups_.push_back(Popup{element, std::move(spec)});
    return element;
}

std::string SimulatedProTools::popupValue(const ax::Element& popup) const {
    for (const Popup& candidate : popups_) {
        if (candidate.element == popup) return candidate.spec.value;
    }
    return {};
}

// The stored value and the button's title change together, because popupValue reads the first and
// an accessibility client the second.
void SimulatedProTools::setPopupValue(const ax::Element& popup, const std::string& value) {
    for (Popup& candidate : popups_) {
        if (candidate.element != popup) continue;
        candidate.spec.value = value;
        set(popup, ax::kTitleAttribute, value);
    }
}

void SimulatedProTools::onInput(const ax::InputEvent& event) {
    // Hooks run in list order, and the first to answer true keeps the event from the rest and from
    // the menus.
    for (const InputHook& hook : inputHooks_) {
        if (hook(event)) return;
    }
    if (event.isMouse())
        onMouse(event);
    else
        onKey(event);
}

std::optional<std::pair<size_t, size_t>> SimulatedProTools::entryAt(ax::Point point) const {
    // Searches the deepest open level first and answers the level and the entry's index. Testing
    // before decrementing lets the unsigned counter stop at 0 without wrapping.
    for (size_t level = open_.size(); level-- > 0;) {
        const std::vector<ax::Rect>& frames = open_[level].frames;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].contains(point)) return std::pair(level, i);
        }
    }
    return std::nullopt;
}

void SimulatedProTools::onMouse(const ax::InputEvent& event) {
    const std::optional<std::pair<size_t, size_t>> under = entryAt(event.location);
    switch (event.type) {
        case Type::mouseMoved: {
            // The pointer is remembered even when it is over no entry, so that the next move knows
            // its direction.
            const std::optional<ax::Point> from = std::exchange(lastPointer_, event.location);
            if (!under) return;
            // On its way right to an open submenu the pointer crosses other entries of the
            // parent menu without closing the submenu, as a user's pointer does.
            if (under->first + 1 < open_.size() && from && event.location.x > from->x) return;
            // Pointing selects the entry and shows its submenu, or closes deeper ones.
            closeLevelsAbove(under->first);
            open_[under->first].selected = under->second;
            // Another move over the same parent entry that isn't to the right closes the submenu
            // and opens it afresh, which also restarts its delay.
            if (!open_[under->first].entries[under->second]->submenu.empty())
                openSubmenu(under->first);
            return;
        }
        case Type::leftMouseDown:
            lastPointer_ = event.location;
            pressedEntry_.reset();
            if (menuOpen()) {
                // An entry is only noted here; the release decides whether it is chosen. Either
                // way the click ends here, so one that closes a menu doesn't open another pop-up.
                if (under)
                    pressedEntry_ = under;
                else
                    closeMenu();  // a click outside the menu closes it
                return;
            }
            // Frames are compared without regard to which window or tab is showing, and the first
            // match takes the click, so pop-up frames must not overlap.
            for (size_t i = 0; i < popups_.size(); ++i) {
                if (!popups_[i].spec.frame.contains(event.location)) continue;
                if (!popups_[i].spec.faults.neverOpens) openMenu(i);
                return;
            }
            return;
        case Type::leftMouseUp: {
            lastPointer_ = event.location;
            const std::optional<std::pair<size_t, size_t>> pressed =
                std::exchange(pressedEntry_, std::nullopt);
            // The release must be on the entry that was pressed. This also ignores the release of
            // the click that opened the menu, which therefore stays open.
            if (!pressed || pressed != under) return;
            const MenuEntry& entry = *open_[under->first].entries[under->second];
            // An entry with a submenu can't be chosen, and releasing on it leaves the menu open.
            if (entry.submenu.empty()) commit(entry);
            return;
        }
        default:
            return;
    }
}

void SimulatedProTools::onKey(const ax::InputEvent& event) {
    if (!menuOpen()) {
        // A key released after its menu closed does nothing; a pressed one is a shortcut.
        if (event.type == Type::keyDown) strayKeys_.push_back(event);
        return;
    }
    if (event.type != Type::keyDown) return;
    // Keys act on the deepest open level, wherever the pointer is.
    OpenLevel& deepest = open_.back();
    if (!event.text.empty() && event.keyCode == 0) {
        if (popups_[*openPopup_].spec.faults.typeAheadIgnored) return;
        const int64_t now = main_.now();
        // A pause of exactly one second still extends the text; a longer one starts it afresh.
        if (now - lastTypedNs_ > kTypeAheadWindowNs) typeAhead_.clear();
        lastTypedNs_ = now;
        typeAhead_ += QString::fromStdU16String(event.text).toStdString();
        // The first match in menu order wins: in a MIDI port menu "n" selects "None" and "ne"
        // moves on to "Network". With no match the selection stays, and so does the typed text.
        for (size_t i = 0; i < deepest.entries.size(); ++i) {
            if (beginsCaseless(deepest.entries[i]->title, typeAhead_)) {
                deepest.selected = i;
                break;
            }
        }
        return;
    }
    switch (event.keyCode) {
        case ax::kKeyCodeRightArrow:
            if (deepest.selected && !deepest.entries[*deepest.selected]->submenu.empty())
                openSubmenu(open_.size() - 1);
            return;
        case ax::kKeyCodeReturn:
            // Return with nothing selected, or on an entry that has a submenu, closes the menu and
            // leaves the value as it was.
            if (deepest.selected && deepest.entries[*deepest.selected]->submenu.empty())
                commit(*deepest.entries[*deepest.selected]);
            else
                closeMenu();
            return;
        case ax::kKeyCodeEscape:
            // Closes the whole menu, not just the deepest level.
            closeMenu();
            return;
        default:
            return;
    }
}

void SimulatedProTools::openMenu(size_t popupIndex) {
    // Closing first returns the focus to where it was, so the focus saved at the end of this
    // method is not an old menu.
    closeMenu();
    const Popup& popup = popups_[popupIndex];
    ++menuGeneration_;
    ++menuOpenings_;
    openPopup_ = popupIndex;
    typeAhead_.clear();
    // The menu hangs from the button's lower edge: a button at {460, 240} that is 22 high puts its
    // first entry at {460, 262} and its third at y 302.
    const ax::Point origin{popup.spec.frame.origin.x,
                           popup.spec.frame.origin.y + popup.spec.frame.size.height};
    const double height = kEntryHeight * static_cast<double>(popup.spec.menu.size());
    menuWindow_ = desktop_.accessibility.addElement(pid_);
    set(menuWindow_, ax::kRoleAttribute, std::string(kWindowRole));
    set(menuWindow_, ax::kPositionAttribute, origin);
    set(menuWindow_, ax::kSizeAttribute, ax::Size{kMenuWidth, height});

    OpenLevel level;
    level.menu = desktop_.accessibility.addElement(pid_);
    set(level.menu, ax::kRoleAttribute, std::string(kMenuRole));
    set(level.menu, ax::kPositionAttribute, origin);
    set(level.menu, ax::kSizeAttribute, ax::Size{kMenuWidth, height});
    set(menuWindow_, ax::kChildrenAttribute, std::vector<ax::Element>{level.menu});
    double y = origin.y;
    for (const MenuEntry& entry : popup.spec.menu) {
        const ax::Rect frame{{origin.x, y}, {kMenuWidth, kEntryHeight}};
        const ax::Element item = desktop_.accessibility.addElement(pid_);
        set(item, ax::kRoleAttribute, std::string(kMenuItemRole));
        set(item, ax::kTitleAttribute, entry.title);
        set(item, ax::kPositionAttribute, frame.origin);
        set(item, ax::kSizeAttribute, frame.size);
        std::optional<ax::Element> submenu;
        if (!entry.submenu.empty()) {
            // The submenu hangs under its entry, empty until it opens.
            submenu = desktop_.accessibility.addElement(pid_);
            set(*submenu, ax::kRoleAttribute, std::string(kMenuRole));
            set(*submenu, ax::kChildrenAttribute, std::vector<ax::Element>{});
            set(item, ax::kChildrenAttribute, std::vector<ax::Element>{*submenu});
        }
        // Pushed even when empty, because submenus, entries, items and frames share one index.
        level.submenus.push_back(submenu);
        // Points into the pop-up's own spec, so that menu must not be altered while it is open.
        level.entries.push_back(&entry);
        level.items.push_back(item);
        level.frames.push_back(frame);
        y += kEntryHeight;
    }
    set(level.menu, ax::kChildrenAttribute, level.items);
    open_.push_back(std::move(level));
    publishWindows();

    Result<ax::Element> focus = desktop_.accessibility.focusedElement();
    focusBeforeMenu_ = focus ? std::optional(focus.value()) : std::nullopt;
    desktop_.accessibility.setFocusedElement(open_.back().menu);
}

// The level must already have a selected entry, which both callers make sure of.
void SimulatedProTools::openSubmenu(size_t levelIndex) {
    closeLevelsAbove(levelIndex);
    const OpenLevel& parent = open_[levelIndex];
    const size_t selected = *parent.selected;
    const MenuEntry& entry = *parent.entries[selected];
    if (!parent.submenus[selected]) return;

    OpenLevel level;
    level.menu = *parent.submenus[selected];
    // Submenus open to the right, level with their entry: one at {460, 282} puts its first child
    // at {680, 282}.
    const ax::Point origin{parent.frames[selected].origin.x + kMenuWidth,
                           parent.frames[selected].origin.y};
    double y = origin.y;
    for (const MenuEntry& child : entry.submenu) {
        const ax::Rect frame{{origin.x, y}, {kMenuWidth, kEntryHeight}};
        const ax::Element item = desktop_.accessibility.addElement(pid_);
        set(item, ax::kRoleAttribute, std::string(kMenuItemRole));
        set(item, ax::kTitleAttribute, child.title);
        set(item, ax::kPositionAttribute, frame.origin);
        set(item, ax::kSizeAttribute, frame.size);
        level.entries.push_back(&child);
        level.items.push_back(item);
        // Children get no submenu element, so nesting stops at this level: for a deeper one the
        // check above returns early.
        level.submenus.push_back(std::nullopt);
        level.frames.push_back(frame);
        y += kEntryHeight;
    }
    set(level.menu, ax::kPositionAttribute, origin);
    set(level.menu, ax::kSizeAttribute,
        ax::Size{kMenuWidth, kEntryHeight * static_cast<double>(entry.submenu.size())});
    // Typing starts afresh in the submenu, so letters that selected its parent don't count here.
    typeAhead_.clear();
    // This may move the levels in memory, so parent must not be used after it. From here pointer
    // and keys reach the new entries, even if the tree doesn't list them yet.
    open_.push_back(level);
    desktop_.accessibility.setFocusedElement(level.menu);

    // The entries show in the accessibility tree once the pop-up's delay has passed.
    const auto fill = [this, menu = level.menu, items = level.items,
                       generation = menuGeneration_] {
        // A menu closed or replaced since then has raised the generation, so a late fill can't
        // bring entries back into it.
        if (generation != menuGeneration_) return;
        for (const OpenLevel& open : open_) {
            if (open.menu == menu) set(menu, ax::kChildrenAttribute, items);
        }
    };
    const int64_t delayNs = popups_[*openPopup_].spec.submenuReadableAfterNs;
    if (delayNs <= 0) {
        fill();
    } else {
        // The task may outlive this object, so it checks alive_ before fill touches any member.
        main_.postAfter(delayNs, [fill, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) fill();
        });
    }
}

void SimulatedProTools::closeLevelsAbove(size_t levelIndex) {
    if (open_.size() <= levelIndex + 1) return;
    // Cancels fills still waiting for the levels about to close.
    ++menuGeneration_;
    while (open_.size() > levelIndex + 1) {
        set(open_.back().menu, ax::kChildrenAttribute, std::vector<ax::Element>{});
        open_.pop_back();
    }
    desktop_.accessibility.setFocusedElement(open_.back().menu);
}

void SimulatedProTools::closeMenu() {
    // Nothing is open, so the focus must be left alone; the saved one is empty at this point.
    if (!openPopup_) return;
    ++menuGeneration_;
    // Starts at 1 because the top menu goes away with its window, while submenus are emptied one
    // by one.
    for (size_t level = 1; level < open_.size(); ++level)
        set(open_[level].menu, ax::kChildrenAttribute, std::vector<ax::Element>{});
    open_.clear();
    openPopup_.reset();
    pressedEntry_.reset();
    publishWindows();
    desktop_.accessibility.setFocusedElement(focusBeforeMenu_);
    focusBeforeMenu_.reset();
}

void SimulatedProTools::commit(const MenuEntry& entry) {
    // Must be fetched before closeMenu, which clears openPopup_. The entry lives in the pop-up's
    // spec, so it outlasts the closing.
    Popup& popup = popups_[*openPopup_];
    closeMenu();
    // The menu has closed as usual, but the value stays and no commit is recorded.
    if (popup.spec.faults.commitRefused) return;
    // Copies the element and title, so that a delayed commit doesn't depend on what is open by
    // then. Value and commit record change together, after the delay if there is one.
    const auto take = [this, element = popup.element, title = entry.title] {
        setPopupValue(element, title);
        commits_.push_back(title);
    };
    if (popup.spec.commitDelayNs <= 0) {
        take();
    } else {
        main_.postAfter(popup.spec.commitDelayNs, [take, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) take();
        });
    }
}

}  // namespace qv::sim
