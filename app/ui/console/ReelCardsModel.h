#pragma once

// The multi-reel source cards: one row per placed reel, keyed by the reel's id, in the order of
// the model's reels. The source card's controller computes every row.
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantMap>

#include "app/ui/console/KeyedListModel.h"
#include "engine/Uuid.h"

namespace qv::ui {

struct ReelCardRow {
    Uuid id;
    QString name;
    QString startText;
    bool expanded = false;
    QString chevron;
    QString foldHint;
    QString learnHint;
    // The row's three buttons for assistive technology: the reel's name and what each does, so
    // that the rows' buttons differ.
    QString foldName;
    QString learnName;
    QString removeName;
    // reelDetailRows() of the reel.
    QVariantMap details;

    const Uuid& key() const { return id; }
};

class ReelCardsModel : public KeyedListModel<ReelCardRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the source card's controller")

public:
    enum Role {
        ReelIdRole = Qt::UserRole + 1,
        NameRole,
        StartTextRole,
        ExpandedRole,
        ChevronRole,
        FoldHintRole,
        LearnHintRole,
        DetailsRole,
        FoldNameRole,
        LearnNameRole,
        RemoveNameRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace qv::ui
