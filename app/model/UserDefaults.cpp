#include "app/model/UserDefaults.h"

namespace qv {

std::optional<bool> UserDefaults::storedBool(const QString& key) const {
    const auto value = object(key);
    if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
    return value->toBool();
}

bool UserDefaults::boolValue(const QString& key) const {
    const auto value = object(key);
    if (!value) return false;
    switch (value->typeId()) {
        case QMetaType::Bool:
            return value->toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return value->toDouble() != 0.0;
        case QMetaType::QString: {
            const QString text = value->toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("yes")) return true;
            bool ok = false;
            const double number = text.toDouble(&ok);
            return ok && number != 0.0;
        }
        default:
            return false;
    }
}

double UserDefaults::doubleValue(const QString& key) const {
    const auto value = object(key);
    if (!value) return 0.0;
    switch (value->typeId()) {
        case QMetaType::Bool:
            return value->toBool() ? 1.0 : 0.0;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return value->toDouble();
        case QMetaType::QString: {
            bool ok = false;
            const double number = value->toString().trimmed().toDouble(&ok);
            return ok ? number : 0.0;
        }
        default:
            return 0.0;
    }
}

std::optional<QVariant> InMemoryUserDefaults::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryUserDefaults::set(const QString& key, const QVariant& value) { values_[key] = value; }

void InMemoryUserDefaults::remove(const QString& key) { values_.erase(key); }

}  // namespace qv
