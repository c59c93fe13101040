#pragma once

// The console's seven sheets, presented one at a time through the shared state's presentation:
//
// | sheet            | shown while                         | closing it                      |
// |------------------|-------------------------------------|---------------------------------|
// | Debug            | the model's showDebugPanel          | sets showDebugPanel false       |
// | Update           | the model's availableUpdate (each)  | empties availableUpdate         |
// | Batch import     | showBatchImport                     | sets showBatchImport false      |
// | MIDI warning     | showMIDIWarning                     | sets showMIDIWarning false      |
// | Plug-in lost     | showPluginLostWarning               | sets showPluginLostWarning false|
// | Start timecode   | a timecodeEntryRequest (each)       | only by answering the request   |
// | Reel alert       | a reelAlertRequest (each)           | only by answering the request   |
//
// When several are wanted at once, the first of the table comes up and the others wait their
// turn; a sheet on screen is never replaced by a later one. A sheet whose state goes (the flag
// cleared, the request answered, another request or update in its place) is put away without
// its closing rule, and the next wanted one comes up. The MIDI warning's OK opens the Getting
// Started window (its close icon and Escape do not); the plug-in-lost alert says "Quorvelle lost
// its connection to the plugin"; the reel alert shows the exclusion list whenever the request
// has items, also none. Answers reach the shared state's request slots by the request's id.
//
// The debug sheet is made by `setDebugSheet`'s factory; without one, showDebugPanel shows
// nothing.
//
// Thread: main. The console's shared state, the opener and the reel flows must outlive this
// object, and the model must outlive the shared state (a sheet may answer after this object).

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class ConsoleSharedState;
class ReelFlowsPort;
class SheetPresenter;
class UrlOpener;

class ConsoleSheets final : public QObject {
    Q_OBJECT

public:
    // In the order the console attaches them: the first wanted one comes up first.
    enum class Sheet { debug, update, batchImport, midiWarning, pluginLost, startTimecode,
                       reelAlert };

    ConsoleSheets(WaveformViewModel& model, ConsoleSharedState& state, UrlOpener& opener,
                  ReelFlowsPort* reelFlows, QObject* parent = nullptr);

    // The debug sheet's presenter, made each time the sheet comes up.
    using DebugSheetFactory = std::function<std::unique_ptr<SheetPresenter>()>;
    void setDebugSheet(DebugSheetFactory factory);

    // The sheet on screen; nothing when none is.
    std::optional<Sheet> shown() const;

private:
    struct Showing {
        Sheet sheet;
        // Which value or request it shows; empty for the sheets that follow a flag.
        QString key;
    };

    // The key of `sheet` while its state wants it on screen.
    std::optional<QString> wanted(Sheet sheet) const;
    void refresh();
    void presentNext(const std::optional<Showing>& justClosed);
    void onDismissed();
    void closingRule(Sheet sheet);
    std::unique_ptr<SheetPresenter> makePresenter(Sheet sheet);

    WaveformViewModel& model_;
    ConsoleSharedState& state_;
    UrlOpener& opener_;
    ReelFlowsPort* reelFlows_;
    DebugSheetFactory debugSheet_;
    std::optional<Showing> showing_;
};

}  // namespace qv::ui
