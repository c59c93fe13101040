#pragma once

#include <string>

namespace qv {

// Why a movie that was open and playing can no longer be shown: its file was changed or removed
// under it, or its frames stopped decoding and the pump's recovery seeks did not bring them back.
struct MediaLoss {
    enum class Kind { undecodable, fileChanged, fileGone };
    Kind kind = Kind::undecodable;
    // What happened, in the words of the engine's log (French, like its other lines).
    std::string detail;
};

}  // namespace qv
