#pragma once

// The C++ side of one modal sheet: what the dialog frame shows (width, header icon, title,
// spacing, footer labels, whether Return presses the primary button) and what the sheet's exits
// do. Each sheet has a presenter of its own made from this base, and a view of the same name
// (UpdateAvailablePresenter, sheets/UpdateAvailableView.qml) whose root is a DialogChrome bound to it.
//
// Exits: the close icon and Escape call cancel(), the footer buttons primary() and secondary().
// A sheet has one exit: the first one runs, every later one (Escape and a click arriving together
// while the sheet closes) does nothing. dismissThen() is the exit of a sheet that closes itself:
// the presentation's dismiss action first, then the sheet's callback, in the same call.
//
// Thread: main.

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv::ui {

// The frame's parameters of one sheet.
struct SheetChrome {
    int width = 485;
    // Empty: the application icon in a square of `appIconSide`; else this symbol at 26 in
    // `symbolTint`.
    QString symbolName;
    QColor symbolTint;
    int appIconSide = 34;
    QString title;
    qreal titleSize = 14.5;
    int contentSpacing = 16;
    QString primaryLabel;
    // Empty: a one-button footer.
    QString secondaryLabel;
    // Return presses the primary button (the sheet's default button).
    bool primaryIsDefault = false;
};

class SheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(QUrl viewUrl READ viewUrl CONSTANT)
    Q_PROPERTY(int sheetWidth READ sheetWidth CONSTANT)
    Q_PROPERTY(QString symbolName READ symbolName CONSTANT)
    Q_PROPERTY(QColor symbolTint READ symbolTint CONSTANT)
    Q_PROPERTY(int appIconSide READ appIconSide CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(qreal titleSize READ titleSize CONSTANT)
    Q_PROPERTY(int contentSpacing READ contentSpacing CONSTANT)
    Q_PROPERTY(QString primaryLabel READ primaryLabel CONSTANT)
    Q_PROPERTY(QString secondaryLabel READ secondaryLabel CONSTANT)
    Q_PROPERTY(bool primaryIsDefault READ primaryIsDefault CONSTANT)

public:
    ~SheetPresenter() override;

    // The view that draws this sheet (qrc:/Quorvelle/Ui/<View>.qml).
    QUrl viewUrl() const { return viewUrl_; }
    const SheetChrome& chrome() const { return chrome_; }
    int sheetWidth() const { return chrome_.width; }
    QString symbolName() const { return chrome_.symbolName; }
    QColor symbolTint() const { return chrome_.symbolTint; }
    int appIconSide() const { return chrome_.appIconSide; }
    QString title() const { return chrome_.title; }
    qreal titleSize() const { return chrome_.titleSize; }
    int contentSpacing() const { return chrome_.contentSpacing; }
    QString primaryLabel() const { return chrome_.primaryLabel; }
    QString secondaryLabel() const { return chrome_.secondaryLabel; }
    bool primaryIsDefault() const { return chrome_.primaryIsDefault; }

    // The presentation's dismiss action: closes the sheet. Set by the presentation that shows it.
    void setDismissAction(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }

    // The close icon and Escape.
    Q_INVOKABLE void cancel();
    // The footer's primary button (and Return when it is the default button).
    Q_INVOKABLE void primary();
    // The footer's secondary button.
    Q_INVOKABLE void secondary();

    // True once an exit has run.
    bool exited() const { return exited_; }

protected:
    SheetPresenter(const QString& viewName, SheetChrome chrome, QObject* parent);

    enum class Exit { cancel, primary, secondary };
    // What `exit` does; called for the first exit only. Message sheets call dismissThen() and
    // answer true. False: the sheet stays open and a later exit runs (an entry that was refused).
    virtual bool onExit(Exit exit) = 0;

    // Calls the dismiss action, then `callback` (when given).
    void dismissThen(const std::function<void()>& callback = {});

private:
    void exit(Exit exit);

    QUrl viewUrl_;
    SheetChrome chrome_;
    std::function<void()> dismiss_;
    bool exited_ = false;
};

}  // namespace qv::ui
