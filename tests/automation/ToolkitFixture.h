#pragma once

// A set-up toolkit over a simulated desktop on virtual time, a simulated Pro Tools that tests
// describe element by element, and a way to run the toolkit's coroutines to their end.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/automation/SetupToolkit.h"
#include "app/automation/SimulatedPressRunner.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/accessibility/SimulatedDesktop.h"

namespace qv::automation::test {

inline constexpr pid_t kProToolsPid = 4242;

// Awaits `task` and keeps its result in `out`.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    out->emplace(co_await task);
}
inline QCoro::Task<void> collect(QCoro::Task<void> task, std::shared_ptr<bool> finished) {
    co_await task;
    *finished = true;
}

// Virtual time for running the toolkit's coroutines to their end.
struct VirtualTime {
    // Runs the virtual clock until the task has ended (at most `limitNs` ahead); answers its
    // result.
    template <typename T>
    std::optional<T> run(QCoro::Task<T> task, int64_t limitNs = 60 * kNsPerSecond) {
        auto result = std::make_shared<std::optional<T>>();
        QCoro::Task<void> waiting = collect(std::move(task), result);
        advanceUntil([&] { return result->has_value(); }, limitNs);
        return *result;
    }
    bool run(QCoro::Task<void> task, int64_t limitNs = 60 * kNsPerSecond) {
        auto finished = std::make_shared<bool>(false);
        QCoro::Task<void> waiting = collect(std::move(task), finished);
        advanceUntil([&] { return *finished; }, limitNs);
        return *finished;
    }
    // Moves virtual time event by event until `done` holds or `limitNs` has passed.
    template <typename Done>
    void advanceUntil(Done done, int64_t limitNs) {
        const int64_t end = clock.nowNs() + limitNs;
        clock.runDue();
        while (!done()) {
            const int64_t next = clock.nextDueNs();
            if (next < 0 || next > end) break;
            clock.advanceTo(next);
        }
    }
    int64_t elapsedNs() const { return clock.nowNs() - startNs; }

    VirtualClock clock;
    const int64_t startNs = clock.nowNs();
    ManualExecutor main{clock};
};

// A simulated desktop with Pro Tools running in front, on its own virtual clock, and a toolkit
// over it whose run stops with `stop`.
struct SimulatedSetup : VirtualTime {
    using Attributes = std::vector<std::pair<std::string, ax::Value>>;

    SimulatedSetup() {
        app =
            desktop.accessibility.launch(std::string(ax::kProToolsBundleIdentifier), kProToolsPid);
        desktop.accessibility.activate(kProToolsPid);
    }

    // A new element of Pro Tools with these attributes, appended to `parent`'s children.
    ax::Element add(const ax::Element& parent, const Attributes& attributes = {}) {
        const ax::Element element = desktop.accessibility.addElement(kProToolsPid);
        for (const auto& [name, value] : attributes)
            desktop.accessibility.setAttribute(element, name, value);
        std::vector<ax::Element>& siblings = children_[parent.id];
        siblings.push_back(element);
        desktop.accessibility.setAttribute(parent, std::string(ax::kChildrenAttribute), siblings);
        return element;
    }
    // A new window of Pro Tools, after the others.
    ax::Element addWindow(const Attributes& attributes = {}) {
        const ax::Element window = desktop.accessibility.addElement(kProToolsPid);
        for (const auto& [name, value] : attributes)
            desktop.accessibility.setAttribute(window, name, value);
        windows_.push_back(window);
        desktop.accessibility.setAttribute(app, std::string(ax::kWindowsAttribute), windows_);
        return window;
    }
    static Attributes titled(std::string title, std::string role = "") {
        Attributes attributes{{std::string(ax::kTitleAttribute), std::move(title)}};
        if (!role.empty()) attributes.emplace_back(std::string(ax::kRoleAttribute), role);
        return attributes;
    }

    // The status of a set-up operation run to its end; an operation that never ends fails the
    // test (and is not taken for a success).
    SetupStatus status(QCoro::Task<SetupStatus> task, int64_t limitNs = 60 * kNsPerSecond) {
        std::optional<SetupStatus> result = run(std::move(task), limitNs);
        if (result) return *result;
        ADD_FAILURE() << "the operation did not end";
        return ConfigError(ConfigError::ElementNotFound{"unfinished", "unfinished"});
    }
    ax::SimulatedDesktop desktop{clock};
    SimulatedPressRunner presses{desktop.accessibility, main};
    std::stop_source stop;
    SetupToolkit toolkit{
        SetupServices{desktop.accessibility, desktop.input, desktop.windows, main, presses, {}},
        stop.get_token()};
    ax::Element app;

private:
    std::map<uint64_t, std::vector<ax::Element>> children_;
    std::vector<ax::Element> windows_;
};

class ToolkitFixture : public ::testing::Test, public SimulatedSetup {};

}  // namespace qv::automation::test

namespace qv::ax {
// Readable failures for recorded events.
inline void PrintTo(const SimulatedSyntheticInput::PostedEvent& posted, std::ostream* out) {
    const InputEvent& e = posted.event;
    static const char* const kTypes[] = {"moved", "down", "up", "keyDown", "keyUp"};
    *out << kTypes[static_cast<int>(e.type)] << "@" << posted.timeNs;
    if (e.isMouse())
        *out << " (" << e.location.x << ", " << e.location.y << ")";
    else
        *out << " key " << e.keyCode << " units " << e.text.size();
    *out << (e.source == EventSource::hidSystemState ? " hid" : " no source") << " to "
         << (posted.receiver ? std::to_string(*posted.receiver) : std::string("nobody"));
}
}  // namespace qv::ax
