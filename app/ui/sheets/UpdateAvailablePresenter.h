#pragma once

// The console's sheet for a newer version found by the launch-time check: "Quorvelle Pro
// {latest} is available. You have {current}." with "Later" and "Download". "Download" (also
// Return, the default button) opens the record's download address through the UrlOpener and
// then closes the sheet, whatever the open answered; "Later", the close icon and Escape only
// close it. It records no choice.
// Thread: main.

#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "app/model/AvailableUpdate.h"
#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class UrlOpener;

class UpdateAvailablePresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    // `opener` must outlive the presenter.
    UpdateAvailablePresenter(const AvailableUpdate& update, UrlOpener& opener,
                             QObject* parent = nullptr);

    QString message() const { return message_; }
    QUrl downloadUrl() const { return downloadUrl_; }

protected:
    bool onExit(Exit exit) override;

private:
    QString message_;
    QUrl downloadUrl_;
    UrlOpener& opener_;
};

}  // namespace qv::ui
