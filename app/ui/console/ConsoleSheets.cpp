/*
 * Keeps at most one of the console's sheets up and picks the next when it closes. Signals from the
 * model and the shared state lead to refresh(), which checks whether the sheet showing is still
 * wanted and otherwise puts it away; presentNext() then presents the first wanted sheet in kOrder.
 * When a sheet closes by itself, onDismissed() clears the state behind it and moves on. showing_
 * tells the two ways of closing apart, so it has to be emptied before anything that can signal.
 */
#include "app/ui/console/ConsoleSheets.h"

#include <QPointer>

#include <utility>

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/BatchImportPresenter.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/reels/ReelFlowsPort.h"
#include "app/ui/sheets/MIDIConfigWarningPresenter.h"
#include "app/ui/sheets/ReelExclusionsPresenter.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "app/ui/sheets/SimpleAlertPresenter.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "app/ui/sheets/UpdateAvailablePresenter.h"

namespace qv::ui {
namespace {

// Order of precedence, used only when no sheet is up: with the MIDI warning and a reel alert both
// wanted, the warning comes first, but an alert already showing is not displaced by it. A sheet
// left out of this list would never be presented.
constexpr ConsoleSheets::Sheet kOrder[] = {
    ConsoleSheets::Sheet::debug,        ConsoleSheets::Sheet::update,
    ConsoleSheets::Sheet::batchImport,  ConsoleSheets::Sheet::midiWarning,
    ConsoleSheets::Sheet::pluginLost,   ConsoleSheets::Sheet::startTimecode,
    ConsoleSheets::Sheet::reelAlert,
};

QString idText(const Uuid& id) { return QString::fromStdString(id.text()); }

}  // namespace

ConsoleSheets::ConsoleSheets(WaveformViewModel& model, ConsoleSharedState& state, UrlOpener& opener,
                             ReelFlowsPort* reelFlows, QObject* parent)
    : QObject(parent), model_(model), state_(state), opener_(opener), reelFlows_(reelFlows) {
    connect(&model, &WaveformViewModel::showDebugPanelChanged, this, &ConsoleSheets::refresh);
    connect(&model, &WaveformViewModel::availableUpdateChanged, this, &ConsoleSheets::refresh);
    for (auto signal :
         {&ConsoleSharedState::showBatchImportChanged, &ConsoleSharedState::showMIDIWarningChanged,
          &ConsoleSharedState::showPluginLostWarningChanged,
          &ConsoleSharedState::timecodeEntryRequestChanged,
          &ConsoleSharedState::reelAlertRequestChanged})
        connect(&state_, signal, this, &ConsoleSheets::refresh);
    connect(state_.sheets(), &SheetPresentation::dismissed, this, &ConsoleSheets::onDismissed);
    // The signals tell changes only, so whatever is already wanted at construction has to be
    // picked up here.
    refresh();
}

void ConsoleSheets::setDebugSheet(DebugSheetFactory factory) {
    debugSheet_ = std::move(factory);
    // The debug sheet is not wanted without a factory, so a panel flag set earlier takes effect
    // now. Setting an empty factory puts an open debug sheet away.
    refresh();
}

std::optional<ConsoleSheets::Sheet> ConsoleSheets::shown() const {
    if (!showing_) return std::nullopt;
    return showing_->sheet;
}

// Gives the key of what the sheet would show, or nothing when it is not wanted. Sheets that hang
// on a flag have the same key each time; the update and the requests use their id, so a change of
// subject counts as a different sheet.
std::optional<QString> ConsoleSheets::wanted(Sheet sheet) const {
    const WaveformViewModel& model = model_;
    const auto flag = [](bool on) { return on ? std::optional<QString>(QString()) : std::nullopt; };
    switch (sheet) {
        case Sheet::debug:
            return flag(model.showDebugPanel() && debugSheet_);
        case Sheet::update:
            if (!model.availableUpdate()) return std::nullopt;
            return idText(model.availableUpdate()->id);
        case Sheet::batchImport:
            return flag(state_.showBatchImport());
        case Sheet::midiWarning:
            return flag(state_.showMIDIWarning());
        case Sheet::pluginLost:
            return flag(state_.showPluginLostWarning());
        case Sheet::startTimecode:
            if (!state_.timecodeEntryRequest()) return std::nullopt;
            return idText(state_.timecodeEntryRequest()->id);
        case Sheet::reelAlert:
            if (!state_.reelAlertRequest()) return std::nullopt;
            return idText(state_.reelAlertRequest()->id);
    }
    return std::nullopt;
}

void ConsoleSheets::refresh() {
    if (showing_) {
        // An absent key never equals a present one, so this one comparison covers both a sheet no
        // longer wanted and a changed subject. If update B replaces A while A's sheet is up, the
        // ids differ, A is put away and B presented.
        if (wanted(showing_->sheet) == showing_->key) return;
        // Its state went: put away without its closing rule.
        showing_.reset();
        // showing_ is already empty here, so onDismissed() returns early. Otherwise its closing
        // rule would clear the new update that caused the replacement.
        state_.sheets()->dismiss();
    }
    presentNext(std::nullopt);
}

void ConsoleSheets::presentNext(const std::optional<Showing>& justClosed) {
    // Needed because a closing rule can signal and reach here through refresh(): the next sheet
    // may then be up before onDismissed() makes its own call.
    if (showing_) return;
    for (Sheet sheet : kOrder) {
        const std::optional<QString> key = wanted(sheet);
        if (!key) continue;
        // A request's sheet closes before the answer takes the request off its slot.
        if (justClosed && justClosed->sheet == sheet && justClosed->key == *key) continue;
        // Recorded before presenting, so that a refresh() set off meanwhile finds this sheet as
        // showing and does not present a second one.
        showing_ = Showing{sheet, *key};
        state_.sheets()->present(makePresenter(sheet));
        return;
    }
}

void ConsoleSheets::onDismissed() {
    // Put away by refresh(): nothing more to do.
    if (!showing_) return;
    // Emptied before the closing rule runs, because the rule's own signal calls refresh(), which
    // would otherwise take the closed sheet for one still up and dismiss it again.
    const Showing closed = *std::exchange(showing_, std::nullopt);
    closingRule(closed.sheet);
    presentNext(closed);
}

// Clears the state that made the sheet wanted; if it stayed set, a later refresh() would bring the
// sheet back.
void ConsoleSheets::closingRule(Sheet sheet) {
    WaveformViewModel& model = model_;
    switch (sheet) {
        case Sheet::debug:
            model.setShowDebugPanel(false);
            break;
        case Sheet::update:
            model.setAvailableUpdate(std::nullopt);
            break;
        case Sheet::batchImport:
            state_.setShowBatchImport(false);
            break;
        case Sheet::midiWarning:
            state_.setShowMIDIWarning(false);
            break;
        case Sheet::pluginLost:
            state_.setShowPluginLostWarning(false);
            break;
        case Sheet::startTimecode:
        case Sheet::reelAlert:
            // Only the answer empties a request slot.
            break;
    }
}

// Call only for a sheet that wanted() has just given a key: the factory, the update and the
// requests are used here without a check.
std::unique_ptr<SheetPresenter> ConsoleSheets::makePresenter(Sheet sheet) {
    // Presenters may run after the console has gone (deleted later); they reach it weakly.
    const QPointer<ConsoleSharedState> state(&state_);
    switch (sheet) {
        case Sheet::debug:
            return debugSheet_();
        case Sheet::update:
            return std::make_unique<UpdateAvailablePresenter>(*model_.availableUpdate(), opener_);
        case Sheet::batchImport:
            // Without reel flows both callbacks do nothing; the closing rule still clears the
            // sheet's flag.
            return std::make_unique<BatchImportPresenter>(
                state_,
                [flows = reelFlows_] {
                    if (flows) flows->cancelBatchImport();
                },
                [flows = reelFlows_] {
                    if (flows) flows->confirmBatchImport();
                });
        case Sheet::midiWarning:
            // The model outlives the state.
            return std::make_unique<MIDIConfigWarningPresenter>([state, &model = model_] {
                if (state) model.setHelpVisible(true);
            });
        case Sheet::pluginLost:
            // The callback is empty because the closing rule already clears the warning's flag.
            // The DAW's name is read when the sheet is made.
            return std::make_unique<SimpleAlertPresenter>(
                QStringLiteral("Quorvelle lost its connection to the plugin"),
                QStringLiteral("Insert Quorvelle on a track in ") +
                    QString::fromStdString(SystemWording::current().daw()) +
                    QStringLiteral(" to continue."),
                QStringLiteral("OK"), [] {});
        case Sheet::startTimecode: {
            const TimecodeEntryRequest& request = *state_.timecodeEntryRequest();
            return std::make_unique<TimecodeEntryPresenter>(
                request.defaultValue, request.quanta,
                [state, id = request.id](std::optional<QString> text) {
                    if (state) state->answerTimecodeEntry(id, std::move(text));
                });
        }
        case Sheet::reelAlert: {
            const ReelAlertRequest& request = *state_.reelAlertRequest();
            auto answer = [state, id = request.id] {
                if (state) state->answerReelAlert(id);
            };
            // A request with items lists them as exclusions, one without is a plain alert; both
            // answer the same slot by id.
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
