/*
 * Typed reads that rest on the virtual object() lookup, and a store that keeps its values in a
 * map. storedBool accepts nothing but a Boolean, while boolValue and doubleValue convert and fall
 * back to false or 0.
 */
#include "app/model/UserDefaults.h"

#include "app/model/SettingsValues.h"

namespace qv {

std::optional<bool> UserDefaults::storedBool(const QString& key) const {
    const auto value = object(key);
    // A stored integer 1 gives nothing here, even where boolValue would convert it.
    if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
    return value->toBool();
}

bool UserDefaults::boolValue(const QString& key) const {
    const auto value = object(key);
    return value ? settings::flagOf(*value).value_or(false) : false;
}

double UserDefaults::doubleValue(const QString& key) const {
    const auto value = object(key);
    return value ? settings::numberOf(*value).value_or(0.0) : 0.0;
}

std::optional<QVariant> InMemoryUserDefaults::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryUserDefaults::set(const QString& key, const QVariant& value) { values_[key] = value; }

void InMemoryUserDefaults::remove(const QString& key) { values_.erase(key); }

void InMemoryUserDefaults::removeAll() { values_.clear(); }

}  // namespace qv
