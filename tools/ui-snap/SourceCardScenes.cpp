// The console's source cards at the control column's width: the empty state, one reel, three
// reels with the second unfolded, and offline reels under the empty card.

#include <memory>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/console/SourceCardController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/reels/ReelFlowsPort.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tools/ui-snap/SceneModel.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// The cards' buttons lead nowhere in a picture.
class NoFlows final : public ui::ReelFlowsPort {
public:
    void confirmBatchImport() override {}
    void cancelBatchImport() override {}
    void restoreReelsFromSession(const std::vector<SavedReelEntry>&) override {}
    void loadVideo() override {}
    void removeReelFlow(const Uuid&) override {}
    void repositionReelFlow(const Uuid&) override {}
    void relinkOfflineReels() override {}
};

// Chooses the sample data in SourceCardScene. `empty` matches none of the branches there and
// leaves the model as it was made.
enum class Cards { empty, oneReel, threeReels, offline };

// Everything one picture of the cards needs, on virtual time. Members are destroyed in reverse
// order, so the card controller goes before the console controller, whose state it was given, and
// both go before the model.
struct SourceCardScene {
    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    AlwaysShown visibility;
    ui::AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    // Returns a null image, so the scene depends on no logo file.
    ui::BrandLogo noLogo{[] { return QImage(); }};
    NoFlows flows;
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<ui::ProConsoleController> controller;
    std::unique_ptr<ui::SourceCardController> source;

    explicit SourceCardScene(Cards cards) {
        // The order is fixed by what each step takes: the console controller needs the model, and
        // the card controller needs the model and the console's state.
        model = makeSceneModel(WaveformViewModel::Services{main, defaults, {}, {}}, clock);
        controller = std::make_unique<ui::ProConsoleController>(*model, visibility, a11y, noLogo);
        source = std::make_unique<ui::SourceCardController>(*model, *controller->state(), flows);
        // `intra` sets both the codec name and the matching flag, so the two can't disagree. Each
        // movie is 1920 by 1080 at 25 fps and lasts 1200.4 s.
        const auto movie = [](bool intra) {
            return VideoInfo(intra ? "ProRes 422 HQ" : "H.264", "avc1", 1920, 1080, 25, 1200.4,
                             intra, std::nullopt, false);
        };
        std::vector<Reel> reels;
        if (cards == Cards::oneReel)
            reels = {{Uuid::random(), "/m/R1.mov", "R1 v12.mov", 0, movie(true)}};
        if (cards == Cards::threeReels) {
            // Starts 1300 s apart with movies of 1200.4 s leave gaps of 99.6 s: R1 ends at 1200.4
            // and R2 at 2500.4, before R3 starts at 2600. The middle reel is the intra-frame one,
            // so the unfolded card differs from its neighbours.
            reels = {{Uuid::random(), "/m/R1.mov", "R1 v12.mov", 0, movie(false)},
                     {Uuid::random(), "/m/R2.mov", "R2 v9.mov", 1300, movie(true)},
                     {Uuid::random(), "/m/R3.mov", "R3 v4.mov", 2600, movie(false)}};
            // Ids are random on each run, so the one to unfold is read back from the list.
            controller->state()->setExpandedReelIds({reels[1].id});
        }
        // The last reel stands for the loaded video. The check also guards back(), which must not
        // be called on an empty list, as it would be for `empty` and `offline`.
        if (!reels.empty()) {
            model->setReels(reels);
            model->setLoadedVideoName(reels.back().name);
            model->setLoadedVideoInfo(reels.back().videoInfo);
            model->setMediaStartTC(std::string("01:00:00:00"));
        }
        if (cards == Cards::offline) {
            using Reason = WaveformViewModel::UnresolvedReel::Reason;
            // One reel for each of three reasons; only the unreadable one carries a detail text.
            // No loaded reels are set in this case, so these rows appear under the empty card. The
            // long first path tests how the name fits.
            model->setUnresolvedReels(
                {{"/Volumes/Old/R1 picture lock, conformed for the final mix.mov",
                  0,
                  1200,
                  Reason::missing,
                  {}},
                 {"/Volumes/Old/R2.mov", 1300, 1200, Reason::unreadable,
                  "Its frame rate reads as 0.002 frames per second, which no timecode counts."},
                 {"/Volumes/Old/R3.mov", 2600, 1200, Reason::formatMismatch, {}}});
        }
    }
};

// Registers one scene and returns its registrar. Only the enum value is captured, so the models
// and controllers aren't built until the scene is shown.
SceneRegistrar cardsScene(const char* name, QSize size, Cards cards) {
    return SceneRegistrar{{
        QString::fromUtf8(name),
        size,
        [cards](ui::ViewHarness& harness, QSize shown, KeepAlive& keep) {
            auto scene = std::make_shared<SourceCardScene>(cards);
            // Kept before showing, because the view gets a raw pointer to the controller inside
            // the scene.
            keep.push_back(scene);
            // The cards are 272 wide with 14 on either side, which fills the 300 of the windows
            // registered below. A change to one of these numbers needs the others to follow.
            return harness.showSource(
                "import QtQuick\nimport Quorvelle.Ui\n"
                "HintLayer { id: root; required property SourceCardController source\n"
                "  Rectangle { anchors.fill: parent; color: ProTheme.bg }\n"
                "  SourceCards { x: 14; y: 14; width: 272; controller: root.source } }",
                shown, {{QStringLiteral("source"), QVariant::fromValue(scene->source.get())}});
        },
    }};
}

// The width is the same for all four scenes; the height is chosen for each, since the number of
// cards and the unfolded one change how much room they take.
const SceneRegistrar empty = cardsScene("source-cards-empty", {300, 140}, Cards::empty);
const SceneRegistrar oneReel = cardsScene("source-cards-one-reel", {300, 260}, Cards::oneReel);
const SceneRegistrar threeReels =
    cardsScene("source-cards-three-reels", {300, 480}, Cards::threeReels);
const SceneRegistrar offline = cardsScene("source-cards-offline", {300, 380}, Cards::offline);

}  // namespace
}  // namespace qv::snap
