#pragma once

// One place where a window presents modal sheets, one at a time: the window's SheetHost (an
// in-window modal popup) shows the view of `presenter` while `shown` is true. A presented sheet's
// dismiss action is dismiss(); the window's own state learns of it through `dismissed`.
//
//     presentation.present(std::make_unique<UpdateAvailablePresenter>(update, opener));
//     // QML: SheetHost { presentation: window.sheets }
//
// The presenter of the last sheet stays alive after it is dismissed (its view may still read it
// while it goes) and is deleted when the next sheet replaces it, or with the presentation.
// Thread: main.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class SheetPresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents sheets")
    Q_PROPERTY(qv::ui::SheetPresenter* presenter READ presenter NOTIFY presenterChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit SheetPresentation(QObject* parent = nullptr);
    ~SheetPresentation() override;

    SheetPresenter* presenter() const { return presenter_.get(); }
    bool shown() const { return shown_; }

    // Shows `presenter`'s sheet; a sheet still shown is closed first (without an exit of its
    // own: its presenter decides nothing more).
    void present(std::unique_ptr<SheetPresenter> presenter);
    // Closes the shown sheet and emits `dismissed`; nothing when none is shown.
    void dismiss();

signals:
    void presenterChanged();
    void shownChanged();
    // The shown sheet was closed by dismiss().
    void dismissed();

private:
    void setShown(bool shown);

    std::unique_ptr<SheetPresenter> presenter_;
    bool shown_ = false;
};

}  // namespace qv::ui
