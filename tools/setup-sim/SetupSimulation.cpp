/*
 * Runs a set-up against the simulated desktop and turns what was recorded into a readable
 * transcript. The constructor prepares the desktop, run() starts configure() as a coroutine, and
 * advanceUntil() moves the clock from one due event to the next until a result is stored. The
 * recording wrappers and the window and log callbacks append to the shared actions_ list in the
 * order things happen. transcript() relies on that order when it folds neighbouring input events
 * into one line.
 */
#include "tools/setup-sim/SetupSimulation.h"

#include <algorithm>
#include <cstdio>

#include <QString>

#include "engine/base/NumberText.h"

namespace qv::sim {

namespace {

using automation::SetupOutcome;
using Type = ax::InputEvent::Type;

// Both parameters are taken by value, so the coroutine's frame owns the task and a share of the
// result. A run that is left suspended can therefore outlive run() without writing to a dead
// local. The optional stays empty until the set-up has ended.
QCoro::Task<void> keep(QCoro::Task<SetupOutcome> task,
                       std::shared_ptr<std::optional<SetupOutcome>> out) {
    out->emplace(co_await task);
}

std::string pointText(ax::Point point) {
    return "(" + numberText(point.x) + ", " + numberText(point.y) + ")";
}

// Pads to eight characters so that the transcript's times line up: 1,500,000,000 ns gives "1.500"
// with three spaces before it.
std::string secondsText(int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%8.3f", static_cast<double>(ns) / kNsPerSecond);
    return text;
}

std::string receiverName(std::optional<pid_t> pid) {
    if (!pid) return "nobody";
    if (*pid == kProToolsPid) return "Pro Tools";
    if (*pid == kOwnPid) return "Quorvelle Pro";
    return "pid " + std::to_string(*pid);
}

std::string keyName(const ax::InputEvent& key) {
    switch (key.keyCode) {
        case ax::kKeyCodeEscape:
            return "Escape";
        case ax::kKeyCodeReturn:
            return "Return";
        case ax::kKeyCodeRightArrow:
            return "Right Arrow";
        default:
            return "key code " + std::to_string(key.keyCode);
    }
}

// Holds for the key-down and the key-up of a character alike. Keys without text are left to the
// branch that names them by key code.
bool isTyped(const RecordedAction& entry) {
    return entry.input && !entry.input->isMouse() && !entry.input->text.empty();
}

}  // namespace

// --- SimulatedAppWindows ---

automation::AppWindowId SimulatedAppWindows::add(std::string name) {
    // Ids start at 1 and stay unique because the stack never shrinks: hiding only clears a flag,
    // and orderFront() puts back the window it takes out.
    const Id id{stack_.size() + 1};
    stack_.push_back(Window{id, std::move(name)});
    return id;
}

// An unknown id gives "?" from a static string, so the returned reference is valid in that case
// too.
const std::string& SimulatedAppWindows::name(Id window) const {
    static const std::string unknown = "?";
    for (const Window& candidate : stack_) {
        if (candidate.id == window) return candidate.name;
    }
    return unknown;
}

std::vector<std::string> SimulatedAppWindows::visibleNames() const {
    std::vector<std::string> names;
    for (const Window& window : stack_) {
        if (window.visible) names.push_back(window.name);
    }
    return names;
}

std::vector<automation::AppWindowId> SimulatedAppWindows::visibleWindows() {
    std::vector<Id> visible;
    for (const Window& window : stack_) {
        if (window.visible) visible.push_back(window.id);
    }
    return visible;
}

void SimulatedAppWindows::record(std::string call) {
    // The callback comes first because the next line moves the string away.
    if (onCall) onCall(call);
    calls_.push_back(std::move(call));
}

// The call is recorded even for an unknown id. Hiding the key window leaves no key window at all;
// none of the others takes over until makeKey() is called.
void SimulatedAppWindows::orderOut(Id id) {
    record("hide " + name(id));
    for (Window& window : stack_) {
        if (window.id == id) window.visible = false;
    }
    if (key_ == id) key_.reset();
}

void SimulatedAppWindows::orderFront(Id id) {
    record("show " + name(id));
    auto found = std::find_if(stack_.begin(), stack_.end(),
                              [id](const Window& window) { return window.id == id; });
    if (found == stack_.end()) return;
    // Copied before the erase, which invalidates the iterator. The others keep their order:
    // bringing C forward in A, B, C gives C, A, B. The key window does not change here.
    Window window = *found;
    window.visible = true;
    stack_.erase(found);
    stack_.insert(stack_.begin(), window);
}

void SimulatedAppWindows::makeKey(Id id) {
    record("key " + name(id));
    key_ = id;
}

// --- SetupSimulation ---

SetupSimulation::SetupSimulation(const SetupScenario& scenario) : scenario_(scenario) {
    proTools_ = std::make_unique<SimulatedProTools>(desktop_, main_);
    // Built even when the scenario has Pro Tools not running, so that contents() has an object to
    // return; the process is ended further down.
    contents_ = std::make_unique<ProToolsSetupContents>(*proTools_, scenario_.proTools);
    // This application is in front, its Getting Started window over the console, as when the
    // user presses a set-up button.
    desktop_.accessibility.launch(std::string(kOwnBundleIdentifier), kOwnPid);
    // Goes to the desktop directly, not through the recording layer, so this preparation does not
    // appear in the transcript.
    desktop_.accessibility.activate(kOwnPid);
    // add() places windows at the back, so the first one added is the front one. Neither call here
    // is recorded.
    appWindows_.setKey(appWindows_.add("Getting Started"));
    appWindows_.add("Quorvelle Pro");
    appWindows_.onCall = [this](const std::string& call) { accessibility_.note("window: " + call); };
    curtain_ = std::make_unique<automation::WindowCurtain>(
        appWindows_, accessibility_, desktop_.windows,
        [this](std::string_view line) { accessibility_.note("log: " + std::string(line)); });
    if (!scenario_.proToolsRunning) desktop_.accessibility.terminate(kProToolsPid);
    desktop_.accessibility.setTrusted(scenario_.trusted);
}

// A run that has not ended is left suspended: nothing moves the clock any more.
SetupSimulation::~SetupSimulation() = default;

QCoro::Task<SetupOutcome> SetupSimulation::configure(SetupKind kind, std::stop_token stop) {
    // The environment and the configurator live in this coroutine's frame until the awaited set-up
    // ends. The environment refers to members of this simulation, which must outlive the run.
    automation::SetupEnvironment environment{
        automation::SetupServices{
            accessibility_, input_, desktop_.windows, main_, presses_,
            automation::SetupLogs{[this](std::string_view line) {
                                      // A mark goes into the timed list and also, without its
                                      // prefix, into marks_; a log line goes only into the list.
                                      accessibility_.note("mark: " + std::string(line));
                                      marks_.emplace_back(line);
                                  },
                                  [this](std::string_view line) {
                                      accessibility_.note("log: " + std::string(line));
                                  }}},
        *curtain_, gate_};
    if (kind == SetupKind::machineControl) {
        automation::ProToolsMIDIConfigurator configurator(environment);
        co_return co_await configurator.configure(std::move(stop));
    }
    automation::ProToolsMTCConfigurator configurator(environment);
    co_return co_await configurator.configure(std::move(stop));
}

// The limit counts from this call, not from the run's start. With the clock at 5 s and a limit of
// 120 s, an event due at 126 s is not run, and the clock stays at the last event before it.
void SetupSimulation::advanceUntil(const std::function<bool()>& done, int64_t limitNs) {
    const int64_t end = clock_.nowNs() + limitNs;
    // Work that is already due may satisfy the condition without any time passing.
    clock_.runDue();
    while (!done()) {
        const int64_t next = clock_.nextDueNs();
        // A negative time is taken to mean that nothing is scheduled; without this exit the loop
        // would never end.
        if (next < 0 || next > end) break;
        clock_.advanceTo(next);
    }
}

std::optional<SetupOutcome> SetupSimulation::run() {
    std::stop_source stop;
    if (scenario_.stopAfterNs)
        main_.postAfter(*scenario_.stopAfterNs, [stop]() mutable { stop.request_stop(); });
    auto result = std::make_shared<std::optional<SetupOutcome>>();
    // Kept in a member because the task may still be suspended when this method returns at the
    // time limit.
    running_.push_back(keep(configure(scenario_.kind, stop.get_token()), result));
    advanceUntil([&] { return result->has_value(); });
    return *result;
}

std::vector<std::string> SetupSimulation::actionTexts() const {
    std::vector<std::string> texts;
    for (const RecordedAction& entry : actions_) {
        // Input events carry no words of their own, so they are left out.
        if (!entry.input) texts.push_back(entry.text);
    }
    return texts;
}

std::string SetupSimulation::outcomeText(const std::optional<SetupOutcome>& outcome) {
    if (!outcome) return "result: did not end";
    switch (outcome->kind()) {
        case SetupOutcome::Kind::done:
            return "result: done";
        case SetupOutcome::Kind::cancelled:
            return "result: cancelled";
        case SetupOutcome::Kind::failed:
            break;
    }
    // Only a failed outcome gets here, so the error is read in no other case.
    return "result: failed: " + outcome->error()->message();
}

std::vector<std::string> SetupSimulation::transcript(const std::optional<SetupOutcome>& outcome) {
    std::vector<std::string> lines{"scenario " + scenario_.name + " (" +
                                   std::string(setupKindName(scenario_.kind)) +
                                   "): " + scenario_.summary};
    const auto line = [&](int64_t atNs, const std::string& text) {
        lines.push_back(secondsText(atNs - startNs_) + "  " + text);
    };
    // The loop has no step of its own: each branch moves i past the entries it has used, one or
    // several.
    for (size_t i = 0; i < actions_.size();) {
        const RecordedAction& entry = actions_[i];
        if (!entry.input) {
            line(entry.atNs, entry.text);
            ++i;
            continue;
        }
        const ax::InputEvent& event = *entry.input;
        const std::string to = " → " + receiverName(entry.receiver);
        if (event.type == Type::mouseMoved) {
            // Neighbouring moves with the same receiver become one line with the first one's time
            // and the last one's position. Moves to (0, 0), (5, 5) and (10, 10) give "pointer to
            // (10, 10) in 3 moves". A note in between starts a new line.
            size_t end = i;
            while (end < actions_.size() && actions_[end].input &&
                   actions_[end].input->type == Type::mouseMoved &&
                   actions_[end].receiver == entry.receiver)
                ++end;
            line(entry.atNs, "pointer to " + pointText(actions_[end - 1].input->location) +
                                 " in " + std::to_string(end - i) + " moves" + to);
            i = end;
        } else if (event.isMouse()) {
            line(entry.atNs, std::string(event.type == Type::leftMouseDown ? "button down"
                                                                            : "button up") +
                                 " at " + pointText(event.location) + to);
            ++i;
        } else if (isTyped(entry)) {
            std::u16string text;
            size_t end = i;
            while (end < actions_.size() && isTyped(actions_[end]) &&
                   actions_[end].receiver == entry.receiver) {
                // Only key-downs add text, or each character would appear twice: h down, h up, i
                // down, i up gives "hi". The UTF-16 units are joined before conversion, so a
                // character split over two events still comes out whole.
                if (actions_[end].input->type == Type::keyDown) text += actions_[end].input->text;
                ++end;
            }
            line(entry.atNs, "type \"" + QString::fromStdU16String(text).toStdString() + "\"" + to);
            i = end;
        } else {
            const std::string source =
                event.source == ax::EventSource::none ? " without event source" : "";
            // A press directly followed by the release of the same key becomes one line and uses
            // two entries. If anything was recorded in between, the two are written separately as
            // "down" and "up".
            const bool paired = event.type == Type::keyDown && i + 1 < actions_.size() &&
                                actions_[i + 1].input &&
                                actions_[i + 1].input->type == Type::keyUp &&
                                actions_[i + 1].input->keyCode == event.keyCode;
            if (paired) {
                line(entry.atNs, "key " + keyName(event) + source + to);
                i += 2;
            } else {
                line(entry.atNs, "key " + keyName(event) +
                                     (event.type == Type::keyDown ? " down" : " up") + source + to);
                ++i;
            }
        }
    }
    lines.push_back(outcomeText(outcome));
    return lines;
}

}  // namespace qv::sim
