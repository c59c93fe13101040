#include "app/ui/sheets/OffsetEntryText.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qv::ui {
namespace {

// Spaces (Unicode Zs) and tabs; line breaks are not trimmed.
bool isOffsetTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The C locale, whatever the process's: "12.5" must read as twelve and a half under fr_FR too.
locale_t offsetTextLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}  // namespace

std::optional<double> offsetEntryValue(const QString& text, double minimum, double maximum) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isOffsetTrimmed(text[begin]))
        ++begin;
    while (end > begin && isOffsetTrimmed(text[end - 1]))
        --end;
    const std::string bytes = text.mid(begin, end - begin).toStdString();
    // strtod skips leading white space itself; what the trim left (a line break) is refused.
    if (bytes.empty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* stop = nullptr;
    errno = 0;
    // Out of range (ERANGE) is taken as the conversion's result, ±HUGE_VAL, and clamped.
    const double value = strtod_l(bytes.c_str(), &stop, offsetTextLocale());
    if (stop != bytes.c_str() + bytes.size())
        return std::nullopt;
    if (std::isnan(value))
        return minimum;
    return std::clamp(value, minimum, maximum);
}

}  // namespace qv::ui
