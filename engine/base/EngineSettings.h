#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

inline constexpr std::string_view kDiagnosticLoggingEnabledKey = "diagnosticLoggingEnabled";

// How the engine reads user settings: typed reads of a key with a default for an absent key
// (or a value of another type). The application backs it with its settings store.
// Thread: any (implementations lock inside).
class EngineSettings {
public:
    virtual ~EngineSettings() = default;

    virtual bool boolValue(std::string_view key, bool fallback) const = 0;
    virtual int64_t intValue(std::string_view key, int64_t fallback) const = 0;
    virtual double doubleValue(std::string_view key, double fallback) const = 0;
    virtual std::string stringValue(std::string_view key, std::string_view fallback) const = 0;
    virtual bool contains(std::string_view key) const = 0;

    // Mirror of the `diagnosticLoggingEnabled` setting in an atomic, because real-time threads
    // read it. Implementations keep it current on every change of that key.
    bool diagnosticLoggingEnabled() const {
        return diagnosticLogging_.load(std::memory_order_relaxed);
    }

    // The process-wide settings the engine reads. Until one is installed, an empty in-memory
    // store answers (every key absent). The installed object must live until the process ends
    // or another one is installed.
    static void install(std::shared_ptr<EngineSettings> settings);
    static EngineSettings& current();

protected:
    void setDiagnosticMirror(bool on) { diagnosticLogging_.store(on, std::memory_order_relaxed); }

private:
    std::atomic<bool> diagnosticLogging_{false};
};

// Settings held in memory: tests, and the default before the application installs its own.
class InMemorySettings final : public EngineSettings {
public:
    using Value = std::variant<bool, int64_t, double, std::string>;

    void set(std::string_view key, Value value);
    void remove(std::string_view key);

    bool boolValue(std::string_view key, bool fallback) const override;
    int64_t intValue(std::string_view key, int64_t fallback) const override;
    double doubleValue(std::string_view key, double fallback) const override;
    std::string stringValue(std::string_view key, std::string_view fallback) const override;
    bool contains(std::string_view key) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;  // guarded by mutex_
};

}  // namespace qv
