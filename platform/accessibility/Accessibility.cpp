/*
 * Builds backend-independent helpers from the virtual calls of Accessibility and keeps the
 * termination handlers for the backends. windowTitles goes from bundle identifier to process, to
 * its application element, to the window list, and then reads one title per window.
 * TerminationObservers hands out shared tokens that own a registration: releasing the last copy of
 * a token removes its handler.
 */
#include "platform/accessibility/Accessibility.h"

#include <algorithm>
#include <map>

namespace qv::ax {

// The outer Result always holds a value here: each failure stays in its own slot. Three names that
// all fail give three errors inside a successful answer.
Result<std::vector<Result<Value>>> Accessibility::attributeValues(
    const Element& element, const std::vector<std::string_view>& attributes) {
    std::vector<Result<Value>> values;
    values.reserve(attributes.size());
    for (std::string_view attribute : attributes) values.push_back(attributeValue(element, attribute));
    return values;
}

std::optional<RunningApplication> firstRunningApplication(Accessibility& ax,
                                                          std::string_view bundleIdentifier) {
    for (RunningApplication& application : ax.runningApplications()) {
        if (application.bundleIdentifier == bundleIdentifier) return std::move(application);
    }
    return std::nullopt;
}

Result<std::vector<std::optional<std::string>>> windowTitles(Accessibility& ax,
                                                              std::string_view bundleIdentifier) {
    const std::optional<RunningApplication> application =
        firstRunningApplication(ax, bundleIdentifier);
    if (!application) {
        return Error{static_cast<int>(ReadError::invalidElement),
                     std::string(bundleIdentifier) + " is not running"};
    }
    Result<Value> windows =
        ax.attributeValue(ax.applicationElement(application->pid), kWindowsAttribute);
    if (!windows) return windows.error();
    const auto* list = std::get_if<std::vector<Element>>(&windows.value());
    if (!list) {
        return Error{static_cast<int>(ReadError::cannotComplete),
                     std::string(bundleIdentifier) + ": the window list is not a list of elements"};
    }
    std::vector<std::optional<std::string>> titles;
    titles.reserve(list->size());
    // A failed read, or a title that is not text, still adds an empty entry, so entry i belongs to
    // window i of the list.
    for (const Element& window : *list) {
        Result<Value> title = ax.attributeValue(window, kTitleAttribute);
        const auto* text = title ? std::get_if<std::string>(&title.value()) : nullptr;
        titles.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
    }
    return titles;
}

struct TerminationObservers::Registry {
    uint64_t nextId = 1;
    std::map<uint64_t, Accessibility::TerminationHandler> handlers;
};

std::shared_ptr<void> TerminationObservers::add(Accessibility::TerminationHandler handler) {
    if (!registry_) registry_ = std::make_shared<Registry>();
    // Ids only count up, so an old token cannot erase a later registration, and the map's order is
    // the order of registration.
    const uint64_t id = registry_->nextId++;
    registry_->handlers.emplace(id, std::move(handler));
    // The token drops its handler; a token that outlives the backend finds nothing to drop.
    struct Token {
        std::weak_ptr<Registry> registry;
        uint64_t id = 0;
        ~Token() {
            if (auto owner = registry.lock()) owner->handlers.erase(id);
        }
    };
    auto token = std::make_shared<Token>();
    token->registry = registry_;
    token->id = id;
    return token;
}

void TerminationObservers::notify(const RunningApplication& application) {
    if (!registry_) return;
    // The ids are copied because a handler may change the map during the loop. If handler 1 of 1,
    // 2 and 3 drops the token of 3, then 2 is still called and 3 is skipped; a handler added
    // meanwhile waits for the next notification.
    std::vector<uint64_t> ids;
    for (const auto& entry : registry_->handlers) ids.push_back(entry.first);
    // A handler may drop tokens (its own included): each one is looked up again before its call.
    const std::shared_ptr<Registry> registry = registry_;
    for (uint64_t id : ids) {
        auto found = registry->handlers.find(id);
        if (found == registry->handlers.end()) continue;
        // The copy keeps the callable alive while it runs, even when it drops its own token and so
        // erases the map's entry.
        Accessibility::TerminationHandler handler = found->second;
        handler(application);
    }
}

bool TerminationObservers::empty() const { return !registry_ || registry_->handlers.empty(); }

}  // namespace qv::ax
