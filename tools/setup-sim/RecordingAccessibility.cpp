/*
 * Puts the calls that act into words for the run's log and forwards them to the wrapped layer.
 * Naming an element takes several reads, which go straight to inner_ and leave no entries of their
 * own. The trust check is noted after its call because the line holds the answer. The other calls
 * are noted first, so entries they set off come after them.
 */
#include "tools/setup-sim/RecordingAccessibility.h"

#include "engine/base/NumberText.h"

namespace qv::sim {

namespace {

// Text is quoted, so the string "1" and the number 1 stay distinguishable in the log.
std::string valueText(const ax::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (const auto* number = std::get_if<double>(&value)) return numberText(*number);
    if (const auto* point = std::get_if<ax::Point>(&value))
        return "(" + numberText(point->x) + ", " + numberText(point->y) + ")";
    return "a value";
}

}  // namespace

// A failed read, a value that is not a string or an empty string moves on to the next attribute.
// Title "OK" with identifier "ok" gives "OK" (ok); the identifier alone gives (ok).
std::string RecordingAccessibility::describe(const ax::Element& element) {
    std::string text;
    for (std::string_view attribute :
         {ax::kTitleAttribute, ax::kDescriptionAttribute, ax::kValueAttribute}) {
        Result<ax::Value> value = inner_.attributeValue(element, attribute);
        const std::string* title = value ? std::get_if<std::string>(&value.value()) : nullptr;
        if (title && !title->empty()) {
            text = "\"" + *title + "\"";
            break;
        }
    }
    Result<ax::Value> identifier = inner_.attributeValue(element, ax::kIdentifierAttribute);
    const std::string* id = identifier ? std::get_if<std::string>(&identifier.value()) : nullptr;
    if (id && !id->empty()) text += (text.empty() ? "(" : " (") + *id + ")";
    if (!text.empty()) return text;
    Result<ax::Value> role = inner_.attributeValue(element, ax::kRoleAttribute);
    const std::string* roleText = role ? std::get_if<std::string>(&role.value()) : nullptr;
    return "untitled " + (roleText ? *roleText : std::string("element")) + " #" +
           std::to_string(element.id);
}

bool RecordingAccessibility::isProcessTrusted(ax::TrustPrompt prompt) {
    const bool trusted = inner_.isProcessTrusted(prompt);
    note(std::string("trust check") + (prompt == ax::TrustPrompt::show ? " with prompt" : "") +
         ": " + (trusted ? "trusted" : "not trusted"));
    return trusted;
}

bool RecordingAccessibility::activate(pid_t pid) {
    std::string name = "pid " + std::to_string(pid);
    // The pid stays as the name when no running application has it, as in "activate pid 1234".
    for (const ax::RunningApplication& application : inner_.runningApplications()) {
        if (application.pid == pid) name = application.bundleIdentifier;
    }
    note("activate " + name);
    return inner_.activate(pid);
}

Result<void> RecordingAccessibility::setAttributeValue(const ax::Element& element,
                                                       std::string_view attribute,
                                                       const ax::Value& value) {
    // Described before the write, since a new title or value could change the element's name.
    note("set " + std::string(attribute) + " = " + valueText(value) + " on " + describe(element));
    return inner_.setAttributeValue(element, attribute, value);
}

ax::ActionResult RecordingAccessibility::performAction(const ax::Element& element,
                                                       std::string_view action) {
    note(std::string(action) + " " + describe(element));
    return inner_.performAction(element, action);
}

}  // namespace qv::sim
