#include "app/ui/console/ConsoleSheets.h"

#include <QPointer>

#include <utility>

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/BatchImportPresenter.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/reels/ReelFlowsPort.h"
#include "app/ui/sheets/MIDIConfigWarningPresenter.h"
#include "app/ui/sheets/ReelExclusionsPresenter.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "app/ui/sheets/SimpleAlertPresenter.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "app/ui/sheets/UpdateAvailablePresenter.h"

namespace qv::ui {
namespace {

constexpr ConsoleSheets::Sheet kOrder[] = {
    ConsoleSheets::Sheet::debug,        ConsoleSheets::Sheet::update,
    ConsoleSheets::Sheet::batchImport,  ConsoleSheets::Sheet::midiWarning,
    ConsoleSheets::Sheet::pluginLost,   ConsoleSheets::Sheet::startTimecode,
    ConsoleSheets::Sheet::reelAlert,
};

QString idText(const Uuid& id) { return QString::fromStdString(id.text()); }

}  // namespace

ConsoleSheets::ConsoleSheets(ProConsoleController& console, UrlOpener& opener,
                             ReelFlowsPort* reelFlows, QObject* parent)
    : QObject(parent), console_(console), opener_(opener), reelFlows_(reelFlows) {
    WaveformViewModel& model = console_.model();
    connect(&model, &WaveformViewModel::showDebugPanelChanged, this, &ConsoleSheets::refresh);
    connect(&model, &WaveformViewModel::availableUpdateChanged, this, &ConsoleSheets::refresh);
    for (auto signal : {&ProConsoleController::showBatchImportChanged,
                        &ProConsoleController::showMIDIWarningChanged,
                        &ProConsoleController::showPluginLostWarningChanged,
                        &ProConsoleController::timecodeEntryRequestChanged,
                        &ProConsoleController::reelAlertRequestChanged})
        connect(&console_, signal, this, &ConsoleSheets::refresh);
    connect(console_.sheets(), &SheetPresentation::dismissed, this, &ConsoleSheets::onDismissed);
    refresh();
}

void ConsoleSheets::setDebugSheet(DebugSheetFactory factory) {
    debugSheet_ = std::move(factory);
    refresh();
}

std::optional<ConsoleSheets::Sheet> ConsoleSheets::shown() const {
    if (!showing_) return std::nullopt;
    return showing_->sheet;
}

std::optional<QString> ConsoleSheets::wanted(Sheet sheet) const {
    const WaveformViewModel& model = console_.model();
    const auto flag = [](bool on) { return on ? std::optional<QString>(QString()) : std::nullopt; };
    switch (sheet) {
        case Sheet::debug:
            return flag(model.showDebugPanel() && debugSheet_);
        case Sheet::update:
            if (!model.availableUpdate()) return std::nullopt;
            return idText(model.availableUpdate()->id);
        case Sheet::batchImport:
            return flag(console_.showBatchImport());
        case Sheet::midiWarning:
            return flag(console_.showMIDIWarning());
        case Sheet::pluginLost:
            return flag(console_.showPluginLostWarning());
        case Sheet::startTimecode:
            if (!console_.timecodeEntryRequest()) return std::nullopt;
            return idText(console_.timecodeEntryRequest()->id);
        case Sheet::reelAlert:
            if (!console_.reelAlertRequest()) return std::nullopt;
            return idText(console_.reelAlertRequest()->id);
    }
    return std::nullopt;
}

void ConsoleSheets::refresh() {
    if (showing_) {
        if (wanted(showing_->sheet) == showing_->key) return;
        // Its state went: put away without its closing rule.
        showing_.reset();
        console_.sheets()->dismiss();
    }
    presentNext(std::nullopt);
}

void ConsoleSheets::presentNext(const std::optional<Showing>& justClosed) {
    if (showing_) return;
    for (Sheet sheet : kOrder) {
        const std::optional<QString> key = wanted(sheet);
        if (!key) continue;
        // A request's sheet closes before the answer takes the request off its slot.
        if (justClosed && justClosed->sheet == sheet && justClosed->key == *key) continue;
        showing_ = Showing{sheet, *key};
        console_.sheets()->present(makePresenter(sheet));
        return;
    }
}

void ConsoleSheets::onDismissed() {
    // Put away by refresh(): nothing more to do.
    if (!showing_) return;
    const Showing closed = *std::exchange(showing_, std::nullopt);
    closingRule(closed.sheet);
    presentNext(closed);
}

void ConsoleSheets::closingRule(Sheet sheet) {
    WaveformViewModel& model = console_.model();
    switch (sheet) {
        case Sheet::debug:
            model.setShowDebugPanel(false);
            break;
        case Sheet::update:
            model.setAvailableUpdate(std::nullopt);
            break;
        case Sheet::batchImport:
            console_.setShowBatchImport(false);
            break;
        case Sheet::midiWarning:
            console_.setShowMIDIWarning(false);
            break;
        case Sheet::pluginLost:
            console_.setShowPluginLostWarning(false);
            break;
        case Sheet::startTimecode:
        case Sheet::reelAlert:
            // Only the answer empties a request slot.
            break;
    }
}

std::unique_ptr<SheetPresenter> ConsoleSheets::makePresenter(Sheet sheet) {
    // Presenters may run after the controller has gone (deleted later); they reach it weakly.
    const QPointer<ProConsoleController> console(&console_);
    switch (sheet) {
        case Sheet::debug:
            return debugSheet_();
        case Sheet::update:
            return std::make_unique<UpdateAvailablePresenter>(*console_.model().availableUpdate(),
                                                              opener_);
        case Sheet::batchImport:
            return std::make_unique<BatchImportPresenter>(
                console_,
                [flows = reelFlows_] {
                    if (flows) flows->cancelBatchImport();
                },
                [flows = reelFlows_] {
                    if (flows) flows->confirmBatchImport();
                });
        case Sheet::midiWarning:
            return std::make_unique<MIDIConfigWarningPresenter>([console] {
                if (console) console->model().setHelpVisible(true);
            });
        case Sheet::pluginLost:
            return std::make_unique<SimpleAlertPresenter>(
                QStringLiteral("Quorvelle lost its connection to the plugin"),
                QStringLiteral("Insert Quorvelle on a track in ") +
                    QString::fromStdString(SystemWording::current().daw()) +
                    QStringLiteral(" to continue."),
                QStringLiteral("OK"), [] {});
        case Sheet::startTimecode: {
            const TimecodeEntryRequest& request = *console_.timecodeEntryRequest();
            return std::make_unique<TimecodeEntryPresenter>(
                request.defaultValue, request.quanta,
                [console, id = request.id](std::optional<QString> text) {
                    if (console) console->answerTimecodeEntry(id, std::move(text));
                });
        }
        case Sheet::reelAlert: {
            const ReelAlertRequest& request = *console_.reelAlertRequest();
            auto answer = [console, id = request.id] {
                if (console) console->answerReelAlert(id);
            };
            if (request.items)
                return std::make_unique<ReelExclusionsPresenter>(request.title, *request.items,
                                                                 request.footer, answer);
            return std::make_unique<SimpleAlertPresenter>(request.title, request.message,
                                                          request.okLabel, answer);
        }
    }
    return nullptr;
}

}  // namespace qv::ui
