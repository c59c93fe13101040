#include "platform/accessibility/SimulatedAccessibility.h"

#include <algorithm>

namespace qv::ax {

namespace {

Error readError(ReadError error, std::string message) {
    return Error{static_cast<int>(error), std::move(message)};
}

}  // namespace

Element SimulatedAccessibility::launch(std::string bundleIdentifier, pid_t pid) {
    running_.push_back(RunningApplication{std::move(bundleIdentifier), pid});
    elements_[ElementKey{pid, 0}];
    return Element{pid, 0};
}

void SimulatedAccessibility::terminate(pid_t pid) {
    auto found = std::find_if(running_.begin(), running_.end(),
                              [pid](const RunningApplication& app) { return app.pid == pid; });
    if (found == running_.end()) return;
    const RunningApplication application = *found;
    running_.erase(found);
    std::erase_if(elements_, [pid](const auto& entry) { return entry.first.pid == pid; });
    observers_.notify(application);
}

Element SimulatedAccessibility::addElement(pid_t pid) {
    const Element element{pid, nextElementId_++};
    elements_[ElementKey{element.pid, element.id}];
    return element;
}

void SimulatedAccessibility::setAttribute(const Element& element, std::string attribute,
                                          Value value) {
    elements_[ElementKey{element.pid, element.id}][std::move(attribute)] = std::move(value);
}

void SimulatedAccessibility::setAttributeError(const Element& element, std::string attribute,
                                               ReadError error) {
    elements_[ElementKey{element.pid, element.id}][std::move(attribute)] = error;
}

std::vector<Element> SimulatedAccessibility::setWindows(
    pid_t pid, const std::vector<std::optional<std::string>>& titles) {
    std::vector<Element> windows;
    for (const std::optional<std::string>& title : titles) {
        const Element window = addElement(pid);
        if (title) setAttribute(window, std::string(kTitleAttribute), *title);
        windows.push_back(window);
    }
    setAttribute(Element{pid, 0}, std::string(kWindowsAttribute), windows);
    return windows;
}

bool SimulatedAccessibility::isRunning(pid_t pid) const {
    return std::any_of(running_.begin(), running_.end(),
                       [pid](const RunningApplication& app) { return app.pid == pid; });
}

Result<Value> SimulatedAccessibility::attributeValue(const Element& element,
                                                     std::string_view attribute) {
    ++attributeReads_;
    const std::string what = std::string(attribute) + " of element " +
                             std::to_string(element.id) + " of process " +
                             std::to_string(element.pid);
    if (!trusted_) return readError(ReadError::apiDisabled, what + ": not trusted");
    auto found = elements_.find(ElementKey{element.pid, element.id});
    if (found == elements_.end() || !isRunning(element.pid))
        return readError(ReadError::invalidElement, what + ": no such element");
    auto entry = found->second.find(attribute);
    if (entry == found->second.end())
        return readError(ReadError::noValue, what + ": no value");
    if (const auto* error = std::get_if<ReadError>(&entry->second))
        return readError(*error, what + ": read failed");
    return std::get<Value>(entry->second);
}

}  // namespace qv::ax
