// Scenes of the modal sheets, each presented with sample data over a plain window.

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "app/ui/AccessibilityExplanationPresenter.h"
#include "app/ui/AutoConfigResultPresenter.h"
#include "app/ui/MIDIConfigWarningPresenter.h"
#include "app/ui/ReelExclusionsPresenter.h"
#include "app/ui/SheetPresentation.h"
#include "app/ui/SimpleAlertPresenter.h"
#include "app/ui/UpdateAvailablePresenter.h"
#include "app/ui/UrlOpener.h"
#include "app/ui/harness/ViewHarness.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// Opens nothing: a scene is only looked at.
class NoOpener : public ui::UrlOpener {
protected:
    bool openAccepted(const QUrl&) override { return false; }
};

// Shows `presenter`'s sheet over a window. The window owns the presentation, so the sheet's
// presenter outlives the window's items.
bool showSheet(ui::ViewHarness& harness, QSize size, std::unique_ptr<ui::SheetPresenter> presenter) {
    auto presentation = std::make_unique<ui::SheetPresentation>();
    if (!harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                id: window
                required property SheetPresentation presentation
                color: ProTheme.chrome
                SheetHost { presentation: window.presentation }
            })",
                            size,
                            {{QStringLiteral("presentation"),
                              QVariant::fromValue(presentation.get())}}))
        return false;
    ui::SheetPresentation* shown = presentation.release();
    shown->setParent(harness.window());
    shown->present(std::move(presenter));
    return harness.waitFor([&] {
        QQuickItem* loader = harness.find(QStringLiteral("sheetLoader"));
        QQuickItem* sheet = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        return sheet && sheet->height() > 0;
    });
}

std::vector<ui::ReelExclusion> sampleExclusions(int count) {
    const QString details[] = {
        QStringLiteral("Not a movie file this application opens."),
        QStringLiteral("Its frame rate (29.97 fps) differs from the session's (25 fps)."),
        QStringLiteral("The file has no video track."),
    };
    std::vector<ui::ReelExclusion> items;
    for (int i = 0; i < count; ++i)
        items.push_back({Uuid::random(), QStringLiteral("R%1_PICTURE_LOCK_v0%2.mov").arg(i + 1).arg(i % 9),
                         details[i % 3]});
    return items;
}

struct SheetScene {
    const char* name;
    int height;
    std::function<std::unique_ptr<ui::SheetPresenter>(KeepAlive& keep)> make;
};

const SheetScene kScenes[] = {
    {"sheet-accessibility-explanation", 320,
     [](KeepAlive&) {
         return std::make_unique<ui::AccessibilityExplanationPresenter>(
             QStringLiteral("configure Pro Tools' MIDI Time Code settings"),
             QStringLiteral("open the toolbar options menu and Setup \u2192 Peripherals on your "
                            "behalf"),
             [] {});
     }},
    {"sheet-midi-config-warning", 420,
     [](KeepAlive&) { return std::make_unique<ui::MIDIConfigWarningPresenter>([] {}); }},
    {"sheet-simple-alert", 240,
     [](KeepAlive&) {
         return std::make_unique<ui::SimpleAlertPresenter>(
             QStringLiteral("Framerate mismatch"),
             QStringLiteral("The session runs at 25 fps but the reel \u201CR2_PICTURE.mov\u201D "
                            "is 23.976 fps. Playback holds until the rates match."),
             QStringLiteral("OK"), [] {});
     }},
    {"sheet-reel-exclusions", 460,
     [](KeepAlive&) {
         return std::make_unique<ui::ReelExclusionsPresenter>(
             QStringLiteral("3 files were not imported"), sampleExclusions(3),
             QStringLiteral("The other files were added as reels."), [] {});
     }},
    {"sheet-reel-exclusions-long", 520,
     [](KeepAlive&) {
         return std::make_unique<ui::ReelExclusionsPresenter>(
             QStringLiteral("24 files were not imported"), sampleExclusions(24), std::nullopt,
             [] {});
     }},
    {"sheet-reel-exclusions-empty", 240,
     [](KeepAlive&) {
         return std::make_unique<ui::ReelExclusionsPresenter>(
             QStringLiteral("No file was imported"), std::vector<ui::ReelExclusion>{},
             QStringLiteral("Choose movie files with a video track."), [] {});
     }},
    {"sheet-update-available", 240,
     [](KeepAlive& keep) {
         auto opener = std::make_shared<NoOpener>();
         keep.push_back(opener);
         return std::make_unique<ui::UpdateAvailablePresenter>(
             AvailableUpdate{Uuid::random(), "1.4.0", "1.3.2",
                             "https://example.com/quorvelle/download"},
             *opener);
     }},
    {"sheet-auto-config-success", 300,
     [](KeepAlive& keep) {
         auto accessibility = std::make_shared<ax::SimulatedAccessibility>();
         keep.push_back(accessibility);
         return std::make_unique<ui::AutoConfigResultPresenter>(
             QStringLiteral("Machine Control configured"), true, std::nullopt,
             QStringLiteral("Keep Quorvelle Pro running while you work in Pro Tools.\n\nLaunch "
                            "it before Pro Tools, so that its MIDI port exists."),
             *accessibility);
     }},
    {"sheet-auto-config-failure-untrusted", 300,
     [](KeepAlive& keep) {
         auto accessibility = std::make_shared<ax::SimulatedAccessibility>();
         accessibility->setTrusted(false);
         keep.push_back(accessibility);
         return std::make_unique<ui::AutoConfigResultPresenter>(
             QStringLiteral("Machine Control setup failed"), false,
             QStringLiteral("Quorvelle Pro is not allowed to control Pro Tools. Enable it under "
                            "Accessibility, then try again."),
             std::nullopt, *accessibility);
     }},
};

struct Registrations {
    Registrations() {
        for (const SheetScene& scene : kScenes) {
            SceneRegistrar{{
                QStringLiteral("%1").arg(QString::fromUtf8(scene.name)),
                QSize(620, scene.height),
                [&scene](ui::ViewHarness& harness, QSize size, KeepAlive& keep) {
                    return showSheet(harness, size, scene.make(keep));
                },
            }};
        }
    }
};
const Registrations registrations;

}  // namespace
}  // namespace qv::snap
