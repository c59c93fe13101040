/*
 * Wires the learning overlay's controller to the Qt screens, the check for the application in
 * front and a factory for the real panel, then passes the shell's subscribe call on to it. The
 * controller's platform holds raw pointers to two members declared before it, so on destruction
 * the controller goes first and those pointers stay valid throughout its life.
 */
#include "app/shell/LearningOverlayHost.h"

#include "app/ui/overlay/OverlayPanel.h"

namespace qv {

LearningOverlayHost::LearningOverlayHost(WaveformViewModel& model, MainExecutor& main,
                                         std::function<ui::UiEngine*()> engine,
                                         std::function<void(const std::string& label)> relaunch,
                                         std::function<pid_t()> hostProcess)
    : frontmost_(std::move(hostProcess)) {
    ui::LearningOverlayController::Platform platform;
    platform.screens = &screens_;
    platform.frontmost = &frontmost_;
    platform.makeWindow = [&model, &main, engine = std::move(engine),
                           relaunch = std::move(relaunch)](ui::OverlayWindow::Events events,
                                                           ui::OverlaySummaryState& state) {
        ui::OverlayPanel::Parts parts;
        parts.model = &model;
        parts.main = &main;
        // Asked for at each panel creation, not in the constructor, so the engine may come into
        // being after this host.
        parts.engine = engine();
        parts.relaunch = relaunch;
        return std::unique_ptr<ui::OverlayWindow>(
            std::make_unique<ui::OverlayPanel>(parts, std::move(events), state));
    };
    controller_ = std::make_unique<ui::LearningOverlayController>(model, main, std::move(platform));
}

LearningOverlayHost::~LearningOverlayHost() = default;

void LearningOverlayHost::subscribe(WaveformViewModel& model) { controller_->subscribe(model); }

}  // namespace qv
