/*
 * Answers a view's role queries from the keyed base's rows and gives QML the names those roles are
 * bound by.
 */
#include "app/ui/console/OfflineReelsModel.h"

namespace qv::ui {

QVariant OfflineReelsModel::data(const QModelIndex& index, int role) const {
    // A valid index can still point past the end: with 3 rows, row 3 gives an empty variant
    // instead of reading beyond the list.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OfflineReelRow& row = rows_[size_t(index.row())];
    switch (role) {
        case PathRole:
            return row.path;
        case Qt::DisplayRole:
        case FileNameRole:
            return row.fileName;
        case ReasonTextRole:
            return row.reasonText;
        case StartTextRole:
            return row.startText;
        default:
            return {};
    }
}

QHash<int, QByteArray> OfflineReelsModel::roleNames() const {
    return {{PathRole, "path"},
            {FileNameRole, "fileName"},
            {ReasonTextRole, "reasonText"},
            {StartTextRole, "startText"}};
}

}  // namespace qv::ui
