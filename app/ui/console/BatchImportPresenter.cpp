#include "app/ui/console/BatchImportPresenter.h"

#include <QPointer>

#include <algorithm>
#include <vector>

#include "app/ui/console/ProConsoleController.h"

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

QString counted(qsizetype count, const QString& noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

BatchImportPresenter::BatchImportPresenter(ProConsoleController& console,
                                           std::function<void()> onCancel,
                                           std::function<void()> onImport, QObject* parent)
    : SheetPresenter(QStringLiteral("BatchImportView"), batchImportSheetFrame(), parent),
      console_(console),
      rows_(console),
      onCancel_(std::move(onCancel)),
      onImport_(std::move(onImport)) {
    connect(&console_, &ProConsoleController::batchImportRowsChanged, this,
            &BatchImportPresenter::countChanged);
}

QString BatchImportPresenter::note() const {
    return QStringLiteral(
        "Prefilled from each file's embedded timecode where available. Review or correct before "
        "importing.");
}

QString BatchImportPresenter::countText() const {
    return counted(qsizetype(console_.batchImportRows().size()), QStringLiteral("file"));
}

QString BatchImportPresenter::importLabel() const {
    return QStringLiteral("Import ") +
           counted(qsizetype(console_.batchImportRows().size()), QStringLiteral("reel"));
}

bool BatchImportPresenter::importEnabled() const { return !console_.batchImportRows().empty(); }

BatchImportPresenter::TextBinding BatchImportPresenter::tcBinding(const Uuid& id) {
    const QPointer<ProConsoleController> console(&console_);
    TextBinding binding;
    binding.get = [console, id] {
        if (!console) return QString();
        const std::vector<BatchImportRow>& rows = console->batchImportRows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const BatchImportRow& r) { return r.id == id; });
        return row == rows.end() ? QString() : row->tcText;
    };
    binding.set = [console, id](const QString& text) {
        if (!console) return;
        std::vector<BatchImportRow> rows = console->batchImportRows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const BatchImportRow& r) { return r.id == id; });
        if (row == rows.end()) return;
        row->tcText = text;
        console->setBatchImportRows(std::move(rows));
    };
    return binding;
}

void BatchImportPresenter::editTimecode(const QString& rowId, const QString& text) {
    const std::optional<Uuid> id = Uuid::parse(rowId.toStdString());
    if (id) tcBinding(*id).set(text);
}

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
