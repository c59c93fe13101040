/*
 * Presents the shared state's rows to the view while keeping only their ids. The texts are read
 * from the state at each data() call; the ids are there so that sync(), run on each change of the
 * rows, can tell an edit within the rows from a different list.
 */
#include "app/ui/console/BatchImportListModel.h"

#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/Timecode.h"

namespace qv::ui {

BatchImportListModel::BatchImportListModel(ConsoleSharedState& state, QObject* parent)
    : QAbstractListModel(parent), state_(state) {
    // The first ids need no reset signals, as no view can be attached during construction.
    for (const BatchImportRow& row : state_.batchImportRows()) ids_.push_back(row.id);
    connect(&state_, &ConsoleSharedState::batchImportRowsChanged, this,
            &BatchImportListModel::sync);
}

int BatchImportListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(ids_.size());
}

QVariant BatchImportListModel::data(const QModelIndex& index, int role) const {
    const std::vector<BatchImportRow>& rows = state_.batchImportRows();
    // The bound is the state's current row count, not that of ids_, because the two can differ
    // between a change of the state and sync().
    if (!index.isValid() || index.row() >= int(rows.size())) return {};
    const BatchImportRow& row = rows[size_t(index.row())];
    switch (role) {
        case RowIdRole:
            return QString::fromStdString(row.id.text());
        case NameRole:
            return fileName(row.url);
        case InfoRole:
            return infoLine(row.info);
        case TcTextRole:
            return row.tcText;
        case DropFrameRole:
            return row.dropFrame;
        case MessageRole: {
            const std::optional<Message> message = messageFor(row);
            return message ? message->text : QString();
        }
        case MessageColorRole: {
            const std::optional<Message> message = messageFor(row);
            return message ? message->color : QColor();
        }
        case RefusedRole:
            return row.errorText.has_value();
    }
    return {};
}

QHash<int, QByteArray> BatchImportListModel::roleNames() const {
    return {{RowIdRole, "rowId"},       {NameRole, "name"},
            {InfoRole, "info"},         {TcTextRole, "tcText"},
            {DropFrameRole, "dropFrame"}, {MessageRole, "message"},
            {MessageColorRole, "messageColor"}, {RefusedRole, "refused"}};
}

QString BatchImportListModel::fileName(const QUrl& url) { return url.fileName(); }

QString BatchImportListModel::infoLine(const VideoInfo& info) {
    return QStringLiteral("%1×%2 · %3fps")
        .arg(info.width)
        .arg(info.height)
        .arg(QString::fromStdString(SessionRateCheck::text(info.frameRate)));
}

// The first match wins, so a row that is both mismatched and HDR shows only the resolution
// warning.
std::optional<BatchImportListModel::Message> BatchImportListModel::messageFor(
    const BatchImportRow& row) {
    if (row.errorText) return Message{*row.errorText, ProTheme::playheadRed()};
    if (row.resolutionMismatch)
        return Message{QStringLiteral("Different resolution (will be stretched to fit)"),
                       ProTheme::orange()};
    if (row.isHDR)
        return Message{QStringLiteral("HDR (shown as SDR everywhere)"), ProTheme::orange()};
    return std::nullopt;
}

void BatchImportListModel::sync() {
    const std::vector<BatchImportRow>& rows = state_.batchImportRows();
    std::vector<Uuid> ids;
    ids.reserve(rows.size());
    for (const BatchImportRow& row : rows) ids.push_back(row.id);
    // Order counts: ids A, B becoming B, A is a reset, while new text in A is not.
    if (ids != ids_) {
        beginResetModel();
        // ids_ must change between the begin and end calls, as views rely on rowCount() being
        // steady outside them.
        ids_ = std::move(ids);
        endResetModel();
        return;
    }
    // An empty list has no first or last index to report. Naming no roles marks all of them as
    // changed.
    if (!ids_.empty()) emit dataChanged(index(0), index(int(ids_.size()) - 1));
}

}  // namespace qv::ui
