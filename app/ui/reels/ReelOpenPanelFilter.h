#pragma once

// The proxy model of reel import's open panel (a non-native QFileDialog over its file system
// model): files the file gate refuses lose ItemIsEnabled, so the panel greys them out and they
// cannot be chosen; folders stay enabled and can be opened.
// Thread: main.

#include <QSortFilterProxyModel>

namespace qv::ui {

class ReelOpenPanelFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

}  // namespace qv::ui
