#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility/Accessibility.h"

namespace qv::ax {

// An in-process user interface that tests describe: which applications run and which one is in
// front, whether the process is trusted, each element's attributes (a value or an injected
// error, for reads and for writes), how each element answers an action and how long it takes,
// the element with the keyboard focus. Untrusted, every read, write and action fails with
// apiDisabled. Terminations are reported when the test calls terminate().
//
// It records what was done to it: reads counted per attribute, writes, actions, trust checks and
// activations. Together with SimulatedSyntheticInput and SimulatedWindowList it forms one
// simulated desktop (SimulatedDesktop).
//
// Thread: any (one lock inside, never held while calling out). terminate() and the termination
// callbacks run on the main thread. Action handlers run on the thread that completes the action
// (a press thread, or the main thread for presses on virtual time); write handlers on the
// writing thread.
class SimulatedAccessibility final : public Accessibility {
public:
    // How an element answers an action.
    struct ActionBehaviour {
        ActionResult result = ActionResult::success;
        // Real time that performAction() takes before it answers; virtual time for presses that
        // a runner completes on the virtual clock.
        int64_t latencyNs = 0;
        // Never answers, until releaseHungActions() or the simulation's end.
        bool hangs = false;
    };
    struct AttributeWrite {
        Element element;
        std::string attribute;
        Value value;
        bool operator==(const AttributeWrite&) const = default;
    };
    struct PerformedAction {
        Element element;
        std::string action;
        bool operator==(const PerformedAction&) const = default;
    };
    // Called when an action on one of the application's elements takes effect.
    using ActionHandler = std::function<void(const Element& element, const std::string& action)>;
    // Called after a write to one of the application's elements went through.
    using WriteHandler = std::function<void(const Element& element, const std::string& attribute,
                                            const Value& value)>;

    SimulatedAccessibility() = default;
    // Releases hung actions and waits until no thread is inside performAction().
    ~SimulatedAccessibility() override;
    SimulatedAccessibility(const SimulatedAccessibility&) = delete;
    SimulatedAccessibility& operator=(const SimulatedAccessibility&) = delete;

    // Trusted by default.
    void setTrusted(bool trusted);
    // A layer like the real one on Linux, which can never be trusted (true by default).
    void setCanEverBeTrusted(bool can) { canEverBeTrusted_ = can; }
    // Time that each attribute request (one attribute or several) spends in the answering
    // application: `elapse` is called with it after the request, outside the lock (a test moves
    // its virtual clock there). 0, the default, calls nothing.
    void setReadLatency(int64_t latencyNs, std::function<void(int64_t)> elapse);

    // Starts an application; it comes after those already running. Answers its element. Pro
    // Tools' bundle identifier gets the name the system shows for it, others none.
    Element launch(std::string bundleIdentifier, pid_t pid);
    void setLocalizedName(pid_t pid, std::optional<std::string> name);
    // Ends an application: it leaves the list (and the front), its elements become invalid,
    // observers hear of it.
    void terminate(pid_t pid);

    // A new element of a running application.
    Element addElement(pid_t pid);
    void setAttribute(const Element& element, std::string attribute, Value value);
    void setAttributeError(const Element& element, std::string attribute, ReadError error);
    // Makes writes of the attribute fail (reads are untouched).
    void setWriteError(const Element& element, std::string attribute, ReadError error);
    // Replaces the application's window list by new windows with these titles (nothing: a
    // window without a title). Answers the windows.
    std::vector<Element> setWindows(pid_t pid,
                                    const std::vector<std::optional<std::string>>& titles);
    // The element with the keyboard focus; nothing: no element has it.
    void setFocusedElement(std::optional<Element> element);

    void setActionBehaviour(const Element& element, std::string action, ActionBehaviour behaviour);
    ActionBehaviour actionBehaviour(const Element& element, std::string_view action) const;
    void setActionHandler(pid_t pid, ActionHandler handler);
    void setWriteHandler(pid_t pid, WriteHandler handler);
    // Lets every action that hangs now answer, and waits until no thread is inside
    // performAction() (not to be called from an action handler).
    void releaseHungActions();
    // Threads inside performAction(), waiting for their answer.
    int actionsWaiting() const;
    // Applies an action at once, whatever its latency: records it, runs the application's
    // handler and answers its result.
    ActionResult completeAction(const Element& element, std::string_view action);

    // All attribute requests (a request for several attributes counts once), and the reads of
    // one attribute.
    int attributeReads() const;
    int attributeReads(std::string_view attribute) const;
    void resetReadCounts();
    std::vector<AttributeWrite> attributeWrites() const;
    std::vector<PerformedAction> performedActions() const;
    // The prompts of the trust checks made, in order.
    std::vector<TrustPrompt> trustChecks() const;
    std::vector<pid_t> activations() const;
    // How many times the system's accessibility settings were asked for.
    int settingsOpenings() const;

    bool isProcessTrusted(TrustPrompt prompt) override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    bool activate(pid_t pid) override;
    Element applicationElement(pid_t pid) override { return Element{pid, 0}; }
    bool canEverBeTrusted() override { return canEverBeTrusted_; }
    void openAccessibilitySettings() override;
    Result<Value> attributeValue(const Element& element, std::string_view attribute) override;
    // One request: fails as a whole when untrusted or the element is gone.
    Result<std::vector<Result<Value>>> attributeValues(
        const Element& element, const std::vector<std::string_view>& attributes) override;
    Result<void> setAttributeValue(const Element& element, std::string_view attribute,
                                   const Value& value) override;
    // Waits the element's latency in real time (or until released, when it hangs), then
    // completes the action.
    ActionResult performAction(const Element& element, std::string_view action) override;
    // The deepest element, below the windows of the application in front and then of the others
    // in order, whose "AXPosition" and "AXSize" hold the point.
    Result<Element> elementAtPosition(float x, float y) override;
    Result<Element> focusedElement() override;
    std::shared_ptr<void> observeTerminations(TerminationHandler terminated) override;

private:
    using Entry = std::variant<Value, ReadError>;
    using Attributes = std::map<std::string, Entry, std::less<>>;
    struct ElementKey {
        pid_t pid = 0;
        uint64_t id = 0;
        auto operator<=>(const ElementKey&) const = default;
    };
    struct ElementState {
        Attributes attributes;
        std::map<std::string, ReadError, std::less<>> writeErrors;
        std::map<std::string, ActionBehaviour, std::less<>> actions;
    };

    // Need mutex_ held.
    Result<Value> readLocked(const Element& element, std::string_view attribute);
    bool isRunningLocked(pid_t pid) const;
    const ElementState* findLocked(const Element& element) const;
    std::optional<Value> storedValueLocked(const Element& element,
                                           std::string_view attribute) const;
    std::optional<Element> hitTestLocked(const Element& element, Point point, int depth) const;

    bool canEverBeTrusted_ = true;  // set before use, by the test's thread
    mutable std::mutex mutex_;
    std::condition_variable actionsChanged_;
    // guarded by mutex_
    bool trusted_ = true;
    std::vector<RunningApplication> running_;
    std::optional<pid_t> frontmost_;
    std::map<ElementKey, ElementState> elements_;
    std::optional<Element> focused_;
    uint64_t nextElementId_ = 1;
    int attributeReads_ = 0;
    std::map<std::string, int, std::less<>> readsByAttribute_;
    std::vector<AttributeWrite> writes_;
    std::vector<PerformedAction> performed_;
    std::vector<TrustPrompt> trustChecks_;
    std::vector<pid_t> activations_;
    int settingsOpenings_ = 0;
    int64_t readLatencyNs_ = 0;
    std::function<void(int64_t)> elapseRead_;
    std::map<pid_t, ActionHandler> actionHandlers_;
    std::map<pid_t, WriteHandler> writeHandlers_;
    // Bumped by releaseHungActions(); a hung action waits for a change.
    uint64_t releaseGeneration_ = 0;
    bool closing_ = false;
    int actionsInside_ = 0;

    // main thread only
    TerminationObservers observers_;
};

}  // namespace qv::ax
