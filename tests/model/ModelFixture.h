#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tests/fakes/RecordingCardOutput.h"
#include "tests/fakes/ScriptedSessionWatch.h"

namespace qv::test {

// The model on virtual time: a ManualExecutor and a ManualScheduler on one clock, settings in
// memory, a recording card manager, a scripted session watch (Pro Tools not running until the
// test says so), the MIDI listener on a simulated port with its callbacks kept for the test, and
// every line sent to the plug-ins.
class ModelFixture : public ::testing::Test {
protected:
    VirtualClock clock;
    ManualExecutor main{clock};
    ManualScheduler scheduler{clock};
    ScriptedSessionWatch sessionWatch{clock};
    InMemoryUserDefaults defaults;
    // The settings the next build() reads: `defaults` unless a test points it at another store.
    UserDefaults* store = &defaults;
    RecordingCardOutput* card = nullptr;  // owned by the model
    // Set before build(): the model's card manager is made by it instead of the recording one
    // (`card` then stays null).
    std::function<std::unique_ptr<CardOutputPort>()> cardMaker;
    MMCListener::Callbacks midi;
    // The listener's port: bytes sent here reach the model the way the DAW's do.
    SimulatedMidiInput* midiInput = nullptr;  // owned by the listener
    std::vector<std::string> sentLines;
    std::unique_ptr<WaveformViewModel> model;
    // Set before build(): the model runs its own session watch over these instead of the
    // scripted one.
    ax::Accessibility* accessibility = nullptr;
    std::function<void(std::function<void(ProToolsSighting)>)> sessionQuery;

    // Builds the model (the settings are read now) and runs what it posted.
    WaveformViewModel& build() {
        WaveformViewModel::Services services{main, *store, {}, {}};
        services.sessionWatch = accessibility ? nullptr : &sessionWatch;
        services.accessibility = accessibility;
        services.sessionQuery = sessionQuery;
        services.scheduler = &scheduler;
        services.makeCardOutput = [this]() -> std::unique_ptr<CardOutputPort> {
            if (cardMaker) return cardMaker();
            auto fake = std::make_unique<RecordingCardOutput>();
            card = fake.get();
            return fake;
        };
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            midi = callbacks;
            auto input = std::make_unique<SimulatedMidiInput>();
            midiInput = input.get();
            return std::make_unique<MMCListener>(std::move(callbacks), std::move(input), clock);
        };
        model = std::make_unique<WaveformViewModel>(std::move(services));
        clock.runDue();
        return *model;
    }

    void captureLines() {
        model->sendToPlugin = [this](const std::string& line) { sentLines.push_back(line); };
    }
};

}  // namespace qv::test
