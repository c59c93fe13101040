#pragma once

// The text of a millisecond offset field as the number it stands for: what the video output
// offset sheet reads from its fields. No widget, so the rule can be tested and fuzzed alone.
// Thread: any.

#include <QString>

#include <optional>

namespace qv::ui {

// `text` without its spaces (Unicode Zs) and tabs at both ends, read in the C locale whatever
// the process's ("12.5", "1e2", "-inf"), clamped to `minimum`...`maximum`; a NaN reads as
// `minimum`. Nothing for an empty text, one with a line break at an end, or anything after the
// number.
std::optional<double> offsetEntryValue(const QString& text, double minimum, double maximum);

}  // namespace qv::ui
