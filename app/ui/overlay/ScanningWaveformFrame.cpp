/*
 * Computes the bars, playhead and marker of one picture from a time and a size, with no state kept
 * between calls. The time is split into whole bars passed, which shift the index into the height
 * pattern, and a fraction, which blends neighbouring heights so that the flow has no steps. The
 * second function turns a clock reading into such a time.
 */
#include "app/ui/overlay/ScanningWaveformFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::ui {

namespace {
constexpr int64_t kReferenceDateUnixSeconds = 978'307'200;
}

const std::array<double, 28> ScanningWaveformFrame::kPattern = {
    0.24, 0.42, 0.68, 0.9,  0.74, 1.0,  0.62, 0.38, 0.2, 0.14, 0.34, 0.58, 0.82, 0.96,
    0.72, 0.88, 0.5,  0.28, 0.16, 0.36, 0.64, 0.78, 1.0, 0.7,  0.46, 0.6,  0.3,  0.18};

ScanningWaveformFrame ScanningWaveformFrame::at(double t, double width, double height) {
    ScanningWaveformFrame frame;
    const double p = kBarsPerSecond * t;
    // Floor, not truncation, keeps r from 0 up to 1 for negative times too: t = -0.1 gives p =
    // -0.4, whole = -1 and r = 0.6.
    const double whole = std::floor(p);
    const auto k = static_cast<int64_t>(whole);
    const double r = p - whole;
    const auto n = static_cast<int64_t>(std::floor(width / kBarPitch));
    const double m = width / 2;
    const auto count = static_cast<int64_t>(kPattern.size());
    // The remainder of a negative index is negative in C++, so count is added and the remainder
    // taken again: -1 becomes 27.
    auto patternAt = [&](int64_t index) { return kPattern[((index % count) + count) % count]; };

    frame.bars.reserve(static_cast<size_t>(std::max<int64_t>(n, 0)));
    for (int64_t i = 0; i < n; ++i) {
        const double a = patternAt(i + k);
        const double b = patternAt(i + k + 1);
        const double v = a + r * (b - a);
        const double h = std::max(height * v, kMinBarHeight);
        const double x = (static_cast<double>(i) + 0.5) * kBarPitch;
        frame.bars.push_back(Bar{{x - kBarWidth / 2, height / 2 - h / 2, kBarWidth, h},
                                 x < m ? Tint::white : Tint::accent});
    }
    frame.playhead = {m - kPlayheadWidth / 2, 0, kPlayheadWidth, height};
    frame.marker = {Point{m - 4, 0}, Point{m + 4, 0}, Point{m, 6}};
    return frame;
}

double ScanningWaveformFrame::secondsSinceReferenceDate(
    std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<nanoseconds>(time.time_since_epoch()).count();
    const int64_t sinceReference = sinceEpoch - kReferenceDateUnixSeconds * 1'000'000'000LL;
    return static_cast<double>(sinceReference) / 1e9;
}

}  // namespace qv::ui
