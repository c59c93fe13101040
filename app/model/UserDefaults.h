#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <optional>

namespace qv {

// The application's user settings: one value per key, keeping its type (Boolean, integer,
// double, string, list). The model reads and writes its settings through it.
// Thread: main.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored object, or nothing when the key is absent.
    virtual std::optional<QVariant> object(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Erases every setting (the fresh start, right before the application relaunches).
    virtual void removeAll() = 0;

    // The stored value when it is a Boolean, else nothing.
    std::optional<bool> storedBool(const QString& key) const;
    // The stored value read as a Boolean or a double by the settings' conversion rule
    // (settings::flagOf, settings::numberOf); absent and what does not convert read false or 0.
    bool boolValue(const QString& key) const;
    double doubleValue(const QString& key) const;
};

// Settings held in memory: tests, and a model built before the settings file is opened.
class InMemoryUserDefaults final : public UserDefaults {
public:
    std::optional<QVariant> object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void removeAll() override;

private:
    std::map<QString, QVariant> values_;
};

}  // namespace qv
