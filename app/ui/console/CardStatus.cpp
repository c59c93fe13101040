/*
 * Picks one theme colour from two optional readings, without keeping state.
 */
#include "app/ui/console/CardStatus.h"

#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

QColor genlockColor(const std::optional<CardHealth>& health) {
    // The empty test comes first: the reading may be dereferenced only after it.
    if (!health || !health->running) return ProTheme::textSecondary();
    if (health->scheduleFailures > 0) return ProTheme::orange();
    return ProTheme::green();
}

QColor deckLinkStatusColor(const std::optional<std::string>& deviceName,
                           const std::optional<CardHealth>& health) {
    if (!deviceName) return ProTheme::playheadRed();
    return genlockColor(health);
}

}  // namespace qv::ui
