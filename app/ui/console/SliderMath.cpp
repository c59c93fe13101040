/*
 * Converts between slider values and positions on the control, and settles or steps a value. A
 * drag runs through valueAtPointer(), which clamps the pointer and hands the raw value to
 * settle(); accessibility steps go through adjusted() and skip settling.
 */
#include "app/ui/console/SliderMath.h"

#include <algorithm>
#include <cmath>

namespace qv::ui::SliderMath {
namespace {

double clampTo(double value, double lower, double upper) {
    return std::min(std::max(value, lower), upper);
}

double fraction(double value, const SliderSpec& spec) {
    // Divides by the range, so the bounds must differ.
    return (value - spec.lower) / (spec.upper - spec.lower);
}

}  // namespace

double usableWidth(double width, double thumbDiameter) {
    return std::max(1.0, width - thumbDiameter);
}

double thumbCentre(double value, const SliderSpec& spec, double width, double thumbDiameter) {
    return thumbDiameter / 2 + usableWidth(width, thumbDiameter) * fraction(value, spec);
}

double detentCentre(double t, const SliderSpec& spec, double width, double thumbDiameter) {
    return usableWidth(width, thumbDiameter) * fraction(t, spec) + thumbDiameter / 2;
}

double settle(double value, const SliderSpec& spec) {
    double v = value;
    // std::round takes halves away from zero.
    if (spec.step > 0) v = spec.step * std::round(v / spec.step);
    // On 0 to 10 with step 0.5 and a detent at 3.25, a raw 3.2 first rounds to 3.0; the reach is
    // 0.3, so the detent catches it and gives 3.25.
    const double reach = kDetentReach * (spec.upper - spec.lower);
    for (double t : spec.detents) {
        if (std::abs(t - v) < reach) {
            v = t;
            break;
        }
    }
    // Clamping comes last because the grid starts at 0: with lower 0.7 and step 0.5, a raw 0.7
    // rounds to 0.5 and is brought back to 0.7.
    return clampTo(v, spec.lower, spec.upper);
}

double valueAtPointer(double x, const SliderSpec& spec, double width, double thumbDiameter) {
    const double w = usableWidth(width, thumbDiameter);
    // With width 214 and diameter 14 the travel is 200, so x = 57 gives p = 50, a quarter of the
    // range.
    const double p = clampTo(x - thumbDiameter / 2, 0, w);
    return settle(spec.lower + (p / w) * (spec.upper - spec.lower), spec);
}

double accessibilityStep(const SliderSpec& spec) {
    return spec.step > 0 ? spec.step : (spec.upper - spec.lower) / 20;
}

double adjusted(double value, const SliderSpec& spec, Adjustment direction) {
    // Settling here could undo the step: on 0 to 60 the detent reach is 1.8, so a 0.5 step off a
    // detent would snap straight back.
    const double s = accessibilityStep(spec);
    switch (direction) {
        case Adjustment::increment:
            return std::min(value + s, spec.upper);
        case Adjustment::decrement:
            return std::max(value - s, spec.lower);
    }
    return value;
}

}  // namespace qv::ui::SliderMath
