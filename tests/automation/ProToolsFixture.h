/*
 * Drives set-up operations against a simulated Pro Tools on virtual time and turns what they
 * posted and logged into values a test can compare. A test hands a task to start() and watches its
 * result, or to outcome() to run it to its end. The readers then look through the events recorded
 * by the desktop's input, while log lines land in marks. keyDownAt() and the marks both count from
 * startNs, so their times can be compared directly.
 */
#pragma once

// A set-up toolkit driving the simulated Pro Tools on virtual time, with the marks it writes
// kept with their time.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "tests/automation/ToolkitFixture.h"
#include "tools/protools-sim/SimulatedProTools.h"

namespace qv::automation::test {

struct Mark {
    int64_t atNs = 0;
    std::string text;
    bool operator==(const Mark&) const = default;
};

class ProToolsFixture : public ::testing::Test, public VirtualTime {
protected:
    using Posted = ax::SimulatedSyntheticInput::PostedEvent;
    using Type = ax::InputEvent::Type;

    // Starts `task` and answers where its result will be.
    template <typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
        // Shared by the caller and the collecting task, and empty at first, so a test can tell a
        // pending operation from a finished one.
        auto result = std::make_shared<std::optional<T>>();
        running_.push_back(collect(std::move(task), result));
        clock.runDue();
        return result;
    }
    // Runs an operation to its end; one that never ends fails the test.
    SetupOutcome outcome(QCoro::Task<SetupOutcome> task) {
        std::optional<SetupOutcome> result = run(std::move(task));
        if (result) return *result;
        ADD_FAILURE() << "the operation did not end";
        // ADD_FAILURE records the failure and carries on, so a value is still needed here; a test
        // that expects cancelled() fails all the same.
        return SetupOutcome::cancelled();
    }
    std::vector<Posted> keyEvents() const {
        std::vector<Posted> keys;
        for (const Posted& posted : desktop.input.events()) {
            if (!posted.event.isMouse()) keys.push_back(posted);
        }
        return keys;
    }
    std::vector<Posted> events(Type type) const {
        std::vector<Posted> found;
        for (const Posted& posted : desktop.input.events()) {
            if (posted.event.type == type) found.push_back(posted);
        }
        return found;
    }
    // What the key-down events typed, keys named in angle brackets:
    // "Predefined<Right>Q<Return>".
    std::string typed() const {
        std::string text;
        for (const Posted& posted : events(Type::keyDown)) {
            const ax::InputEvent& key = posted.event;
            // Text wins over the key code; a key without text and without a name here shows its
            // number, so code 48 gives "<48>".
            if (!key.text.empty()) {
                for (char16_t unit : key.text) text += static_cast<char>(unit);
            } else if (key.keyCode == ax::kKeyCodeRightArrow) {
                text += "<Right>";
            } else if (key.keyCode == ax::kKeyCodeReturn) {
                text += "<Return>";
            } else if (key.keyCode == ax::kKeyCodeEscape) {
                text += "<Esc>";
            } else {
                text += "<" + std::to_string(key.keyCode) + ">";
            }
        }
        return text;
    }
    // When the first key-down with that key code was posted, from the test's start.
    std::optional<int64_t> keyDownAt(uint16_t keyCode) const {
        for (const Posted& posted : events(Type::keyDown)) {
            // An event that carries text is passed over even when its key code matches, so a typed
            // character is not taken for the bare key.
            if (posted.event.text.empty() && posted.event.keyCode == keyCode)
                return posted.timeNs - startNs;
        }
        return std::nullopt;
    }

    // Members are built in this order and each takes references to earlier ones, so the toolkit
    // has to stay below the services, the stop source and the marks it uses.
    ax::SimulatedDesktop desktop{clock};
    sim::SimulatedProTools proTools{desktop, main};
    SimulatedPressRunner presses{desktop.accessibility, main};
    std::stop_source stop;
    std::vector<Mark> marks;
    SetupToolkit toolkit{SetupServices{desktop.accessibility, desktop.input, desktop.windows, main,
                                       presses,
                                       SetupLogs{[this](std::string_view line) {
                                                     marks.push_back(Mark{clock.nowNs() - startNs,
                                                                          std::string(line)});
                                                 },
                                                 {}}},
                         stop.get_token()};

private:
    // Declared last and so destroyed first, while the toolkit and desktop that the tasks may refer
    // to still exist.
    std::vector<QCoro::Task<void>> running_;
};

}  // namespace qv::automation::test
