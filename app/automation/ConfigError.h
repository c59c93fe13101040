#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qv::automation {

// The one error of the Pro Tools set-ups: what went wrong, with the step and the element the
// caller was busy with, and a complete English sentence for the user (message()), which is all
// the user is shown of a failed set-up.
//
// Element names are the caller's; by convention one may end in the element's accessibility
// identifier in parentheses ("MTC Generator Port popup (MTCG)"), which the message leaves out.
// Thread: any (a value).
class ConfigError {
public:
    // A window, menu, menu item, control or attribute that a step needs is not there.
    struct ElementNotFound {
        std::string step;
        std::string element;
        bool operator==(const ElementNotFound&) const = default;
    };
    // An action on the element answered an error, or a pop-up still shows another value after
    // a selection.
    struct ActionFailed {
        std::string step;
        std::string element;
        bool operator==(const ActionFailed&) const = default;
    };
    // An action did not answer within its time limit.
    struct ActionTimedOut {
        std::string step;
        std::string element;
        bool operator==(const ActionTimedOut&) const = default;
    };
    // The MIDI port to select is not offered; `found` lists the titles offered, in menu order.
    struct MidiPortMissing {
        std::string step;
        std::string port;
        std::vector<std::string> found;
        bool operator==(const MidiPortMissing&) const = default;
    };
    // A Pro Tools window that blocks the menus is open; `window` is the name from the list of
    // blocking windows, not the window's full title.
    struct DialogAlreadyOpen {
        std::string step;
        std::string window;
        bool operator==(const DialogAlreadyOpen&) const = default;
    };
    // No running application is Pro Tools.
    struct ProToolsNotRunning {
        bool operator==(const ProToolsNotRunning&) const = default;
    };
    // The application is not trusted to drive other applications.
    struct AccessibilityNotGranted {
        bool operator==(const AccessibilityNotGranted&) const = default;
    };

    using Case = std::variant<ElementNotFound, ActionFailed, ActionTimedOut, MidiPortMissing,
                              DialogAlreadyOpen, ProToolsNotRunning, AccessibilityNotGranted>;

    template <typename T>
    requires std::is_constructible_v<Case, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, ConfigError>)ConfigError(T&& error)
        : case_(std::forward<T>(error)) {}

    const Case& which() const { return case_; }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(case_);
    }

    // The user's sentence.
    std::string message() const;

    bool operator==(const ConfigError&) const = default;

private:
    // The element as a message shows it: without a final parenthesised part.
    static std::string releaseFriendly(std::string_view element);

    Case case_;
};

}  // namespace qv::automation
