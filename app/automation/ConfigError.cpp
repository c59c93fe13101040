/*
 * Turns each failure a Pro Tools set-up can end with into the sentence shown to the user.
 * message() visits the stored case with one overload per alternative; the cases that name an
 * element begin with the step and pass the element through releaseFriendly(), which drops a final
 * parenthesised part. For a missing element the advice is chosen by comparing its full name, so
 * the names the configurators pass also decide what the user is told to do.
 */
#include "app/automation/ConfigError.h"

#include <algorithm>

namespace qv::automation {

namespace {

// Changes A to Z only, whatever the locale; the other bytes, UTF-8 sequences included, pass
// through as they are.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return lower;
}

// Separators go between texts only: two ports give "A, B", one gives "A", none gives an empty
// string.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) result += separator;
        result += texts[i];
    }
    return result;
}

std::string stepPrefix(const std::string& step) { return "Step \"" + step + "\": "; }

}  // namespace

std::string ConfigError::releaseFriendly(std::string_view element) {
    // The last " (" is the cut: "MTC Generator Port popup (MTCG)" becomes "MTC Generator Port
    // popup". A name that doesn't end in ")" or has no " (" is returned whole.
    const size_t open = element.rfind(" (");
    if (element.empty() || element.back() != ')' || open == std::string_view::npos)
        return std::string(element);
    return std::string(element.substr(0, open));
}

std::string ConfigError::message() const {
    struct Messages {
        std::string operator()(const ElementNotFound& e) const {
            const std::string lead =
                stepPrefix(e.step) + "couldn't find \"" + releaseFriendly(e.element) + "\". ";
            // The test looks at the whole name, parenthesised ending included.
            const std::string lower = asciiLower(e.element);
            // The whole name has to match: "Edit window", as the MTC set-up reports it, gets the
            // no-session advice, while "Edit window (x)" would get the general line.
            if (lower == "edit window" || lower == "mix window") {
                return lead +
                       "Pro Tools most likely has no session open. Open your session, then run "
                       "setup again.";
            }
            if (lower == "menu bar") {
                return lead +
                       "Quorvelle Pro probably isn't allowed to control Pro Tools: check it is "
                       "ticked in System Settings > Privacy & Security > Accessibility. If it "
                       "already is, untick and tick it again, then run setup again.";
            }
            return lead + "Pro Tools' menus may have changed.";
        }
        std::string operator()(const ActionFailed& e) const {
            return stepPrefix(e.step) + "clicking \"" + releaseFriendly(e.element) + "\" failed.";
        }
        std::string operator()(const ActionTimedOut& e) const {
            return stepPrefix(e.step) + "clicking \"" + releaseFriendly(e.element) +
                   "\" didn't respond in time. Pro Tools may be busy. Try again.";
        }
        std::string operator()(const MidiPortMissing& e) const {
            // An empty list gets its own wording, so that the sentence doesn't stop after a colon.
            const std::string offered = e.found.empty()
                                            ? "the list came back empty"
                                            : "the ports offered were: " + joined(e.found, ", ");
            return "Pro Tools doesn't list a \"" + e.port + "\" MIDI port (" + offered +
                   "). This port is created by Quorvelle Pro itself, so it only shows up while "
                   "the app is running. Make sure Quorvelle Pro is open, then run setup again. If "
                   "it still doesn't appear, restarting Pro Tools makes it re-read the available "
                   "MIDI ports.";
        }
        std::string operator()(const DialogAlreadyOpen& e) const {
            return "Pro Tools has its \"" + e.window +
                   "\" window open. Setup drives Pro Tools' menus, which that window blocks. "
                   "Close it in Pro Tools, then run setup again.";
        }
        std::string operator()(const ProToolsNotRunning&) const {
            return "Pro Tools isn't running.";
        }
        std::string operator()(const AccessibilityNotGranted&) const {
            return "Accessibility permission hasn't been granted yet.";
        }
    };
    // A case added to the variant needs an overload above, or this call doesn't compile.
    return std::visit(Messages{}, case_);
}

}  // namespace qv::automation
