/*
 * Runs the batch-import sheet over rows that stay in the shared state. An edit from a row's field
 * is looked up by id and written back to the state, whose notice then refreshes both the list
 * model and the count texts. Leaving the sheet goes through onExit(), which hands the decision to
 * one of the two callbacks.
 */
#include "app/ui/console/BatchImportPresenter.h"

#include <QPointer>

#include <algorithm>
#include <vector>

#include "app/ui/console/ConsoleSharedState.h"

namespace qv::ui {
namespace {

SheetChrome batchImportSheetFrame() {
    SheetChrome c;
    c.width = 645;
    c.title = QStringLiteral("Set start timecodes");
    c.titleSize = 16.5;
    c.secondaryLabel = QStringLiteral("Cancel");
    c.primaryIsDefault = true;
    return c;
}

// Only a count of 1 drops the "s": 0 gives "0 files", 1 gives "1 file".
QString counted(qsizetype count, const QString& noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// rows_ is constructed before the connect below, so its own connection comes first and the list is
// already in step when countChanged goes out.
BatchImportPresenter::BatchImportPresenter(ConsoleSharedState& state,
                                           std::function<void()> onCancel,
                                           std::function<void()> onImport, QObject* parent)
    : SheetPresenter(QStringLiteral("BatchImportView"), batchImportSheetFrame(), parent),
      state_(state),
      rows_(state),
      onCancel_(std::move(onCancel)),
      onImport_(std::move(onImport)) {
    connect(&state_, &ConsoleSharedState::batchImportRowsChanged, this,
            &BatchImportPresenter::countChanged);
}

QString BatchImportPresenter::note() const {
    return QStringLiteral(
        "Prefilled from each file's embedded timecode where available. Review or correct before "
        "importing.");
}

QString BatchImportPresenter::countText() const {
    return counted(qsizetype(state_.batchImportRows().size()), QStringLiteral("file"));
}

QString BatchImportPresenter::importLabel() const {
    return QStringLiteral("Import ") +
           counted(qsizetype(state_.batchImportRows().size()), QStringLiteral("reel"));
}

bool BatchImportPresenter::importEnabled() const { return !state_.batchImportRows().empty(); }

// The two functions capture the id and a guarded pointer, not the presenter or a row, so they may
// be kept after the sheet is gone; once the state is destroyed, reading gives "" and writing does
// nothing.
BatchImportPresenter::TextBinding BatchImportPresenter::tcBinding(const Uuid& id) {
    const QPointer<ConsoleSharedState> state(&state_);
    TextBinding binding;
    binding.get = [state, id] {
        if (!state) return QString();
        const std::vector<BatchImportRow>& rows = state->batchImportRows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const BatchImportRow& r) { return r.id == id; });
        return row == rows.end() ? QString() : row->tcText;
    };
    binding.set = [state, id](const QString& text) {
        if (!state) return;
        // Works on a copy and hands the whole list back through the setter. The ids are unchanged,
        // so the list model updates in place.
        std::vector<BatchImportRow> rows = state->batchImportRows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const BatchImportRow& r) { return r.id == id; });
        if (row == rows.end()) return;
        row->tcText = text;
        state->setBatchImportRows(std::move(rows));
    };
    return binding;
}

// Text that does not parse as an id changes nothing.
void BatchImportPresenter::editTimecode(const QString& rowId, const QString& text) {
    const std::optional<Uuid> id = Uuid::parse(rowId.toStdString());
    if (id) tcBinding(*id).set(text);
}

// Every exit but cancel and secondary counts as Import, so the check for rows is repeated here and
// not left to the button.
bool BatchImportPresenter::onExit(Exit exit) {
    if (exit == Exit::cancel || exit == Exit::secondary) {
        if (onCancel_) onCancel_();
        return true;
    }
    // The import may refuse rows and leave the sheet open for another try.
    if (importEnabled() && onImport_) onImport_();
    return false;
}

}  // namespace qv::ui
