// Scenes of the preview view: a 16:9 picture letterboxed in the console's dark blue-grey and a
// portrait picture pillarboxed in the pop-out's black.

#include <QQuickItem>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/preview/PreviewGlView.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// Eight vertical colour bars, so orientation and aspect show at a glance.
PixelBuffer colourBars(int width, int height) {
    static const uint8_t bars[8][3] = {{235, 235, 235}, {16, 235, 235}, {235, 235, 16},
                                       {16, 235, 16},   {235, 16, 235}, {16, 16, 235},
                                       {235, 16, 16},   {16, 16, 16}};  // BGR
    PixelBuffer frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.row(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* bar = bars[x * 8 / width];
            const bool band = y < height / 8;  // a dark band marks the top
            row[4 * x + 0] = band ? bar[0] / 3 : bar[0];
            row[4 * x + 1] = band ? bar[1] / 3 : bar[1];
            row[4 * x + 2] = band ? bar[2] / 3 : bar[2];
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

const SceneRegistrar previews{{
    QStringLiteral("preview-views"),
    QSize(660, 300),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        if (!harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                color: ProTheme.bg
                Row {
                    x: 20; y: 20; spacing: 20
                    PreviewGlView { objectName: "console"; label: "console"; width: 400; height: 260 }
                    PreviewGlView { objectName: "popout"; label: "popout"; width: 200; height: 260 }
                }
            })",
                                size)) {
            return false;
        }
        const std::pair<const char*, PixelBuffer> frames[] = {{"console", colourBars(1920, 1080)},
                                                              {"popout", colourBars(1080, 1920)}};
        for (const auto& [name, frame] : frames) {
            auto* view = qobject_cast<ui::PreviewGlView*>(harness.find(QString::fromLatin1(name)));
            if (!view) return false;
            view->setFrameSource(PreviewFrameSource{[frame](uint64_t) { return frame; }, {}, {}});
        }
        // A few paced draws.
        harness.wait(300);
        return true;
    },
}};

}  // namespace
}  // namespace qv::snap
