// Scenes of the pop-out video view without a reel: the gap frames (waveform over black) under
// the two round buttons, with both window flags off and on.

#include <QQuickItem>

#include "app/link/MMCListener.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/popout/PopoutVideoController.h"
#include "engine/base/HostClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

bool showPopout(ui::ViewHarness& harness, QSize size, bool flags) {
    // Settings in memory for every scene of the run. The model and controller become children
    // of the view's root after its items, so the preview (whose render queue reads the model)
    // goes first when the window goes.
    static InMemoryUserDefaults defaults;
    WaveformViewModel::Services services{harness.mainExecutor(), defaults, {}, {}};
    services.makeMidiListener = [](MMCListener::Callbacks callbacks) {
        return std::make_unique<MMCListener>(std::move(callbacks),
                                             std::make_unique<SimulatedMidiInput>(),
                                             HostClock::system());
    };
    auto* model = new WaveformViewModel(std::move(services));
    VideoInfo session;
    session.width = 1920;
    session.height = 1080;
    model->setSessionFormat(session);
    model->setIsVideoPinnedOnTop(flags);
    model->setIsVideoFullscreen(flags);
    auto* controller = new ui::PopoutVideoController(*model);
    if (!harness.show(ui::UiEngine::viewUrl(QStringLiteral("PopoutVideoView")), size,
                      {{QStringLiteral("controller"), QVariant::fromValue(controller)}})) {
        delete controller;
        delete model;
        return false;
    }
    controller->setParent(harness.root());
    model->setParent(harness.root());
    auto* preview = qobject_cast<ui::PreviewGlView*>(harness.find(QStringLiteral("popoutPreview")));
    if (!preview) return false;
    // The first gap frame builds its compositor, slow on a loaded machine: the picture is taken
    // with whatever has arrived by then.
    harness.waitFor([&] { return !preview->frameRect().isEmpty(); }, 30000);
    return true;
}

const SceneRegistrar popoutOff{{
    QStringLiteral("popout-video-view"),
    QSize(640, 360),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        return showPopout(harness, size, false);
    },
}};

const SceneRegistrar popoutOn{{
    QStringLiteral("popout-video-view-pinned-fullscreen"),
    QSize(640, 360),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        return showPopout(harness, size, true);
    },
}};

}  // namespace
}  // namespace qv::snap
