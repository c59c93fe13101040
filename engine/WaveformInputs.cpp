/*
 * Builds a flat window: a count of 4 puts values at 0.125, 0.375, 0.625 and 0.875.
 */
#include "engine/WaveformInputs.h"

#include <algorithm>

namespace qv {

WaveformWindow WaveformWindow::uniform(float value, int count) {
    const int n = std::max(count, 1);
    return WaveformWindow{std::vector<float>(static_cast<size_t>(n), value), 0.5f / n, 1.0f / n};
}

}  // namespace qv
