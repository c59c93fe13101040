/*
 * Holds the process-wide settings pointer and the in-memory store that answers until something is
 * installed. Installing takes a mutex, while current() only loads an atomic, so readers do not
 * wait for an install. In the store, one mutex covers the map and the updates of the logging
 * mirror, and each typed read converts only between a few types before it falls back.
 */
#include "engine/base/EngineSettings.h"

#include <vector>

namespace qv {
namespace {

std::mutex& installMutex() {
    static std::mutex mutex;
    return mutex;
}

// Installed settings stay alive for the process: raw readers on any thread may hold a reference.
std::atomic<EngineSettings*>& currentPointer() {
    static std::atomic<EngineSettings*> pointer{nullptr};
    return pointer;
}

}  // namespace

// The object is kept before its pointer is published, so a reader cannot get one that nothing
// owns. A null pointer brings the empty store back.
void EngineSettings::install(std::shared_ptr<EngineSettings> settings) {
    static std::vector<std::shared_ptr<EngineSettings>> keepAlive;
    std::lock_guard lock(installMutex());
    keepAlive.push_back(settings);
    currentPointer().store(settings.get());
}

EngineSettings& EngineSettings::current() {
    if (EngineSettings* s = currentPointer().load()) return *s;
    static InMemorySettings empty;
    return empty;
}

void InMemorySettings::set(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    if (key == kDiagnosticLoggingEnabledKey) {
        // Read here because the value is moved into the map below. The mirror changes under the
        // same lock as the map, so concurrent calls update both in one order.
        const bool* on = std::get_if<bool>(&value);
        setDiagnosticMirror(on && *on);
    }
    values_.insert_or_assign(std::string(key), std::move(value));
}

void InMemorySettings::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (key == kDiagnosticLoggingEnabledKey) setDiagnosticMirror(false);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

bool InMemorySettings::boolValue(std::string_view key, bool fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto b = std::get_if<bool>(&it->second)) return *b;
    if (auto i = std::get_if<int64_t>(&it->second)) return *i != 0;
    return fallback;
}

// A stored true reads as 1, but a double is not truncated: 2.5 gives the fallback.
int64_t InMemorySettings::intValue(std::string_view key, int64_t fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto i = std::get_if<int64_t>(&it->second)) return *i;
    if (auto b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
    return fallback;
}

// Whole numbers are widened, so a stored 3 reads as 3.0; a bool gives the fallback.
double InMemorySettings::doubleValue(std::string_view key, double fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto d = std::get_if<double>(&it->second)) return *d;
    if (auto i = std::get_if<int64_t>(&it->second)) return double(*i);
    return fallback;
}

std::string InMemorySettings::stringValue(std::string_view key, std::string_view fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    if (auto s = std::get_if<std::string>(&it->second)) return *s;
    return std::string(fallback);
}

// True for a value of any type, so a typed read of the same key may still give its fallback.
bool InMemorySettings::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

}  // namespace qv
