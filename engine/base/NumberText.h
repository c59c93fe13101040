#pragma once

#include <string>

namespace qv {

// The number form of the plug-in link and of our log lines: the shortest digits that read back as
// the same double; plain notation with at least one digit after the point from a magnitude of
// 0.0001 up ("3.0", "0.12", "3600.0"), exponent notation below that ("1e-05"). Never depends on
// the locale. Non-finite values read "nan", "inf" and "-inf" (the plug-in link never sends them).
std::string numberText(double value);

// Fixed point with the given number of decimals ("%.*f" in the C locale, whatever the locale).
std::string fixedText(double value, int decimals);
// "%+.*f": fixedText with a "+" before values whose sign bit is clear ("+50.0", "-0", "+0.0").
std::string signedFixedText(double value, int decimals);

}  // namespace qv
