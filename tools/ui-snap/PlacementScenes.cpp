// Scenes of the waveform placement overlay: the outlines and handles of both bands and the
// timecode box over a composed preview frame (the model's gap frame, which draws the bands and
// the box from the same properties), and over the letterboxed picture of a scope session.

#include <QQuickItem>

#include <algorithm>

#include "app/link/MMCListener.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/placement/PlacementController.h"
#include "app/ui/preview/PreviewGlView.h"
#include "engine/base/HostClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

bool showOverlay(ui::ViewHarness& harness, QSize size, std::optional<VideoInfo> session) {
    // Settings in memory for every scene of the run; the model and controller go with the
    // window (children of its root), before the harness's executor.
    static InMemoryUserDefaults defaults;
    WaveformViewModel::Services services{harness.mainExecutor(), defaults, {}, {}};
    services.makeMidiListener = [](MMCListener::Callbacks callbacks) {
        return std::make_unique<MMCListener>(std::move(callbacks),
                                             std::make_unique<SimulatedMidiInput>(),
                                             HostClock::system());
    };
    auto* model = new WaveformViewModel(std::move(services));
    model->setSessionFormat(session);
    model->setWaveformVisible(true);
    model->setWaveformVerticalPosition(0.45);
    model->setWaveformHeight(0.1);
    model->setWaveform2Visible(true);
    model->setWaveform2VerticalPosition(0.62);
    model->setWaveform2Height(0.08);
    model->setTcEnabled(true);
    model->setTcCenterX(0.5);
    model->setTcCenterY(0.16);
    model->setTcHeight(0.1);
    auto* controller = new ui::PlacementController(*model);
    if (!harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                id: root
                required property PlacementController controller
                color: "black"
                PreviewGlView { objectName: "preview"; label: "console"; anchors.fill: parent }
                WaveformPlacementOverlay { anchors.fill: parent; controller: root.controller }
            })",
                            size, {{QStringLiteral("controller"), QVariant::fromValue(controller)}})) {
        delete controller;
        delete model;
        return false;
    }
    controller->setParent(harness.root());
    model->setParent(harness.root());
    auto* preview = qobject_cast<ui::PreviewGlView*>(harness.find(QStringLiteral("preview")));
    if (!preview) return false;
    // One frame made now, so the render queue never reaches the model: the gap frame for a
    // 16:9 session, a plain grey picture of the session's shape otherwise.
    PixelBuffer frame;
    if (!session) {
        frame = model->fallbackGapFrame(HostClock::system().nowNs());
    } else {
        frame = PixelBuffer::create(int(session->width / 4), int(session->height / 4));
        for (int y = 0; y < frame.height(); ++y) std::fill_n(frame.row(y), frame.width() * 4, 60);
    }
    preview->setFrameSource(PreviewFrameSource{[frame](uint64_t) { return frame; }, {}, {}});
    return harness.waitFor([&] { return !preview->frameRect().isEmpty(); }, 15000);
}

VideoInfo scope() {
    VideoInfo info;
    info.width = 4096;
    info.height = 1716;
    return info;
}

const SceneRegistrar placement{{
    QStringLiteral("placement-overlay"),
    QSize(800, 450),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        return showOverlay(harness, size, std::nullopt);
    },
}};

// A scope session: the outlines keep to the letterboxed picture.
const SceneRegistrar placementScope{{
    QStringLiteral("placement-overlay-scope"),
    QSize(800, 450),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        return showOverlay(harness, size, scope());
    },
}};

}  // namespace
}  // namespace qv::snap
