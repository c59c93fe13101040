#pragma once

// The batch-import sheet ("Set start timecodes", 645 wide, view console/BatchImportView.qml): the
// console's rows with a timecode field each, the count of files and "Import N reel(s)".
// The rows stay the console's: every edit goes through the shared state's `batchImportRows`.
//
// Exits: Cancel and Escape call `onCancel` (the sheet's one exit); Import, Return and Return in a
// row's field call `onImport`, and the sheet stays open for what the import refuses (so a later
// Import or Cancel still runs). With no rows Import is disabled and does nothing. The sheet never
// closes itself: its owner closes it when `showBatchImport` goes false.
// Thread: main. The shared state must outlive the presenter.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/ui/console/BatchImportListModel.h"
#include "app/ui/sheets/SheetPresenter.h"
#include "engine/Uuid.h"

namespace qv::ui {

class ConsoleSharedState;

class BatchImportPresenter final : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's sheets")
    Q_PROPERTY(qv::ui::BatchImportListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(QString importLabel READ importLabel NOTIFY countChanged)
    Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY countChanged)
    Q_PROPERTY(qreal listMaxHeight READ listMaxHeight CONSTANT)

public:
    static constexpr qreal kListMaxHeight = 440;

    BatchImportPresenter(ConsoleSharedState& state, std::function<void()> onCancel,
                         std::function<void()> onImport, QObject* parent = nullptr);

    BatchImportListModel* rows() { return &rows_; }
    QString note() const;
    // "1 file", "2 files": every row, refused ones included.
    QString countText() const;
    // "Import 1 reel", "Import 3 reels".
    QString importLabel() const;
    bool importEnabled() const;
    qreal listMaxHeight() const { return kListMaxHeight; }

    // A row's timecode text as its field reads and writes it. Reading gives the text of the
    // first row with that id, or "" when there is none; writing changes only that row's text
    // (its refusal stays until the next import) and nothing when there is no such row.
    struct TextBinding {
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    TextBinding tcBinding(const Uuid& id);

    // The field of the row `rowId` (its id as text) was edited.
    Q_INVOKABLE void editTimecode(const QString& rowId, const QString& text);

signals:
    void countChanged();

protected:
    bool onExit(Exit exit) override;

private:
    ConsoleSharedState& state_;
    BatchImportListModel rows_;
    std::function<void()> onCancel_;
    std::function<void()> onImport_;
};

}  // namespace qv::ui
