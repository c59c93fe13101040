#pragma once

// What the console's scenes share: a model on the scene's virtual clock with a simulated MIDI
// input (no port, no plug-in link), and a console that counts as always on screen.
// Thread: main.

#include <memory>
#include <utility>

#include "app/link/MMCListener.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/ConsoleVisibility.h"
#include "app/ui/kit/UrlOpener.h"
#include "engine/base/VirtualClock.h"
#include "platform/midi/SimulatedMidiInput.h"

namespace qv::snap {

// The model made from `services` (their MIDI listener replaced), with its launch work run.
inline std::unique_ptr<WaveformViewModel> makeSceneModel(WaveformViewModel::Services services,
                                                         VirtualClock& clock) {
    services.makeMidiListener = [&clock](MMCListener::Callbacks callbacks) {
        return std::make_unique<MMCListener>(std::move(callbacks),
                                             std::make_unique<SimulatedMidiInput>(), clock);
    };
    auto model = std::make_unique<WaveformViewModel>(std::move(services));
    clock.runDue();
    return model;
}

class AlwaysShown final : public ui::ConsoleVisibility {
public:
    bool consoleHidden() const override { return false; }
};

// Opens nothing: a scene is only looked at.
class NoOpener final : public ui::UrlOpener {
protected:
    bool openAccepted(const QUrl&) override { return false; }
};

}  // namespace qv::snap
