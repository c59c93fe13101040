#pragma once

#include <QImage>

#include <memory>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::test {

// The model on virtual time (ModelFixture) and the console's controller over it, without a
// logo and with the system's display options simulated, and the controller's shared state.
class ConsoleFixture : public ModelFixture {
protected:
    AlwaysShownConsole visibility;
    ui::AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    ui::BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<ui::ProConsoleController> controller;
    ui::ConsoleSharedState* shared = nullptr;  // the controller's

    // Builds the model, then the controller.
    void buildConsole() {
        build();
        controller = std::make_unique<ui::ProConsoleController>(*model, visibility, a11y, noLogo);
        shared = controller->state();
    }
};

}  // namespace qv::test
