#pragma once

// The reel track's blocks as a list model for the view: one row per reel block, left to right,
// with its place, its texts and its colours. A new list with the same ids in the same order
// updates the rows in place (the delegates and their hover state stay); any other list resets
// the model.
// Thread: main.

#include <QAbstractListModel>
#include <QColor>
#include <QString>

#include <vector>

namespace qv::ui {

class ReelBlockModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        BlockIdRole = Qt::UserRole + 1,
        NameRole,
        LabelRole,
        TooltipRole,
        OfflineRole,
        BlockXRole,
        BlockWidthRole,
        FillColorRole,
        StrokeColorRole,
        HatchColorRole,
        NameColorRole,
        LabelColorRole,
    };

    struct Row {
        QString id;
        QString name;
        // The timecode span of a loaded reel, "MEDIA OFFLINE" for an offline one.
        QString label;
        QString tooltip;
        bool offline = false;
        double x = 0;
        double width = 0;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }

    // The colours of a block (the view's fill, hatch, outline and texts).
    static QColor fillColor(bool offline);
    static QColor strokeColor(bool offline);
    static QColor hatchColor();
    static QColor nameColor(bool offline);
    static QColor labelColor(bool offline);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Row> rows_;
};

}  // namespace qv::ui
