// Scenes of the reel track: loaded reels, an offline reel and a squeezed gap with the playhead
// inside a reel; and the same strip while a file drag hovers over it.

#include <QQuickItem>

#include <memory>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/reeltrack/ReelTrackController.h"
#include "engine/base/VirtualClock.h"
#include "tools/ui-snap/SceneModel.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// A model on virtual time with sample reels, and the track's controller over it.
struct TrackScene {
    // Declaration order matters here: main is built on clock, and destruction runs in reverse, so
    // track goes first, then the model, and only then the visibility, defaults, executor and clock
    // that they were built with.
    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    AlwaysShown visibility;
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<ui::ReelTrackController> track;

    // Builds the whole strip in memory, in dependency order: the model, its offline reel, its
    // loaded reels, then the controller over the filled model.
    TrackScene() {
        WaveformViewModel::Services services{main, defaults, {}, {}};
        model = makeSceneModel(std::move(services), clock);
        // The offline reel starts at 1380 s, exactly where R2 ends (1320 + 60), and runs to 1380 +
        // 1260 = 2640 s. R4 starts at 4200 s, which leaves the 1560 s gap that the track shows
        // squeezed.
        WaveformViewModel::UnresolvedReel offline;
        offline.path = "/Volumes/Picture/R3 v12 final.mov";
        offline.startSeconds = 1380;
        offline.durationSeconds = 1260;
        model->setUnresolvedReels({offline});
        std::vector<Reel> reels;
        // Each sample is a name with its start and duration in seconds. R2 lasts only 60 s beside
        // neighbours of 1320 s and 1260 s, so the picture also covers a very short reel, and R4's
        // long name tests the label.
        const std::pair<const char*, std::pair<double, double>> samples[] = {
            {"R1 Opening titles", {0, 1320}},
            {"R2 Harbour", {1320, 60}},
            {"R4 Night exteriors and the long walk home", {4200, 1500}},
        };
        for (const auto& [name, span] : samples) {
            Reel reel;
            reel.id = Uuid::random();
            reel.name = name;
            reel.startSeconds = span.first;
            reel.videoInfo.durationSeconds = span.second;
            reels.push_back(reel);
        }
        model->setReels(reels);
        track = std::make_unique<ui::ReelTrackController>(*model, main, visibility);
        track->setQuanta(24);
    }
};

bool showTrack(ui::ViewHarness& harness, QSize size, KeepAlive& keep, bool dropTargeted) {
    auto scene = std::make_shared<TrackScene>();
    // The scene is kept before anything is shown because the QML receives only a raw controller
    // pointer. The caller's list must outlive the window.
    keep.push_back(scene);
    if (!harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                id: scene
                required property ReelTrackController controller
                color: ProTheme.bg
                ReelTrackView {
                    x: 12; y: 12
                    width: scene.width - 24
                    controller: scene.controller
                }
            })",
                            size,
                            {{QStringLiteral("controller"),
                              QVariant::fromValue(static_cast<QObject*>(scene->track.get()))}})) {
        return false;
    }
    // The playhead inside R2.
    scene->track->scrubChanged(scene->track->layout().x(1350));
    // 1350 s lies 30 s into R2, which spans 1320 to 1380 s. Ending the scrub at the same position
    // leaves no drag in progress in the picture.
    scene->track->scrubEnded(scene->track->layout().x(1350));
    // This flag is the only difference between the two scenes.
    scene->track->setDropTargeted(dropTargeted);
    harness.wait(50);
    return true;
}

const SceneRegistrar track{{
    QStringLiteral("reel-track"),
    QSize(760, 70),
    [](ui::ViewHarness& harness, QSize size, KeepAlive& keep) {
        return showTrack(harness, size, keep, false);
    },
}};

const SceneRegistrar trackDrop{{
    QStringLiteral("reel-track-drop"),
    QSize(760, 70),
    [](ui::ViewHarness& harness, QSize size, KeepAlive& keep) {
        return showTrack(harness, size, keep, true);
    },
}};

}  // namespace
}  // namespace qv::snap
