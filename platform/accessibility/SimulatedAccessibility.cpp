/*
 * Plays an accessibility backend from state that a test sets up: applications, elements with
 * attributes, programmed errors and delays. Elements live in one map keyed by pid and id, and
 * parents refer to children only through attribute values such as the window list. mutex_ guards
 * this state; the methods ending in Locked expect the caller to hold it, and test callbacks are
 * copied under it but called after it is released, so they may call back in. Actions are counted
 * while they are inside, which lets the destructor and releaseHungActions wait for them. Reads,
 * writes, actions, trust checks and activations are recorded for the test to inspect.
 */
#include "platform/accessibility/SimulatedAccessibility.h"

#include <algorithm>
#include <chrono>

namespace qv::ax {

namespace {

Error accessError(ReadError error, std::string message) {
    return Error{static_cast<int>(error), std::move(message)};
}

std::string describe(const Element& element, std::string_view attribute) {
    return std::string(attribute) + " of element " + std::to_string(element.id) + " of process " +
           std::to_string(element.pid);
}

// Deeper than any user interface a test describes; keeps a cycle of children from recursing on.
constexpr int kMaxHitTestDepth = 64;

}  // namespace

// Wakes hanging and delayed actions and waits until each has left, since their threads still use
// the mutex, the condition and the counters. An action handler that does not return therefore
// blocks destruction.
SimulatedAccessibility::~SimulatedAccessibility() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    ++releaseGeneration_;
    actionsChanged_.notify_all();
    actionsChanged_.wait(lock, [this] { return actionsInside_ == 0; });
}

void SimulatedAccessibility::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

// The latency is not slept here: each read request passes it to elapse, which decides how the time
// goes by. A latency of 0 or an empty function adds no delay.
void SimulatedAccessibility::setReadLatency(int64_t latencyNs,
                                            std::function<void(int64_t)> elapse) {
    std::lock_guard lock(mutex_);
    readLatencyNs_ = latencyNs;
    elapseRead_ = std::move(elapse);
}

Element SimulatedAccessibility::launch(std::string bundleIdentifier, pid_t pid) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> name;
    if (bundleIdentifier == kProToolsBundleIdentifier) name = std::string(kProToolsName);
    running_.push_back(RunningApplication{std::move(bundleIdentifier), pid, std::move(name)});
    // The lookup alone creates the application's element, with id 0 and no attributes. Reading its
    // windows before any are set then fails with noValue rather than invalidElement.
    elements_[ElementKey{pid, 0}];
    return Element{pid, 0};
}

void SimulatedAccessibility::setLocalizedName(pid_t pid, std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    for (RunningApplication& application : running_)
        if (application.pid == pid) application.localizedName = name;
}

void SimulatedAccessibility::openAccessibilitySettings() {
    std::lock_guard lock(mutex_);
    ++settingsOpenings_;
}

int SimulatedAccessibility::settingsOpenings() const {
    std::lock_guard lock(mutex_);
    return settingsOpenings_;
}

void SimulatedAccessibility::terminate(pid_t pid) {
    RunningApplication application;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(running_.begin(), running_.end(),
                                  [pid](const RunningApplication& app) { return app.pid == pid; });
        if (found == running_.end()) return;
        // Copied before the erase, because the observers get it after its entry is gone.
        application = *found;
        running_.erase(found);
        if (frontmost_ == pid) frontmost_.reset();
        if (focused_ && focused_->pid == pid) focused_.reset();
        // The application's elements go too, and the id counter is not reset. If the same pid is
        // launched again, old handles to its windows stay invalid; only the handle with id 0 works
        // again.
        std::erase_if(elements_, [pid](const auto& entry) { return entry.first.pid == pid; });
        actionHandlers_.erase(pid);
        writeHandlers_.erase(pid);
    }
    // Called without the lock, when the application is already out of the list: a handler that
    // asks for the running applications no longer sees it.
    observers_.notify(application);
}

// The new element hangs under no parent. A hit test reaches it only once it is listed in the
// windows of its application or in the children of an element that can be reached.
Element SimulatedAccessibility::addElement(pid_t pid) {
    std::lock_guard lock(mutex_);
    const Element element{pid, nextElementId_++};
    elements_[ElementKey{element.pid, element.id}];
    return element;
}

void SimulatedAccessibility::setAttribute(const Element& element, std::string attribute,
                                          Value value) {
    std::lock_guard lock(mutex_);
    // A value and a programmed read error share one slot per attribute, so whichever is set last
    // replaces the other. The element's entry is created if it does not exist, even for a pid that
    // is not running; reads still fail until that pid is launched.
    elements_[ElementKey{element.pid, element.id}].attributes[std::move(attribute)] =
        std::move(value);
}

void SimulatedAccessibility::setAttributeError(const Element& element, std::string attribute,
                                               ReadError error) {
    std::lock_guard lock(mutex_);
    elements_[ElementKey{element.pid, element.id}].attributes[std::move(attribute)] = error;
}

void SimulatedAccessibility::setWriteError(const Element& element, std::string attribute,
                                           ReadError error) {
    std::lock_guard lock(mutex_);
    // Kept apart from the attributes: a refused write leaves the stored value in place, and it can
    // still be read.
    elements_[ElementKey{element.pid, element.id}].writeErrors[std::move(attribute)] = error;
}

// Each step locks for itself and the list is stored last, so another thread sees either the old
// list or the complete new one. Titles {"Mix", nothing} give two windows, the second without a
// title attribute, so that reading its title fails with noValue. Windows of an earlier list are
// not deleted; their handles still answer.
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

void SimulatedAccessibility::setFocusedElement(std::optional<Element> element) {
    std::lock_guard lock(mutex_);
    focused_ = element;
}

void SimulatedAccessibility::setActionBehaviour(const Element& element, std::string action,
                                                ActionBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    elements_[ElementKey{element.pid, element.id}].actions[std::move(action)] = behaviour;
}

SimulatedAccessibility::ActionBehaviour SimulatedAccessibility::actionBehaviour(
    const Element& element, std::string_view action) const {
    std::lock_guard lock(mutex_);
    const ElementState* state = findLocked(element);
    // An unknown element gets the default behaviour here; completeAction is what later answers
    // invalidElement for it.
    if (!state) return {};
    auto found = state->actions.find(action);
    return found == state->actions.end() ? ActionBehaviour{} : found->second;
}

void SimulatedAccessibility::setActionHandler(pid_t pid, ActionHandler handler) {
    std::lock_guard lock(mutex_);
    actionHandlers_[pid] = std::move(handler);
}

void SimulatedAccessibility::setWriteHandler(pid_t pid, WriteHandler handler) {
    std::lock_guard lock(mutex_);
    writeHandlers_[pid] = std::move(handler);
}

// Lets go of the actions hanging now and returns once no action is inside, their handlers
// included. Delayed actions are not cut short, so their latency is waited out. It must not be
// called from an action handler: that action still counts as inside, and the wait would never end.
void SimulatedAccessibility::releaseHungActions() {
    std::unique_lock lock(mutex_);
    ++releaseGeneration_;
    actionsChanged_.notify_all();
    actionsChanged_.wait(lock, [this] { return actionsInside_ == 0; });
}

int SimulatedAccessibility::actionsWaiting() const {
    std::lock_guard lock(mutex_);
    // Counts each action that has entered and not yet left, so a delayed one or one whose handler
    // is running is included as well as a hanging one.
    return actionsInside_;
}

// The second half of performAction, run after the delay. Trust and the element are checked only
// now, so an application terminated during the wait answers invalidElement, and such an action is
// neither recorded nor passed to the handler.
ActionResult SimulatedAccessibility::completeAction(const Element& element,
                                                    std::string_view action) {
    ActionHandler handler;
    ActionResult result = ActionResult::success;
    {
        std::lock_guard lock(mutex_);
        if (!trusted_) return ActionResult::apiDisabled;
        const ElementState* state = findLocked(element);
        if (!state) return ActionResult::invalidElement;
        auto behaviour = state->actions.find(action);
        // Without a programmed behaviour the result stays success. A programmed failure changes
        // only the answer: the action is still recorded and the handler still runs.
        if (behaviour != state->actions.end()) result = behaviour->second.result;
        performed_.push_back(PerformedAction{element, std::string(action)});
        auto found = actionHandlers_.find(element.pid);
        if (found != actionHandlers_.end()) handler = found->second;
    }
    if (handler) handler(element, std::string(action));
    return result;
}

ActionResult SimulatedAccessibility::performAction(const Element& element,
                                                   std::string_view action) {
    const ActionBehaviour behaviour = actionBehaviour(element, action);
    {
        std::unique_lock lock(mutex_);
        ++actionsInside_;
        // The generation is remembered at entry so that only a later release counts. An action
        // entering at generation 3 waits until the counter is 4 or more; releases before its entry
        // do not free it.
        const uint64_t generation = releaseGeneration_;
        const auto released = [&] { return closing_ || releaseGeneration_ != generation; };
        // hangs takes precedence, so a latency set along with it is ignored.
        if (behaviour.hangs) {
            actionsChanged_.wait(lock, released);
        } else if (behaviour.latencyNs > 0) {
            // The predicate looks at closing_ alone, so a wake-up meant for hanging actions does
            // not shorten this delay.
            actionsChanged_.wait_for(lock, std::chrono::nanoseconds(behaviour.latencyNs),
                                     [this] { return closing_; });
        }
        if (closing_) {
            // The simulation is ending: answer without touching it again.
            --actionsInside_;
            // Notified under the lock: the destructor's wait cannot return before this thread lets
            // go of the mutex, so the condition still exists during the call.
            actionsChanged_.notify_all();
            return ActionResult::cannotComplete;
        }
    }
    // The lock is free here because completeAction takes it itself. The action stays counted until
    // the handler has returned, so the simulation cannot be destroyed under it.
    const ActionResult result = completeAction(element, action);
    std::lock_guard lock(mutex_);
    --actionsInside_;
    actionsChanged_.notify_all();
    return result;
}

// Counts requests, not names. One attributeValues call with three different names adds 1 here and
// 1 to the count of each name.
int SimulatedAccessibility::attributeReads() const {
    std::lock_guard lock(mutex_);
    return attributeReads_;
}

int SimulatedAccessibility::attributeReads(std::string_view attribute) const {
    std::lock_guard lock(mutex_);
    auto found = readsByAttribute_.find(attribute);
    return found == readsByAttribute_.end() ? 0 : found->second;
}

void SimulatedAccessibility::resetReadCounts() {
    // Only the read counts start over; recorded writes, actions, trust checks and activations are
    // kept.
    std::lock_guard lock(mutex_);
    attributeReads_ = 0;
    readsByAttribute_.clear();
}

std::vector<SimulatedAccessibility::AttributeWrite> SimulatedAccessibility::attributeWrites()
    const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<SimulatedAccessibility::PerformedAction> SimulatedAccessibility::performedActions()
    const {
    std::lock_guard lock(mutex_);
    return performed_;
}

std::vector<TrustPrompt> SimulatedAccessibility::trustChecks() const {
    std::lock_guard lock(mutex_);
    return trustChecks_;
}

std::vector<pid_t> SimulatedAccessibility::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

bool SimulatedAccessibility::isProcessTrusted(TrustPrompt prompt) {
    std::lock_guard lock(mutex_);
    // Each check is recorded with its prompt, so a test can tell a silent check from one that
    // would ask the user. Nothing is shown.
    trustChecks_.push_back(prompt);
    return trusted_;
}

std::vector<RunningApplication> SimulatedAccessibility::runningApplications() {
    std::lock_guard lock(mutex_);
    return running_;
}

std::optional<RunningApplication> SimulatedAccessibility::frontmostApplication() {
    std::lock_guard lock(mutex_);
    for (const RunningApplication& application : running_) {
        // An empty frontmost_ compares unequal to each pid, so the loop then finds nothing.
        if (frontmost_ == application.pid) return application;
    }
    return std::nullopt;
}

bool SimulatedAccessibility::activate(pid_t pid) {
    std::lock_guard lock(mutex_);
    // A refused activation is not recorded and leaves the application in front as it was.
    if (!isRunningLocked(pid)) return false;
    activations_.push_back(pid);
    frontmost_ = pid;
    return true;
}

bool SimulatedAccessibility::isRunningLocked(pid_t pid) const {
    return std::any_of(running_.begin(), running_.end(),
                       [pid](const RunningApplication& app) { return app.pid == pid; });
}

// The state alone is not enough, since the setters can create it for a pid that is not running.
// The returned pointer may be used only while mutex_ is held, because terminate() erases the
// entry.
const SimulatedAccessibility::ElementState* SimulatedAccessibility::findLocked(
    const Element& element) const {
    auto found = elements_.find(ElementKey{element.pid, element.id});
    if (found == elements_.end() || !isRunningLocked(element.pid)) return nullptr;
    return &found->second;
}

// Looks at the simulation's own data for hit testing: it does not check trust and counts no read.
// A programmed read error gives nothing, the same as a missing attribute.
std::optional<Value> SimulatedAccessibility::storedValueLocked(const Element& element,
                                                               std::string_view attribute) const {
    const ElementState* state = findLocked(element);
    if (!state) return std::nullopt;
    auto entry = state->attributes.find(attribute);
    if (entry == state->attributes.end()) return std::nullopt;
    if (const auto* value = std::get_if<Value>(&entry->second)) return *value;
    return std::nullopt;
}

Result<Value> SimulatedAccessibility::attributeValue(const Element& element,
                                                     std::string_view attribute) {
    std::function<void(int64_t)> elapse;
    int64_t latencyNs = 0;
    // The value is fixed before the latency elapses, so a change made while elapse runs shows only
    // in the next read. elapse runs without the lock and may itself change the simulation.
    Result<Value> value = [&] {
        std::lock_guard lock(mutex_);
        ++attributeReads_;
        elapse = elapseRead_;
        latencyNs = readLatencyNs_;
        return readLocked(element, attribute);
    }();
    if (latencyNs > 0 && elapse) elapse(latencyNs);
    return value;
}

// One request costs one latency, however many names it has. Unlike the default version, it fails
// as a whole when the process is untrusted or the element is gone, and then no name is counted.
Result<std::vector<Result<Value>>> SimulatedAccessibility::attributeValues(
    const Element& element, const std::vector<std::string_view>& attributes) {
    std::function<void(int64_t)> elapse;
    int64_t latencyNs = 0;
    Result<std::vector<Result<Value>>> values = [&]() -> Result<std::vector<Result<Value>>> {
        std::lock_guard lock(mutex_);
        ++attributeReads_;
        elapse = elapseRead_;
        latencyNs = readLatencyNs_;
        const std::string what = describe(element, "several attributes");
        if (!trusted_) return accessError(ReadError::apiDisabled, what + ": not trusted");
        if (!findLocked(element))
            return accessError(ReadError::invalidElement, what + ": no such element");
        std::vector<Result<Value>> answers;
        for (std::string_view attribute : attributes)
            answers.push_back(readLocked(element, attribute));
        return answers;
    }();
    if (latencyNs > 0 && elapse) elapse(latencyNs);
    return values;
}

Result<Value> SimulatedAccessibility::readLocked(const Element& element,
                                                 std::string_view attribute) {
    // Counted before any check, so failed reads are included. The checks then run from the widest
    // cause to the narrowest: trust, element, missing value, programmed error.
    ++readsByAttribute_[std::string(attribute)];
    const std::string what = describe(element, attribute);
    if (!trusted_) return accessError(ReadError::apiDisabled, what + ": not trusted");
    const ElementState* state = findLocked(element);
    if (!state) return accessError(ReadError::invalidElement, what + ": no such element");
    auto entry = state->attributes.find(attribute);
    if (entry == state->attributes.end())
        return accessError(ReadError::noValue, what + ": no value");
    if (const auto* error = std::get_if<ReadError>(&entry->second))
        return accessError(*error, what + ": read failed");
    return std::get<Value>(entry->second);
}

// Stores the value whatever its type and whether or not the attribute existed; a programmed read
// error is replaced by it. Writes that fail are not recorded and do not reach the handler.
Result<void> SimulatedAccessibility::setAttributeValue(const Element& element,
                                                       std::string_view attribute,
                                                       const Value& value) {
    WriteHandler handler;
    {
        std::lock_guard lock(mutex_);
        const std::string what = describe(element, attribute);
        if (!trusted_) return accessError(ReadError::apiDisabled, what + ": not trusted");
        // Makes the same two tests as findLocked, but needs an entry that can be changed.
        auto found = elements_.find(ElementKey{element.pid, element.id});
        if (found == elements_.end() || !isRunningLocked(element.pid))
            return accessError(ReadError::invalidElement, what + ": no such element");
        auto error = found->second.writeErrors.find(attribute);
        if (error != found->second.writeErrors.end())
            return accessError(error->second, what + ": write refused");
        found->second.attributes[std::string(attribute)] = value;
        writes_.push_back(AttributeWrite{element, std::string(attribute), value});
        auto registered = writeHandlers_.find(element.pid);
        if (registered != writeHandlers_.end()) handler = registered->second;
    }
    // The value is already stored and the lock released, so the handler can read it back or change
    // other attributes in response.
    if (handler) handler(element, std::string(attribute), value);
    return {};
}

// Searches depth first. An element without a readable position and size is never hit, nor are its
// children through it, and the first child in the list wins where children overlap. With a window
// at (0, 0) sized 100 by 50 and a button at (10, 10) sized 20 by 10, point (15, 15) gives the
// button, while (30, 15) gives the window, because the right edge 10 + 20 is outside.
std::optional<Element> SimulatedAccessibility::hitTestLocked(const Element& element, Point point,
                                                             int depth) const {
    // Past the limit the branch gives nothing, and the element at depth 64 answers for itself.
    if (depth > kMaxHitTestDepth) return std::nullopt;
    const std::optional<Value> position = storedValueLocked(element, kPositionAttribute);
    const std::optional<Value> size = storedValueLocked(element, kSizeAttribute);
    const Point* origin = position ? std::get_if<Point>(&*position) : nullptr;
    const Size* extent = size ? std::get_if<Size>(&*size) : nullptr;
    if (!origin || !extent || !Rect{*origin, *extent}.contains(point)) return std::nullopt;
    if (const std::optional<Value> children = storedValueLocked(element, kChildrenAttribute)) {
        if (const auto* list = std::get_if<std::vector<Element>>(&*children)) {
            for (const Element& child : *list) {
                if (auto deeper = hitTestLocked(child, point, depth + 1)) return deeper;
            }
        }
    }
    return element;
}

Result<Element> SimulatedAccessibility::elementAtPosition(float x, float y) {
    std::lock_guard lock(mutex_);
    const std::string what = "element at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (!trusted_) return accessError(ReadError::apiDisabled, what + ": not trusted");
    // The application in front is searched first and the others in launch order. With 10, 20 and
    // 30 running and 20 in front, the order is 20, 10, 30.
    std::vector<pid_t> order;
    if (frontmost_) order.push_back(*frontmost_);
    for (const RunningApplication& application : running_) {
        if (application.pid != frontmost_) order.push_back(application.pid);
    }
    const Point point{x, y};
    for (pid_t pid : order) {
        const std::optional<Value> windows = storedValueLocked(Element{pid, 0}, kWindowsAttribute);
        const auto* list = windows ? std::get_if<std::vector<Element>>(&*windows) : nullptr;
        if (!list) continue;
        for (const Element& window : *list) {
            // The window list is taken as front to back: the first window that contains the point
            // ends the search.
            if (auto hit = hitTestLocked(window, point, 0)) return *hit;
        }
    }
    return accessError(ReadError::noValue, what + ": nothing there");
}

Result<Element> SimulatedAccessibility::focusedElement() {
    std::lock_guard lock(mutex_);
    if (!trusted_) return accessError(ReadError::apiDisabled, "focused element: not trusted");
    // The focus is checked when it is asked for, so an element of an application that is not
    // running counts as no focus.
    if (!focused_ || !findLocked(*focused_))
        return accessError(ReadError::noValue, "focused element: none");
    return *focused_;
}

std::shared_ptr<void> SimulatedAccessibility::observeTerminations(TerminationHandler terminated) {
    // observers_ is used without mutex_, so this belongs on the main thread, as does terminate(),
    // which notifies it.
    return observers_.add(std::move(terminated));
}

}  // namespace qv::ax
