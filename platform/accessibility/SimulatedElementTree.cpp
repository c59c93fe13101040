/*
 * Turns a JSON description into simulated elements in two passes: the whole document is checked
 * first, then walked again to create each element and store its attributes. A second entry point
 * grows a window from a count alone, without JSON. Both get their elements from the simulation,
 * but only the JSON path also writes the application's window list.
 */
#include "platform/accessibility/SimulatedElementTree.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <string>
#include <utility>

namespace qv::ax {
namespace {

using Json = nlohmann::json;

constexpr std::pair<const char*, std::string_view> kTextFields[] = {
    {"role", kRoleAttribute},   {"subrole", kSubroleAttribute},
    {"title", kTitleAttribute}, {"description", kDescriptionAttribute},
    {"value", kValueAttribute},
};

// Checked before anything is built, so a bad description changes nothing.
std::optional<std::string> problemIn(const Json& node, const std::string& where) {
    // `where` grows into a path as the recursion descends: a bad third child of the first window
    // is reported as "window 0.children[2]".
    if (!node.is_object()) return where + " is not an object";
    for (const auto& [field, attribute] : kTextFields) {
        (void)attribute;
        // A JSON null counts as present, so a null title is refused, while a field left out
        // passes. Unknown fields are ignored.
        if (node.contains(field) && !node[field].is_string())
            return where + "'s \"" + field + "\" is not a text";
    }
    if (!node.contains("children")) return std::nullopt;
    if (!node["children"].is_array()) return where + "'s \"children\" is not an array";
    for (size_t i = 0; i < node["children"].size(); ++i) {
        if (auto problem =
                problemIn(node["children"][i], where + ".children[" + std::to_string(i) + "]"))
            return problem;
    }
    return std::nullopt;
}

Element build(SimulatedAccessibility& ax, pid_t pid, const Json& node) {
    const Element element = ax.addElement(pid);
    for (const auto& [field, attribute] : kTextFields) {
        if (node.contains(field))
            ax.setAttribute(element, std::string(attribute), node[field].get<std::string>());
    }
    // An empty array still stores an empty child list; without the field the attribute stays
    // unset.
    if (node.contains("children")) {
        std::vector<Element> children;
        for (const Json& child : node["children"]) children.push_back(build(ax, pid, child));
        ax.setAttribute(element, std::string(kChildrenAttribute), std::move(children));
    }
    return element;
}

}  // namespace

Result<std::vector<Element>> loadElementTree(SimulatedAccessibility& ax, pid_t pid,
                                             std::string_view json) {
    // With exceptions off, a syntax error yields a discarded value instead of a throw.
    const Json document = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return Error{1, "the element tree is not JSON"};
    if (!document.is_array()) return Error{1, "the element tree is not an array of windows"};
    for (size_t i = 0; i < document.size(); ++i) {
        if (auto problem = problemIn(document[i], "window " + std::to_string(i)))
            return Error{1, *problem};
    }
    std::vector<Element> windows;
    for (const Json& window : document) windows.push_back(build(ax, pid, window));
    // Set last, so the list never names a window whose subtree is still being built.
    ax.setAttribute(ax.applicationElement(pid), std::string(kWindowsAttribute), windows);
    return windows;
}

Element addGeneratedWindow(SimulatedAccessibility& ax, pid_t pid, int elementCount) {
    constexpr size_t kFanOut = 64;
    const Element window = ax.addElement(pid);
    ax.setAttribute(window, std::string(kRoleAttribute), std::string("AXWindow"));
    ax.setAttribute(window, std::string(kSubroleAttribute), std::string("AXStandardWindow"));
    ax.setAttribute(window, std::string(kTitleAttribute), std::string("Generated"));
    // Elements still waiting for children, oldest first; taking from the front makes the tree grow
    // level by level.
    std::deque<Element> parents{window};
    std::vector<Element> children;
    for (int made = 1; made < elementCount; ++made) {
        const Element element = ax.addElement(pid);
        ax.setAttribute(element, std::string(kRoleAttribute), std::string("AXGroup"));
        children.push_back(element);
        parents.push_back(element);
        // The second condition hands over the last, partly filled group. With 130 elements the
        // window gets 64 children, its first group 64 and its second group 1. A count of 1 or less
        // skips the loop and leaves a bare window.
        if (children.size() == kFanOut || made + 1 == elementCount) {
            ax.setAttribute(parents.front(), std::string(kChildrenAttribute), children);
            parents.pop_front();
            children.clear();
        }
    }
    return window;
}

}  // namespace qv::ax
