// Reading Pro Tools' user interface: attribute readers, the display title and the searches.

#include <algorithm>
#include <cmath>

#include "app/automation/SetupToolkit.h"

namespace qv::automation {

namespace {

// A failed read and a value of another type both come back as an empty list, so callers cannot
// tell an element without children from one that could not be read.
std::vector<ax::Element> elementList(ax::Accessibility& accessibility, const ax::Element& element,
                                     std::string_view attribute) {
    Result<ax::Value> value = accessibility.attributeValue(element, attribute);
    if (!value) return {};
    if (auto* list = std::get_if<std::vector<ax::Element>>(&value.value())) return std::move(*list);
    return {};
}

}  // namespace

std::vector<ax::Element> SetupToolkit::allWindows(const ax::Element& application) const {
    return elementList(services_.accessibility, application, ax::kWindowsAttribute);
}

std::vector<ax::Element> SetupToolkit::axChildren(const ax::Element& element) const {
    return elementList(services_.accessibility, element, ax::kChildrenAttribute);
}

// As with elementList, a failed read and a value that is not text look the same: nothing. An empty
// text is still returned as a text.
std::optional<std::string> SetupToolkit::textAttribute(const ax::Element& element,
                                                       std::string_view attribute) const {
    Result<ax::Value> value = services_.accessibility.attributeValue(element, attribute);
    if (!value) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&value.value())) return std::move(*text);
    return std::nullopt;
}

std::optional<std::string> SetupToolkit::axRole(const ax::Element& element) const {
    return textAttribute(element, ax::kRoleAttribute);
}

std::optional<std::string> SetupToolkit::axIdentifier(const ax::Element& element) const {
    return textAttribute(element, ax::kIdentifierAttribute);
}

// An empty text counts as missing and the next attribute is tried: title "" with description
// "Tempo" gives "Tempo". An untitled element costs three backend reads.
std::optional<std::string> SetupToolkit::axDisplayString(const ax::Element& element) const {
    for (std::string_view attribute :
         {ax::kTitleAttribute, ax::kDescriptionAttribute, ax::kValueAttribute}) {
        std::optional<std::string> text = textAttribute(element, attribute);
        if (text && !text->empty()) return text;
    }
    return std::nullopt;
}

bool SetupToolkit::checkboxValue(const ax::Element& element) const {
    Result<ax::Value> value = services_.accessibility.attributeValue(element, ax::kValueAttribute);
    if (!value) return false;
    // A number counts when it is a whole number; a flag as itself.
    if (const auto* number = std::get_if<double>(&value.value())) {
        // 1 and -1 count as checked, 0 and 0.5 do not. The isfinite test is needed because an
        // infinity equals its own truncation and would otherwise pass as a whole number.
        return std::isfinite(*number) && std::trunc(*number) == *number && *number != 0;
    }
    if (const auto* flag = std::get_if<bool>(&value.value())) return *flag;
    return false;
}

std::optional<ax::Rect> SetupToolkit::elementFrame(const ax::Element& element) const {
    Result<ax::Value> position =
        services_.accessibility.attributeValue(element, ax::kPositionAttribute);
    if (!position) return std::nullopt;
    // The size is read only once the position has been, so a failed first read costs one backend
    // call.
    Result<ax::Value> size = services_.accessibility.attributeValue(element, ax::kSizeAttribute);
    if (!size) return std::nullopt;
    const auto* origin = std::get_if<ax::Point>(&position.value());
    const auto* extent = std::get_if<ax::Size>(&size.value());
    if (!origin || !extent) return std::nullopt;
    return ax::Rect{*origin, *extent};
}

std::optional<ax::Element> SetupToolkit::findWindow(const ax::Element& application,
                                                    std::string_view title) const {
    for (const ax::Element& window : allWindows(application)) {
        // A window without a display title compares as nothing and so equals no `title`, not even
        // an empty one.
        if (axDisplayString(window) == title) return window;
    }
    return std::nullopt;
}

bool SetupToolkit::matches(const ax::Element& element, const ElementQuery& query) const {
    // The display title is read for every element looked at; the other attributes only when
    // asked for, and not once the element has failed a criterion.
    const std::optional<std::string> title = axDisplayString(element);
    // Both sides are optionals: an element whose role cannot be read yields nothing, which differs
    // from the role asked for, so it fails.
    if (query.role && axRole(element) != query.role) return false;
    if (query.title && title != query.title) return false;
    // The title must exist before its start is tested; an empty prefix therefore accepts any
    // titled element but no untitled one.
    if (query.titlePrefix && !(title && title->starts_with(*query.titlePrefix))) return false;
    if (query.identifier && axIdentifier(element) != query.identifier) return false;
    return true;
}

std::optional<ax::Element> SetupToolkit::axFindFirst(const ax::Element& root,
                                                     const ElementQuery& query, int maxDepth,
                                                     SearchOrder order) const {
    // Ends the recursion: with maxDepth 0 the children are tested, then each call below them
    // arrives with -1 and returns before reading anything.
    if (maxDepth < 0) return std::nullopt;
    std::vector<ax::Element> children = axChildren(root);
    // Reversal is per level and a parent still precedes its children, so backward is not forward
    // read from the end. For A (with A1, A2) and B, forward visits A, A1, A2, B; backward visits
    // B, A, A2, A1.
    if (order == SearchOrder::backward) std::reverse(children.begin(), children.end());
    for (const ax::Element& child : children) {
        if (matches(child, query)) return child;
        if (auto found = axFindFirst(child, query, maxDepth - 1, order)) return found;
    }
    return std::nullopt;
}

std::optional<FoundItem> SetupToolkit::findAcrossWindows(const ax::Element& application,
                                                         std::string_view title) const {
    for (const ax::Element& window : allWindows(application)) {
        // Each window gets the full depth again and is searched completely before the next, so a
        // deep match in an earlier window wins over a shallow one in a later window. The window's
        // own title is not tested.
        if (auto item = axFindFirst(window, ElementQuery{.title = std::string(title)},
                                    kAcrossWindowsDepth, SearchOrder::forward)) {
            return FoundItem{*item, window};
        }
    }
    return std::nullopt;
}

std::vector<std::string> SetupToolkit::submenuItems(const ax::Element& application,
                                                    std::string_view parentTitle) const {
    const std::optional<FoundItem> parent = findAcrossWindows(application, parentTitle);
    if (!parent) return {};
    const std::vector<ax::Element> submenus = axChildren(parent->item);
    // front() below needs at least one child.
    if (submenus.empty()) return {};
    std::vector<std::string> titles;
    // The entries are two levels below the parent item: its first child is taken as the submenu,
    // and that child's children are the entries. Further children of the parent item are ignored.
    for (const ax::Element& item : axChildren(submenus.front())) {
        // Since untitled entries are skipped, an index into the result may differ from the entry's
        // position in the menu.
        if (std::optional<std::string> title = axDisplayString(item)) titles.push_back(*title);
    }
    return titles;
}

}  // namespace qv::automation
