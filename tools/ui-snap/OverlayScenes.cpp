// Scenes of the learning overlay's in-progress body: while the plug-in scans, at reel 2 of 4 half
// way through, and for a batch of one, each with a fact of the shipped table faded in.

#include <memory>
#include <random>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/FilmFactTable.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"
#include "engine/Uuid.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

using State = ui::LearningOverlayPresenter::LearnState;
using Batch = WaveformViewModel::BatchLearn;

Scene overlayScene(const char* name, State state, uint64_t seed) {
    return Scene{
        QString::fromLatin1(name),
        QSize(780, 420),
        [state, seed](ui::ViewHarness& harness, QSize size, KeepAlive& keep) {
            auto rotator = std::make_shared<ui::FilmFactRotator>(
                ui::FilmFactTable::load(ui::FilmFactTable::bundledPath()), std::mt19937_64(seed));
            auto presenter =
                std::make_shared<ui::LearningOverlayPresenter>(harness.mainExecutor(), *rotator);
            keep.push_back(rotator);
            keep.push_back(presenter);
            presenter->setLearnState(state);
            if (!harness.show(
                    ui::UiEngine::viewUrl(QStringLiteral("LearningOverlayView")), size,
                    {{"presenter", QVariant::fromValue(static_cast<QObject*>(presenter.get()))}}))
                return false;
            // The first fact comes in after 0.35 s and fades in over 0.45 s.
            harness.clock().advance(350'000'000);
            harness.wait(700);
            return presenter->hasFact();
        },
    };
}

const SceneRegistrar scanning{overlayScene("overlay-scanning", State{}, 1)};
const SceneRegistrar batch{overlayScene(
    "overlay-batch-2-of-4", State{{}, Batch{Uuid::random(), 2, 4}, 0.5, "R2 main titles v3"}, 2)};
const SceneRegistrar batchOfOne{overlayScene(
    "overlay-batch-of-one", State{{}, Batch{Uuid::random(), 1, 1}, 0.7, "Feature reel"}, 3)};

}  // namespace
}  // namespace qv::snap
