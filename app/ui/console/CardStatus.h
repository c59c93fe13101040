#pragma once

// The colour rules of the card output's status: the footer's genlock read-out and the header's
// card chip share them.
// Thread: any (pure functions).

#include <QColor>

#include <optional>
#include <string>

#include "app/decklink/CardOutputPort.h"

namespace qv::ui {

// From the last health reading: secondary text while there is none or the output is not
// running, orange while it reports schedule failures, green otherwise.
QColor genlockColor(const std::optional<CardHealth>& health);

// The header's card chip: red without a card device name (no card), else genlockColor().
QColor deckLinkStatusColor(const std::optional<std::string>& deviceName,
                           const std::optional<CardHealth>& health);

}  // namespace qv::ui
