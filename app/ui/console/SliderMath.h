#pragma once

// The console slider's numbers: where the thumb and the detent marks sit on a control of a given
// width, which value a pointer position sets (clamp, step grid, detents), and how far one
// accessibility increment or decrement moves the value.
//
// The control is `thumbDiameter` (d) tall; the thumb travels over the usable width
// w = max(1, W − d), so its left edge touches the left end at the lower bound and its right edge
// the right end at the upper bound. A control narrower than its thumb still maps the whole range
// onto one point of pointer travel. A range whose bounds are equal is never built.
// Thread: any (pure).

#include <optional>
#include <vector>

namespace qv::ui {

struct SliderSpec {
    double lower = 0;
    double upper = 1;
    // Quantum of a drag; 0 or less is continuous. The grid is anchored at 0, not at `lower`.
    double step = 0;
    // Values the thumb snaps to, tried in this order.
    std::vector<double> detents;
};

namespace SliderMath {

// The width a detent must be nearer than to catch a value, as a share of the range.
inline constexpr double kDetentReach = 0.03;

double usableWidth(double width, double thumbDiameter);
// The thumb's centre, from the control's leading edge.
double thumbCentre(double value, const SliderSpec& spec, double width, double thumbDiameter);
// The centre of the mark of detent `t`.
double detentCentre(double t, const SliderSpec& spec, double width, double thumbDiameter);

// Where a drag's raw value settles: on the step grid (halves away from zero), then on the
// first detent strictly within reach, then within the bounds.
double settle(double value, const SliderSpec& spec);
// The value a drag sets with the pointer at `x` in the control's own coordinates.
double valueAtPointer(double x, const SliderSpec& spec, double width, double thumbDiameter);

enum class Adjustment { increment, decrement };
// One accessibility step: the slider's own step when it is above 0, else a twentieth of the
// range.
double accessibilityStep(const SliderSpec& spec);
// The value after one increment or decrement: moved by one step and held within the bounds,
// neither put on the step grid nor snapped to a detent.
double adjusted(double value, const SliderSpec& spec, Adjustment direction);

}  // namespace SliderMath
}  // namespace qv::ui
