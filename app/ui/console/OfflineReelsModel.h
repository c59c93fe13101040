#pragma once

// The offline card's rows: one per offline reel, keyed by its path, in the order of the model's
// offline reels. The source card's controller computes every row.
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "app/ui/console/KeyedListModel.h"

namespace qv::ui {

struct OfflineReelRow {
    QString path;
    // The path's last component: shown middle-elided, and whole in the row's hint.
    QString fileName;
    QString reasonText;
    QString startText;

    const QString& key() const { return path; }
};

class OfflineReelsModel : public KeyedListModel<OfflineReelRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the source card's controller")

public:
    enum Role { PathRole = Qt::UserRole + 1, FileNameRole, ReasonTextRole, StartTextRole };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace qv::ui
