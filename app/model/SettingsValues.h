#pragma once

#include <QVariant>
#include <QVariantList>

#include <cmath>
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

// A stored colour: a list of exactly four numbers, red, green, blue, alpha.
inline std::optional<SrgbColor> color(const std::optional<QVariant>& value) {
    if (!value || value->typeId() != QMetaType::QVariantList) return std::nullopt;
    const QVariantList list = value->toList();
    if (list.size() != 4) return std::nullopt;
    for (const QVariant& item : list)
        if (!isNumber(item)) return std::nullopt;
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
