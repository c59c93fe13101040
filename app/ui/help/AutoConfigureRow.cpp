/*
 * The stored status decides the line and colour shown, and a click only calls the owner's
 * callback, which leaves status changes to setStatus.
 */
#include "app/ui/help/AutoConfigureRow.h"

#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

void AutoConfigureRow::setStatus(MIDIConfigStatus status) {
    // Equality includes the message, so a second failure with another sentence still notifies.
    if (status == status_) return;
    status_ = std::move(status);
    emit statusChanged();
}

void AutoConfigureRow::setManualSteps(QString steps) {
    // Empty steps would flip automatic(), which QML reads as CONSTANT.
    if (automatic() || steps.isEmpty() || steps == manualSteps_) return;
    manualSteps_ = std::move(steps);
    emit manualStepsChanged();
}

bool AutoConfigureRow::hasStatusLine() const {
    return status_.kind == MIDIConfigStatus::Kind::success ||
           status_.kind == MIDIConfigStatus::Kind::failure;
}

QString AutoConfigureRow::statusLine() const {
    switch (status_.kind) {
    case MIDIConfigStatus::Kind::success: return kSuccessLine;
    case MIDIConfigStatus::Kind::failure: return status_.message;
    case MIDIConfigStatus::Kind::idle:
    case MIDIConfigStatus::Kind::running: break;
    }
    return {};
}

QColor AutoConfigureRow::statusColor() const {
    // Idle and running also give green, but their line is empty.
    return status_.kind == MIDIConfigStatus::Kind::failure ? ProTheme::playheadRed()
                                                           : ProTheme::green();
}

void AutoConfigureRow::click() {
    // Calling an empty std::function would throw.
    if (running() || !automatic() || !action_) return;
    action_();
}

}  // namespace qv::ui
