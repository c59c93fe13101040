// Scenes of the kit's shared controls.

#include "app/ui/harness/ViewHarness.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

const SceneRegistrar cards{{
    QStringLiteral("kit-cards"),
    QSize(360, 200),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        return harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                color: ProTheme.bg
                Column {
                    x: 20; y: 20; width: 320; spacing: 16
                    ProCard {
                        ProSectionTitle { text: "STARTUP" }
                        ProText { text: "Open the console when the application starts" }
                    }
                    ProCard {}
                }
            })",
                                  size);
    },
}};

}  // namespace
}  // namespace qv::snap
