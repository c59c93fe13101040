#pragma once

// A Pro Tools set-up run against one scenario of the simulated Pro Tools on virtual time, with
// everything it did written down: its accessibility actions, the input events with their
// receiver, the marks, this application's windows and the outcome. setup-sim prints it; the
// set-up tests check it.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/automation/AppWindows.h"
#include "app/automation/ProToolsMIDIConfigurator.h"
#include "app/automation/ProToolsMTCConfigurator.h"
#include "app/automation/SimulatedPressRunner.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/accessibility/SimulatedDesktop.h"
#include "tools/protools-sim/ProToolsSetupContents.h"
#include "tools/setup-sim/RecordingAccessibility.h"
#include "tools/setup-sim/SetupScenarios.h"

namespace qv::sim {

inline constexpr pid_t kOwnPid = 1000;
inline constexpr std::string_view kOwnBundleIdentifier = "org.quorvelle.QuorvellePro";

// This application's windows on the simulated desktop: a stack, front first, and the calls the
// curtain made ("hide Getting Started", "show Quorvelle Pro", "key Getting Started").
// Thread: main.
class SimulatedAppWindows final : public automation::AppWindows {
public:
    using Id = automation::AppWindowId;

    // A visible window at the back of the stack.
    Id add(std::string name);
    void setKey(Id window) { key_ = window; }
    std::vector<std::string> visibleNames() const;
    const std::vector<std::string>& calls() const { return calls_; }
    // Told of each call as it is made.
    std::function<void(const std::string&)> onCall;

    std::vector<Id> visibleWindows() override;
    std::optional<Id> keyWindow() override { return key_; }
    void orderOut(Id window) override;
    void orderFront(Id window) override;
    void makeKey(Id window) override;

private:
    struct Window {
        Id id;
        std::string name;
        bool visible = true;
    };
    const std::string& name(Id window) const;
    void record(std::string call);

    std::vector<Window> stack_;
    std::optional<Id> key_;
    std::vector<std::string> calls_;
};

class SetupSimulation {
public:
    static constexpr int64_t kRunLimitNs = 120 * kNsPerSecond;

    explicit SetupSimulation(const SetupScenario& scenario);
    ~SetupSimulation();

    // Runs the scenario's set-up to its end on virtual time (its stop requested when the
    // scenario says); nothing when it did not end within kRunLimitNs.
    std::optional<automation::SetupOutcome> run();
    // A run of the set-up that the caller drives, with its own stop.
    QCoro::Task<automation::SetupOutcome> configure(SetupKind kind, std::stop_token stop);
    // Moves virtual time event by event until `done` holds or `limitNs` has passed.
    void advanceUntil(const std::function<bool()>& done, int64_t limitNs = kRunLimitNs);

    // What the run did, one line each, in time order, from the run's start.
    std::vector<std::string> transcript(const std::optional<automation::SetupOutcome>& outcome);
    static std::string outcomeText(const std::optional<automation::SetupOutcome>& outcome);

    const SetupScenario& scenario() const { return scenario_; }
    int64_t elapsedNs() const { return clock_.nowNs() - startNs_; }
    ManualExecutor& main() { return main_; }
    ax::SimulatedDesktop& desktop() { return desktop_; }
    SimulatedProTools& proTools() { return *proTools_; }
    ProToolsSetupContents& contents() { return *contents_; }
    SimulatedAppWindows& appWindows() { return appWindows_; }
    automation::WindowCurtain& curtain() { return *curtain_; }
    automation::SetupGate& gate() { return gate_; }
    // The accessibility actions (presses, writes, activation, trust checks) as the transcript
    // words them, with their times from the start.
    const std::vector<RecordedAction>& actions() const { return actions_; }
    std::vector<std::string> actionTexts() const;
    const std::vector<std::string>& marks() const { return marks_; }

private:
    SetupScenario scenario_;
    VirtualClock clock_;
    const int64_t startNs_ = clock_.nowNs();
    ManualExecutor main_{clock_};
    ax::SimulatedDesktop desktop_{clock_, ax::Point{700, 500}};
    std::unique_ptr<SimulatedProTools> proTools_;
    std::unique_ptr<ProToolsSetupContents> contents_;
    std::vector<RecordedAction> actions_;
    RecordingAccessibility accessibility_{desktop_.accessibility, clock_, actions_};
    automation::SimulatedPressRunner simulatedPresses_{desktop_.accessibility, main_};
    RecordingPressRunner presses_{simulatedPresses_, accessibility_};
    RecordingSyntheticInput input_{desktop_.input, clock_, actions_};
    SimulatedAppWindows appWindows_;
    std::unique_ptr<automation::WindowCurtain> curtain_;
    automation::SetupGate gate_{main_};
    std::vector<std::string> marks_;
    std::vector<QCoro::Task<void>> running_;
};

}  // namespace qv::sim
