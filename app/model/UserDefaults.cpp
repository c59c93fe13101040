#include "app/model/UserDefaults.h"

namespace qv {

std::optional<bool> UserDefaults::storedBool(const QString& key) const {
    const auto value = object(key);
    if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
    return value->toBool();
}

std::optional<QVariant> InMemoryUserDefaults::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryUserDefaults::set(const QString& key, const QVariant& value) { values_[key] = value; }

void InMemoryUserDefaults::remove(const QString& key) { values_.erase(key); }

}  // namespace qv
