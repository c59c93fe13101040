#pragma once

// The console's list of files that an import did not take: a title as given, one row per file
// (name and reason) in a list that scrolls beyond 260 points, an optional note under it and an
// "OK" button. Every exit (OK, the close icon, Escape) closes the sheet and then calls `onOK`;
// Return does nothing. An empty list still shows this sheet, with an empty list.
// Thread: main.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/ui/sheets/ReelAlertRequest.h"
#include "app/ui/sheets/ReelExclusionListModel.h"
#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class ReelExclusionsPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(qv::ui::ReelExclusionListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasFooter READ hasFooter CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(qreal listMaxHeight READ listMaxHeight CONSTANT)

public:
    ReelExclusionsPresenter(const QString& title, std::vector<ReelExclusion> items,
                            const std::optional<QString>& footer, std::function<void()> onOK,
                            QObject* parent = nullptr);

    static constexpr qreal kListMaxHeight = 260;

    ReelExclusionListModel* rows() { return &rows_; }
    bool hasFooter() const { return footer_.has_value(); }
    QString footer() const { return footer_.value_or(QString()); }
    qreal listMaxHeight() const { return kListMaxHeight; }

protected:
    bool onExit(Exit exit) override;

private:
    ReelExclusionListModel rows_;
    std::optional<QString> footer_;
    std::function<void()> onOK_;
};

}  // namespace qv::ui
