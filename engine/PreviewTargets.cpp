/*
 * Keeps one rounded size per view label and derives from them the size and marker scale of the
 * shared preview. The results of set() and clear() tell the caller whether the table changed.
 */
#include "engine/PreviewTargets.h"

#include <algorithm>
#include <limits>

namespace qv {
namespace {

constexpr float kNominalWidth = 1920.0f;
constexpr float kMinInflation = 0.5f;
constexpr float kMaxInflation = 3.5f;

}  // namespace

int64_t PreviewTargets::roundedUp(int64_t pixels) {
    constexpr int64_t kLargest =
        int64_t(std::numeric_limits<int>::max()) / kRounding * kRounding;
    // The largest multiple that fits an int is 2147483520. Returning early also keeps the addition
    // below from overflowing.
    if (pixels >= kLargest) return kLargest;
    // 1025 becomes 1152 / 128 = 9 units, so 1152; 1024 stays 1024.
    return (pixels + kRounding - 1) / kRounding * kRounding;
}

bool PreviewTargets::set(const std::string& label, int64_t width, int64_t height) {
    if (width < 1 || height < 1) return false;
    const Size rounded{roundedUp(width), roundedUp(height)};
    const auto found = sizes_.find(label);
    if (found != sizes_.end() && found->second == rounded) return false;
    sizes_[label] = rounded;
    return true;
}

bool PreviewTargets::clear(const std::string& label) { return sizes_.erase(label) > 0; }

PreviewTargets::Size PreviewTargets::needed() const {
    Size size;
    // Views of 1024 x 768 and 640 x 1152 need 1024 x 1152, a size neither reported.
    for (const auto& [label, s] : sizes_) {
        size.width = std::max(size.width, s.width);
        size.height = std::max(size.height, s.height);
    }
    return size;
}

float PreviewTargets::markerInflation(bool cardOutputActive, bool compositorExists) const {
    if (cardOutputActive || !compositorExists) return 1.0f;
    const int64_t widest = needed().width;
    if (widest < 1) return 1.0f;
    // A widest view of 640 gives 3.0; 512 would give 3.75 and is held at 3.5.
    return std::clamp(kNominalWidth / float(widest), kMinInflation, kMaxInflation);
}

std::string PreviewTargets::describe() const {
    if (sizes_.empty()) return "[:]";
    std::string text = "[";
    bool first = true;
    for (const auto& [label, s] : sizes_) {
        if (!first) text += ", ";
        first = false;
        text += "\"" + label + "\": (w: " + std::to_string(s.width) +
                ", h: " + std::to_string(s.height) + ")";
    }
    return text + "]";
}

}  // namespace qv
