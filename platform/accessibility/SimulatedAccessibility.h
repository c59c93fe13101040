#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility/Accessibility.h"

namespace qv::ax {

// An in-process user interface that tests describe: which applications run, whether the
// process is trusted, and each element's attributes (a value or a read error). Untrusted, every
// read fails with apiDisabled. Terminations are reported when the test calls terminate().
// Thread: main.
class SimulatedAccessibility final : public Accessibility {
public:
    // Trusted by default.
    void setTrusted(bool trusted) { trusted_ = trusted; }

    // Starts an application; it comes after those already running. Answers its element.
    Element launch(std::string bundleIdentifier, pid_t pid);
    // Ends an application: it leaves the list, its elements become invalid, observers hear of it.
    void terminate(pid_t pid);

    // A new element of a running application.
    Element addElement(pid_t pid);
    void setAttribute(const Element& element, std::string attribute, Value value);
    void setAttributeError(const Element& element, std::string attribute, ReadError error);
    // Replaces the application's window list by new windows with these titles (nothing: a
    // window without a title). Answers the windows.
    std::vector<Element> setWindows(pid_t pid,
                                    const std::vector<std::optional<std::string>>& titles);

    int attributeReads() const { return attributeReads_; }

    bool isProcessTrusted() override { return trusted_; }
    std::vector<RunningApplication> runningApplications() override { return running_; }
    Element applicationElement(pid_t pid) override { return Element{pid, 0}; }
    Result<Value> attributeValue(const Element& element, std::string_view attribute) override;
    std::shared_ptr<void> observeTerminations(TerminationHandler terminated) override {
        return observers_.add(std::move(terminated));
    }

private:
    using Entry = std::variant<Value, ReadError>;
    using Attributes = std::map<std::string, Entry, std::less<>>;
    struct ElementKey {
        pid_t pid = 0;
        uint64_t id = 0;
        auto operator<=>(const ElementKey&) const = default;
    };

    bool isRunning(pid_t pid) const;

    bool trusted_ = true;
    std::vector<RunningApplication> running_;
    std::map<ElementKey, Attributes> elements_;
    uint64_t nextElementId_ = 1;
    int attributeReads_ = 0;
    TerminationObservers observers_;
};

}  // namespace qv::ax
