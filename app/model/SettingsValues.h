#pragma once

#include <QVariant>
#include <QVariantList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include "app/model/SrgbColor.h"

namespace qv::settings {

// The value limited to [lo, hi]: lo for anything not above lo (NaN included), hi above hi.
inline double clamped(double value, double lo, double hi) {
    const double v = lo < value ? value : lo;
    return v <= hi ? v : hi;
}

inline bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

// The one conversion rule of stored settings, shared by the model's reads and the engine's:
// a Boolean reads as 0 or 1, a number as itself, a text when it reads "true", "yes", "false",
// "no" (any case) or a number. Anything else (a list, a text that says nothing) does not convert;
// the model then reads false or 0, the engine its default.
inline std::optional<double> numberOf(const QVariant& value) {
    if (isNumber(value)) return value.toDouble();
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes")) return 1.0;
        if (text == QLatin1String("false") || text == QLatin1String("no")) return 0.0;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok) return number;
    }
    return std::nullopt;
}

inline std::optional<bool> flagOf(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    const auto number = numberOf(value);
    if (!number) return std::nullopt;
    return *number != 0.0;
}

// A whole number: the number's integral part (2.5 reads 2); nothing beyond 64 bits.
inline std::optional<int64_t> integerOf(const QVariant& value) {
    const auto number = numberOf(value);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const double whole = std::trunc(*number);
    // 2^63 is exactly representable; every double below it in magnitude fits.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
    return int64_t(whole);
}

// A stored colour: a list of exactly four numbers from 0 to 1, red, green, blue, alpha. Any
// other component (the compositor takes them as floats) leaves the colour unread.
inline std::optional<SrgbColor> color(const std::optional<QVariant>& value) {
    if (!value || value->typeId() != QMetaType::QVariantList) return std::nullopt;
    const QVariantList list = value->toList();
    if (list.size() != 4) return std::nullopt;
    for (const QVariant& item : list) {
        if (!isNumber(item)) return std::nullopt;
        const double component = item.toDouble();
        if (!(component >= 0.0 && component <= 1.0)) return std::nullopt;
    }
    return SrgbColor{list[0].toDouble(), list[1].toDouble(), list[2].toDouble(),
                     list[3].toDouble()};
}

inline QVariant colorValue(const SrgbColor& color) {
    return QVariantList{color.red, color.green, color.blue, color.alpha};
}

// A stored band list: every element an integer (a whole number read back from a file counts).
inline std::optional<std::set<int>> intSet(const std::optional<QVariant>& value) {
    if (!value || value->typeId() != QMetaType::QVariantList) return std::nullopt;
    std::set<int> result;
    for (const QVariant& item : value->toList()) {
        if (!isNumber(item)) return std::nullopt;
        const double number = item.toDouble();
        if (number != std::trunc(number) || std::abs(number) > 1e9) return std::nullopt;
        result.insert(int(number));
    }
    return result;
}

inline QVariant intListValue(const std::set<int>& values) {
    QVariantList list;
    for (int value : values) list.append(value);
    return list;
}

}  // namespace qv::settings
