/*
 * Holds the rows the controller builds and serves them to the view by role. Place and texts are
 * stored in each row, while colours are worked out at each read from the row's offline flag and
 * the theme. setRows is the only way in, and it chooses between a full reset and row-by-row
 * updates.
 */
#include "app/ui/reeltrack/ReelBlockModel.h"

#include <algorithm>

#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

namespace {

// Takes the colour by value, so the theme's own colour keeps its alpha.
QColor withAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The base hue shared by fill and outline, which differ only in alpha.
QColor blockColor(bool offline) { return offline ? ProTheme::orange() : ProTheme::accent(); }

}  // namespace

QColor ReelBlockModel::fillColor(bool offline) {
    return withAlpha(blockColor(offline), offline ? 0.10f : 0.16f);
}
QColor ReelBlockModel::strokeColor(bool offline) {
    return withAlpha(blockColor(offline), offline ? 0.55f : 0.5f);
}
QColor ReelBlockModel::hatchColor() { return withAlpha(ProTheme::orange(), 0.35f); }
QColor ReelBlockModel::nameColor(bool offline) {
    return offline ? ProTheme::textSecondary() : ProTheme::textPrimary();
}
QColor ReelBlockModel::labelColor(bool offline) {
    return offline ? ProTheme::orange() : ProTheme::textSecondary();
}

// Going from ids A, B to A, B with only B moved signals row 1 alone; going to B, A, or to A alone,
// resets. The four-iterator std::equal also compares the lengths, so the loop below can index both
// lists together.
void ReelBlockModel::setRows(std::vector<Row> rows) {
    const bool sameBlocks = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                       [](const Row& a, const Row& b) { return a.id == b.id; });
    if (!sameBlocks) {
        // The rows must change between the begin and end calls, as views drop what they know of
        // the model there.
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Compares every field, so untouched rows send no signal.
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        // No role list is given, which tells views that any role may have changed, the colours
        // derived from `offline` included.
        emit dataChanged(changed, changed);
    }
}

// A flat list: a valid parent is a row, and rows have no children.
int ReelBlockModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// An index outside the current rows, or an unknown role, gives an invalid QVariant.
QVariant ReelBlockModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case BlockIdRole:
            return row.id;
        case NameRole:
            return row.name;
        case LabelRole:
            return row.label;
        case TooltipRole:
            return row.tooltip;
        case OfflineRole:
            return row.offline;
        case BlockXRole:
            return row.x;
        case BlockWidthRole:
            return row.width;
        case FillColorRole:
            return fillColor(row.offline);
        case StrokeColorRole:
            return strokeColor(row.offline);
        case HatchColorRole:
            return hatchColor();
        case NameColorRole:
            return nameColor(row.offline);
        case LabelColorRole:
            return labelColor(row.offline);
        default:
            return {};
    }
}

// The names under which QML delegates read the roles; a renamed entry breaks the delegates that
// use it.
QHash<int, QByteArray> ReelBlockModel::roleNames() const {
    return {{BlockIdRole, "blockId"},         {NameRole, "name"},
            {LabelRole, "label"},             {TooltipRole, "tooltip"},
            {OfflineRole, "offline"},         {BlockXRole, "blockX"},
            {BlockWidthRole, "blockWidth"},   {FillColorRole, "fillColor"},
            {StrokeColorRole, "strokeColor"}, {HatchColorRole, "hatchColor"},
            {NameColorRole, "nameColor"},     {LabelColorRole, "labelColor"}};
}

}  // namespace qv::ui
