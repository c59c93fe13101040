#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/automation/PressRunner.h"
#include "engine/base/HostClock.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/SimulatedSyntheticInput.h"

namespace qv::sim {

// One thing a set-up did to the desktop, at a time of the run's clock: an accessibility action,
// a call on this application's windows or a mark, in words; or an input event with its receiver.
struct RecordedAction {
    int64_t atNs = 0;
    std::string text;
    std::optional<ax::InputEvent> input = std::nullopt;
    std::optional<pid_t> receiver = std::nullopt;
};

// Passes every call to the desktop's accessibility layer and writes down, with the clock's time,
// those that act: trust checks, activations, writes and actions. Presses go through the press
// runner rather than here: RecordingPressRunner writes them into the same list.
// Thread: main.
class RecordingAccessibility final : public ax::Accessibility {
public:
    RecordingAccessibility(ax::Accessibility& inner, const HostClock& clock,
                           std::vector<RecordedAction>& log)
        : inner_(inner), clock_(clock), log_(log) {}

    // How the transcript names an element: its display title in quotes, then its identifier in
    // parentheses; else "untitled <role> #<id>".
    std::string describe(const ax::Element& element);
    void note(std::string text) { log_.push_back({clock_.nowNs(), std::move(text)}); }

    bool isProcessTrusted(ax::TrustPrompt prompt) override;
    bool canEverBeTrusted() override { return inner_.canEverBeTrusted(); }
    void openAccessibilitySettings() override { inner_.openAccessibilitySettings(); }
    std::vector<ax::RunningApplication> runningApplications() override {
        return inner_.runningApplications();
    }
    std::optional<ax::RunningApplication> frontmostApplication() override {
        return inner_.frontmostApplication();
    }
    bool activate(pid_t pid) override;
    ax::Element applicationElement(pid_t pid) override { return inner_.applicationElement(pid); }
    Result<ax::Value> attributeValue(const ax::Element& element,
                                     std::string_view attribute) override {
        return inner_.attributeValue(element, attribute);
    }
    Result<std::vector<Result<ax::Value>>> attributeValues(
        const ax::Element& element, const std::vector<std::string_view>& attributes) override {
        return inner_.attributeValues(element, attributes);
    }
    Result<void> setAttributeValue(const ax::Element& element, std::string_view attribute,
                                   const ax::Value& value) override;
    ax::ActionResult performAction(const ax::Element& element, std::string_view action) override;
    Result<ax::Element> elementAtPosition(float x, float y) override {
        return inner_.elementAtPosition(x, y);
    }
    Result<ax::Element> focusedElement() override { return inner_.focusedElement(); }
    std::shared_ptr<void> observeTerminations(TerminationHandler terminated) override {
        return inner_.observeTerminations(std::move(terminated));
    }

private:
    ax::Accessibility& inner_;
    const HostClock& clock_;
    std::vector<RecordedAction>& log_;
};

// Writes each press into the recording's list, then passes it on.
// Thread: main.
class RecordingPressRunner final : public automation::PressRunner {
public:
    RecordingPressRunner(automation::PressRunner& inner, RecordingAccessibility& recording)
        : inner_(inner), recording_(recording) {}
    void press(const ax::Element& element, int64_t timeLimitNs, Done done) override {
        recording_.note("AXPress " + recording_.describe(element));
        inner_.press(element, timeLimitNs, std::move(done));
    }

private:
    automation::PressRunner& inner_;
    RecordingAccessibility& recording_;
};

// Writes each input event into the recording's list with the application that received it, then
// passes it on.
// Thread: main.
class RecordingSyntheticInput final : public ax::SyntheticInput {
public:
    RecordingSyntheticInput(ax::SimulatedSyntheticInput& inner, const HostClock& clock,
                            std::vector<RecordedAction>& log)
        : inner_(inner), clock_(clock), log_(log) {}

    ax::EventSource eventSource() override { return inner_.eventSource(); }
    std::optional<ax::Point> pointerLocation() override { return inner_.pointerLocation(); }
    void post(const ax::InputEvent& event) override {
        inner_.post(event);
        const std::vector<ax::SimulatedSyntheticInput::PostedEvent> posted = inner_.events();
        log_.push_back({clock_.nowNs(), {}, event,
                        posted.empty() ? std::nullopt : posted.back().receiver});
    }

private:
    ax::SimulatedSyntheticInput& inner_;
    const HostClock& clock_;
    std::vector<RecordedAction>& log_;
};

}  // namespace qv::sim
