// Scenes of the console with one of its sheets up: the batch import with refused rows, the
// Machine Control warning and the plug-in-lost alert, each over the console at its launch size.

#include <QQuickItem>

#include <memory>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ConsoleSheets.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/kit/UrlOpener.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tools/ui-snap/SceneModel.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// A model on a virtual clock of its own, the console's controller and its sheets; all live
// while the scene is shown.
struct ConsoleWithSheets {
    // The order of these members matters. The executor is built from the clock, and what the model
    // and controller are handed is declared ahead of them, so it is destroyed after them.
    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    AlwaysShown visibility;
    NoOpener opener;
    ui::AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    ui::BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<ui::ProConsoleController> controller;
    std::unique_ptr<ui::ConsoleSheets> sheets;

    ConsoleWithSheets() {
        WaveformViewModel::Services services{main, defaults, {}, {}};
        model = makeSceneModel(std::move(services), clock);
        controller = std::make_unique<ui::ProConsoleController>(*model, visibility, a11y, noLogo);
        sheets = std::make_unique<ui::ConsoleSheets>(*model, *controller->state(), opener, nullptr);
    }
    // The sheets go before the controller, whose state they were built on. Work then due on the
    // clock is run while the model still exists, since the members left are destroyed only after
    // this body.
    ~ConsoleWithSheets() {
        sheets.reset();
        controller.reset();
        clock.runDue();
    }
};

// The height is worked out as 16:9 in whole numbers, so a width of 1920 gives 1080 and 3840 gives
// 2160. The timecode is stored as the text given, which lets a row carry a malformed one.
ui::BatchImportRow sampleRow(const QString& file, int width, float rate, const QString& tc) {
    ui::BatchImportRow row;
    row.url = QUrl::fromLocalFile(QStringLiteral("/projects/feature/picture/") + file);
    row.info = VideoInfo("prores", "apcn", width, width * 9 / 16, rate, 1260, true, std::nullopt,
                         false);
    row.tcText = tc;
    return row;
}

std::vector<ui::BatchImportRow> sampleBatch() {
    std::vector<ui::BatchImportRow> rows{
        sampleRow(QStringLiteral("R1_PICTURE_LOCK_v07.mov"), 1920, 24, "01:00:00:00"),
        sampleRow(QStringLiteral("R2_PICTURE_LOCK_v07.mov"), 1920, 24, "02:00:00:00"),
        sampleRow(QStringLiteral("R3_PICTURE_LOCK_CONFORMED_FOR_THE_DUB_STAGE_WITH_CHANGES_FROM_"
                                 "THE_LAST_SCREENING_v12.mov"),
                  1920, 24, "02:00:00:00"),
        sampleRow(QStringLiteral("R4_VFX_TEMP.mov"), 3840, 24, "04:00:00:00"),
        sampleRow(QStringLiteral("R5_HDR_GRADE.mov"), 1920, 24, "05:00:00:00"),
        sampleRow(QStringLiteral("R6_PICTURE_LOCK_v07.mov"), 1920, 23.976f, "06:00:00:0"),
    };
    // Errors and flags are set by hand and by position, so reordering the rows above means
    // changing these indices. Row 2 repeats the 02:00:00:00 of row 1, row 3 is 3840 wide among
    // 1920s, and row 5 has a single frame digit.
    rows[2].errorText = QStringLiteral("Overlaps another reel");
    rows[3].resolutionMismatch = true;
    rows[4].isHDR = true;
    rows[5].errorText = QStringLiteral("Invalid timecode");
    return rows;
}

// A new value needs its own case in showConsoleSheet; without one no sheet is raised and the wait
// there has none to find.
enum class Up { batchImport, midiWarning, pluginLost };

bool showConsoleSheet(ui::ViewHarness& harness, QSize size, KeepAlive& keep, Up up) {
    auto scene = std::make_shared<ConsoleWithSheets>();
    // The view gets only a raw pointer to the controller, so the scene is stored here to outlive
    // this function.
    keep.push_back(scene);
    if (!harness.show(ui::UiEngine::viewUrl(QStringLiteral("ProConsoleView")), size,
                      {{QStringLiteral("controller"),
                        QVariant::fromValue(scene->controller.get())}}))
        return false;
    switch (up) {
        case Up::batchImport:
            // The rows go in before the flag, so the sheet comes up on a filled list.
            scene->controller->state()->setBatchImportRows(sampleBatch());
            scene->controller->state()->setShowBatchImport(true);
            break;
        case Up::midiWarning:
            scene->controller->state()->setShowMIDIWarning(true);
            break;
        case Up::pluginLost:
            scene->controller->state()->setShowPluginLostWarning(true);
            break;
    }
    // The loader has no item until a sheet is created, and a new sheet can still have no height,
    // so both are checked. The outcome of the wait is the outcome of the scene.
    return harness.waitFor([&] {
        QQuickItem* loader = harness.find(QStringLiteral("sheetLoader"));
        QQuickItem* sheet = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        return sheet && sheet->height() > 0;
    });
}

// The lambda runs after this function has returned, so it holds its own copy of the enum value.
SceneRegistrar scene(const char* name, Up up) {
    return SceneRegistrar{{
        QString::fromUtf8(name),
        {1265, 943},
        [up](ui::ViewHarness& harness, QSize size, KeepAlive& keep) {
            return showConsoleSheet(harness, size, keep, up);
        },
    }};
}

const SceneRegistrar batchSheet = scene("console-sheet-batch-import-refused", Up::batchImport);
const SceneRegistrar midi = scene("console-sheet-midi-warning", Up::midiWarning);
const SceneRegistrar lostSheet = scene("console-sheet-plugin-lost", Up::pluginLost);

}  // namespace
}  // namespace qv::snap
