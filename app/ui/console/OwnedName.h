#pragma once

// A control's name for assistive technology when the same label appears more than once in a
// window: the owner first, then the label in lower case ("Waveform 1" and "Vertical position"
// make "Waveform 1 vertical position"); the label alone without an owner.

#include <QString>

namespace qv::ui {

QString ownedName(const QString& owner, const QString& label);

}  // namespace qv::ui
