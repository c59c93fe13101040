#pragma once

// The console's alert: a title and a message, both as given, and one button labelled as given.
// Every exit (the button, the close icon, Escape) closes the sheet and then calls `onOK`, so a
// flow waiting on the alert always goes on; Return does nothing.
// Thread: main.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class SimpleAlertPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    SimpleAlertPresenter(const QString& title, const QString& message, const QString& okLabel,
                         std::function<void()> onOK, QObject* parent = nullptr);

    QString message() const { return message_; }

protected:
    bool onExit(Exit exit) override;

private:
    QString message_;
    std::function<void()> onOK_;
};

}  // namespace qv::ui
