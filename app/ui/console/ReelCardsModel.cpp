/*
 * Serves the multi-reel cards to QML by mapping a role number to one field of a stored row. The
 * texts arrive already worded, so data() formats nothing except the id, which it turns into a
 * string.
 */
#include "app/ui/console/ReelCardsModel.h"

namespace qv::ui {

QVariant ReelCardsModel::data(const QModelIndex& index, int role) const {
    // A stale or invalid index gives an empty QVariant instead of a read past the rows.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ReelCardRow& row = rows_[size_t(index.row())];
    switch (role) {
        case ReelIdRole:
            return QString::fromStdString(row.id.text());
        case Qt::DisplayRole:
        case NameRole:
            return row.name;
        case StartTextRole:
            return row.startText;
        case ExpandedRole:
            return row.expanded;
        case ChevronRole:
            return row.chevron;
        case FoldHintRole:
            return row.foldHint;
        case LearnHintRole:
            return row.learnHint;
        case DetailsRole:
            return row.details;
        case FoldNameRole:
            return row.foldName;
        case LearnNameRole:
            return row.learnName;
        case RemoveNameRole:
            return row.removeName;
        default:
            return {};
    }
}

QHash<int, QByteArray> ReelCardsModel::roleNames() const {
    // This table replaces Qt's default names, so QML reads the reel's name as "name" and
    // Qt::DisplayRole has none. A new role needs an entry here and a case in data().
    return {{ReelIdRole, "reelId"},       {NameRole, "name"},       {StartTextRole, "startText"},
            {ExpandedRole, "expanded"},   {ChevronRole, "chevron"}, {FoldHintRole, "foldHint"},
            {LearnHintRole, "learnHint"}, {DetailsRole, "details"},
            {FoldNameRole, "foldName"},   {LearnNameRole, "learnName"},
            {RemoveNameRole, "removeName"}};
}

}  // namespace qv::ui
