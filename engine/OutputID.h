#pragma once

namespace qv {

// The three consumers of composed frames: the card, the console's preview and the pop-out window.
enum class OutputID { Card, ConsolePreview, Popout };

}  // namespace qv
