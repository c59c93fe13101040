#pragma once

// The sheet that the Getting Started window shows before it asks the system for the
// Accessibility permission: what the permission is used for and what happens next. "Continue"
// closes the sheet and then calls `onContinue` (which asks for the permission); "Cancel", the
// close icon and Escape only close it.
// Thread: main.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class AccessibilityExplanationPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(QString explanation READ explanation CONSTANT)

public:
    // `purpose` and `detail` are verb phrases put into the explanation as they are.
    AccessibilityExplanationPresenter(const QString& purpose, const QString& detail,
                                      std::function<void()> onContinue,
                                      QObject* parent = nullptr);

    // Two paragraphs joined by two line breaks.
    QString explanation() const { return explanation_; }

protected:
    bool onExit(Exit exit) override;

private:
    QString explanation_;
    std::function<void()> onContinue_;
};

}  // namespace qv::ui
