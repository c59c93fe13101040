#pragma once

#include <string>

namespace qv {

// One track row as Pro Tools shows it: its audio input and its type ("Audio Track", ...).
// The track input reader answers these; the model's learn plan asks for them through its reads.
struct TrackInput {
    std::string inputPath;
    std::string trackType;
    bool operator==(const TrackInput&) const = default;
};

}  // namespace qv
