#pragma once

// The rows of the exclusion sheet: one file that an import left out per row, in the order given,
// with its name and the reason. A separator stands only between rows (above every row but the
// first).
// Thread: main.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "app/ui/sheets/ReelAlertRequest.h"

namespace qv::ui {

class ReelExclusionListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the exclusion sheet's presenter")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        DetailRole,
        SeparatorAboveRole,  // bool
    };

    explicit ReelExclusionListModel(std::vector<ReelExclusion> items, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<ReelExclusion> items_;
};

}  // namespace qv::ui
