/*
 * Starts from the base proxy's flags and clears only ItemIsEnabled.
 */
#include "app/ui/reels/ReelOpenPanelFilter.h"

#include <QFileSystemModel>

#include "app/ui/reels/ReelFileGate.h"

namespace qv::ui {

Qt::ItemFlags ReelOpenPanelFilter::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    if (!index.isValid()) return flags;
    // The path is asked of column 0, so every column of a refused row is greyed alike.
    const QString path =
        index.sibling(index.row(), 0).data(QFileSystemModel::FilePathRole).toString();
    if (!path.isEmpty() && ReelFileGate::isObviouslyNotVideo(path)) flags &= ~Qt::ItemIsEnabled;
    return flags;
}

}  // namespace qv::ui
