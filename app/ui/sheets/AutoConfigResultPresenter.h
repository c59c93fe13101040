#pragma once

// The sheet that reports how an automatic Pro Tools set-up ended: a green check or an orange
// triangle, the title as given, the optional message (grey on success, red on failure), the
// optional reminder with its line breaks, and a note when the application is not trusted for
// Accessibility, asked once when the sheet is made (without the system's prompt). "OK" is the
// default button; every exit (OK, Return, the close icon, Escape) only closes the sheet.
// Thread: main.

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ax {
class Accessibility;
}

namespace qv::ui {

class AutoConfigResultPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(bool hasMessage READ hasMessage CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QColor messageColor READ messageColor CONSTANT)
    Q_PROPERTY(bool hasReminder READ hasReminder CONSTANT)
    Q_PROPERTY(QString reminder READ reminder CONSTANT)
    Q_PROPERTY(bool showsTrustNote READ showsTrustNote CONSTANT)
    Q_PROPERTY(QString trustNote READ trustNote CONSTANT)

public:
    AutoConfigResultPresenter(const QString& title, bool succeeded,
                              const std::optional<QString>& message,
                              const std::optional<QString>& reminder,
                              ax::Accessibility& accessibility, QObject* parent = nullptr);

    bool hasMessage() const { return message_.has_value(); }
    QString message() const { return message_.value_or(QString()); }
    QColor messageColor() const { return messageColor_; }
    bool hasReminder() const { return reminder_.has_value(); }
    QString reminder() const { return reminder_.value_or(QString()); }
    bool showsTrustNote() const { return showsTrustNote_; }
    QString trustNote() const { return trustNoteText(); }
    static QString trustNoteText();

protected:
    bool onExit(Exit exit) override;

private:
    std::optional<QString> message_;
    QColor messageColor_;
    std::optional<QString> reminder_;
    bool showsTrustNote_ = false;
};

}  // namespace qv::ui
