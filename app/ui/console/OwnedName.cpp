#include "app/ui/console/OwnedName.h"

namespace qv::ui {

QString ownedName(const QString& owner, const QString& label) {
    if (owner.isEmpty()) return label;
    if (label.isEmpty()) return owner;
    QString lowered = label;
    // An acronym keeps its capitals ("LTC", "MIDI").
    if (lowered.size() < 2 || !lowered.at(1).isUpper()) lowered[0] = lowered.at(0).toLower();
    return owner + QLatin1Char(' ') + lowered;
}

}  // namespace qv::ui
