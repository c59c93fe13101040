#pragma once

// The debug sheet in the console's sheet host: DebugView over its controller (view
// debug/DebugSheet.qml). Its close button, "Done" and Escape go through the controller,
// which clears the model's showDebugPanel; the console's sheets then put it away.
// Thread: main. The controller must outlive the presenter.

#include <QtQml/qqmlregistration.h>

#include "app/ui/debug/DebugViewController.h"
#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class DebugSheetPresenter final : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's sheets")
    Q_PROPERTY(qv::ui::DebugViewController* controller READ controller CONSTANT)

public:
    explicit DebugSheetPresenter(DebugViewController& controller, QObject* parent = nullptr);

    DebugViewController* controller() const { return &controller_; }

protected:
    bool onExit(Exit exit) override;

private:
    DebugViewController& controller_;
};

}  // namespace qv::ui
