/*
 * Serves a fixed list of files to a QML view by role name. The rows are set at construction and no
 * method alters them, so no change signals are needed.
 */
#include "app/ui/sheets/ReelExclusionListModel.h"

namespace qv::ui {

ReelExclusionListModel::ReelExclusionListModel(std::vector<ReelExclusion> items, QObject* parent)
    : QAbstractListModel(parent), items_(std::move(items)) {}

// A valid parent is itself a row, and rows in a flat list have no children.
int ReelExclusionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ReelExclusionListModel::data(const QModelIndex& index, int role) const {
    // The range check has to precede the cast below: row -1 would become a huge size_t index.
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 ||
        index.row() >= rowCount())
        return {};
    const ReelExclusion& item = items_[static_cast<size_t>(index.row())];
    switch (role) {
    case NameRole:
        return item.name;
    case DetailRole:
        return item.detail;
    case SeparatorAboveRole:
        return index.row() > 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReelExclusionListModel::roleNames() const {
    return {
        {NameRole, "name"},
        {DetailRole, "detail"},
        {SeparatorAboveRole, "separatorAbove"},
    };
}

}  // namespace qv::ui
