#include "app/learn/ByteCountText.h"

#include <array>

namespace qv {

std::string byteCountText(int64_t bytes) {
    if (bytes <= 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";

    struct Unit {
        const char* name;
        int decimals;
    };
    constexpr std::array<Unit, 6> kUnits{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    const auto value = static_cast<uint64_t>(bytes);
    uint64_t unitBytes = 1000;
    for (size_t i = 0; i < kUnits.size(); ++i, unitBytes *= 1000) {
        const Unit& unit = kUnits[i];
        uint64_t scale = 1;  // 10^decimals
        for (int d = 0; d < unit.decimals; ++d) scale *= 10;
        // The count in hundredths (or tenths, or units) of this unit, rounded half up; computed
        // in integers, so 3,378,835,456 bytes give exactly 338 hundredths of a GB.
        const uint64_t step = unitBytes / scale;
        const uint64_t scaled = value / step + (value % step >= step / 2 ? 1 : 0);
        if (scaled >= 1000 * scale && i + 1 < kUnits.size()) continue;
        std::string text = std::to_string(scaled / scale);
        std::string fraction = std::to_string(scaled % scale + scale).substr(1);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += "." + fraction;
        return text + " " + unit.name;
    }
    return {};  // not reached: the last unit always answers
}

}  // namespace qv
