#pragma once

#include <array>
#include <string_view>

namespace qv {

// The three consumers of composed frames: the card, the console's preview and the pop-out window.
enum class OutputID { Card, ConsolePreview, Popout };

inline constexpr std::array<OutputID, 3> kAllOutputs = {OutputID::Card, OutputID::ConsolePreview,
                                                        OutputID::Popout};

// The output's name in log lines.
constexpr std::string_view outputName(OutputID output) {
    switch (output) {
        case OutputID::Card:
            return "card";
        case OutputID::ConsolePreview:
            return "consolePreview";
        case OutputID::Popout:
            return "popout";
    }
    return "card";
}

}  // namespace qv
