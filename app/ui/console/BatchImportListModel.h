#pragma once

// The batch-import sheet's rows as a list model over the console's `batchImportRows`, with each
// row's shown texts computed here: the file name, the info line, the timecode text and
// convention, the one message line (the refusal, else the resolution warning, else the HDR
// warning) with its colour, and whether the row was refused (its tint and red outline).
// An edit that keeps the rows (the same ids in the same order) updates them in place, so a row's
// field keeps the keyboard focus while the user types; another list resets the model.
// Thread: main. The shared state must outlive the model.

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "app/ui/reels/BatchImportRow.h"

namespace qv::ui {

class ConsoleSharedState;

class BatchImportListModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the batch-import sheet")

public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        NameRole,
        InfoRole,
        TcTextRole,
        DropFrameRole,
        MessageRole,
        MessageColorRole,
        RefusedRole,
    };

    explicit BatchImportListModel(ConsoleSharedState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // ---- The row's texts ----
    // The last path component of the file's address.
    static QString fileName(const QUrl& url);
    // "1920×1080 · 25fps", "1920×1080 · 29.97fps".
    static QString infoLine(const VideoInfo& info);
    struct Message {
        QString text;
        QColor color;
        bool operator==(const Message&) const = default;
    };
    // The refusal in red; else "Different resolution (will be stretched to fit)", else "HDR
    // (shown as SDR everywhere)", both in orange; else no line.
    static std::optional<Message> messageFor(const BatchImportRow& row);

private:
    void sync();

    ConsoleSharedState& state_;
    std::vector<Uuid> ids_;
};

}  // namespace qv::ui
