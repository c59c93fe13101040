#pragma once

// The readouts of the console's look sliders, one function per form. Every text is built
// without the locale (a point before the decimal, a hyphen-minus before a negative number).
// Every conversion of a double to an integer goes through checkedInteger(): a value that is not
// finite (or beyond what an integer holds) reads "–" (an en dash) where the number would stand.
// Thread: any (pure).

#include <cstdint>
#include <optional>
#include <string>

namespace qv::ui::LookReadouts {

enum class Rounding { nearest, towardZero };
// `value` made an integer (nearest: halves away from zero), or nothing when the value is not
// finite or does not fit.
std::optional<int64_t> checkedInteger(double value, Rounding rounding);

// value × 100, rounded, then "%": 0.005 reads "1%".
std::string roundedPercent(double value);
// The whole percent of the value's place in lower … upper, truncated toward zero, then "%":
// 0.867 on 0 … 1 reads "86%", 0.082 on 0.05 … 0.5 reads "7%"; outside the range below 0% or
// above 100%.
std::string rangePercent(double value, double lower, double upper);
// "%.1f s": 7.5 reads "7.5 s".
std::string seconds(double value);
// "%.1f×": 1.4 reads "1.4×".
std::string multiplier(double value);
// The timecode box's positions: value × 100, truncated, then "%" (0.29 reads "28%": 0.29 × 100
// is just under 29 in binary).
std::string truncatedPercent(double value);
// The timecode box's size over the slider's range 0.02 … 0.42, truncated: 0.01 (which a session
// may hold) reads "-2%".
std::string timecodeSizePercent(double value);
// The timecode box's background: value × 100, rounded, a space and "%": 0.125 reads "13 %".
std::string spacedRoundedPercent(double value);

}  // namespace qv::ui::LookReadouts
