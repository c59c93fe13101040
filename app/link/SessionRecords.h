#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Records that the Pro Tools session keeps for the application and the plug-in link carries.
// Plain data, free of Qt. They are the link's words, so they live here; the model and the views
// above it take them from the link.

// One band look as the session stores it. Placement values are fractions of the output frame;
// `height` is the band's half-height, `verticalPosition` its centre line from the top edge.
struct SessionBandSettings {
    int band = 0;
    std::string label;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
    double height = 0.0;
    double verticalPosition = 0.0;
    double gain = 1.0;
    std::string source;
    bool expanded = true;

    friend bool operator==(const SessionBandSettings&, const SessionBandSettings&) = default;
};

// A reel as the session stores it.
struct SavedReelEntry {
    std::string path;
    double startSeconds = 0.0;
    double durationSeconds = 0.0;

    friend bool operator==(const SavedReelEntry&, const SavedReelEntry&) = default;
};

}  // namespace qv
