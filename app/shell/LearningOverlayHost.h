#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/LearningOverlaySubscriptions.h"
#include "app/ui/overlay/LearningOverlayController.h"
#include "app/ui/overlay/QtOverlayPlatform.h"

namespace qv {

class MainExecutor;
namespace ui {
class UiEngine;
}

// The application's one learning overlay: its controller over the real panel, screens and
// application in front, made at launch before the windows and kept for the application's life.
// The shell's model subscriptions reach the controller through it. `hostProcess` answers the
// process id of the DAW that hosts the plug-in (0 when none is known): with the DAW in front the
// panel keeps floating.
// Thread: main. The model, the executor and whatever `engine` and `relaunch` reach outlive it;
// the views' engine must exist by the time the overlay first shows (the panel is made then).
class LearningOverlayHost final : public LearningOverlaySubscriptions {
public:
    LearningOverlayHost(WaveformViewModel& model, MainExecutor& main,
                        std::function<ui::UiEngine*()> engine,
                        std::function<void(const std::string& label)> relaunch,
                        std::function<pid_t()> hostProcess);
    ~LearningOverlayHost() override;

    void subscribe(WaveformViewModel& model) override;

private:
    ui::QtOverlayScreens screens_;
    ui::QtFrontmostApplication frontmost_;
    std::unique_ptr<ui::LearningOverlayController> controller_;
};

}  // namespace qv
