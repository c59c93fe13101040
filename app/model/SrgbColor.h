#pragma once

#include <QMetaType>

namespace qv {

// A colour of the user interface in the sRGB colour space, components 0...1 (opacity in alpha).
// Stored in the settings as [red, green, blue, alpha].
struct SrgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const SrgbColor&) const = default;
};

}  // namespace qv

Q_DECLARE_METATYPE(qv::SrgbColor)
