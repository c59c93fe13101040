#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/model/UserDefaults.h"
#include "engine/base/EngineSettings.h"

namespace qv {

// The user's settings file: a JSON object in the config folder, read and written through a
// QSettings registered format so that Booleans, numbers, strings and lists keep their types.
// The model reads and writes it as UserDefaults; the engine reads the same values as
// EngineSettings, with the diagnostic logging switch mirrored on every change of its key.
//
// Reads and writes are served from the values held in memory at once. The file is written on a
// thread of the store's own ("settings-write"), which owns the QSettings: it takes the changes
// made since its last write, hands them to QSettings and syncs the file (its lock file and the
// file itself are flushed to the disk, which takes seconds on a busy disk), so the main thread
// never waits for the disk. Changes reach the file in the order they were made.
// Thread: UserDefaults calls on the main thread; EngineSettings reads from any thread.
class JsonUserDefaults final : public UserDefaults, public EngineSettings {
public:
    // The settings file at `path`, created (with its folder) on the first write. A file that
    // cannot be read as a JSON object is moved aside under a name with the time in it (and the
    // application's log says so); the store then starts empty. When it cannot be moved, the
    // store starts empty and never writes the file.
    explicit JsonUserDefaults(const std::string& path);
    ~JsonUserDefaults() override;

    // The settings file of the application's config folder; nothing without a home folder.
    static std::shared_ptr<JsonUserDefaults> openDefault();

    // Waits until the changes made so far are in the file (they are also written when the
    // store ends).
    void sync();
    // The outcome of the file's last read or write.
    QSettings::Status status() const;
    // Where a damaged file found at construction was kept, or nothing.
    std::optional<std::string> keptAside() const;

    std::optional<QVariant> object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // Deletes the settings file. The application is on its way to a fresh start, so what is set
    // afterwards (settings saved on the way out) is held for this run only, never written: it
    // would otherwise survive the erase.
    void removeAll() override;

    bool boolValue(std::string_view key, bool fallback) const override;
    int64_t intValue(std::string_view key, int64_t fallback) const override;
    double doubleValue(std::string_view key, double fallback) const override;
    std::string stringValue(std::string_view key, std::string_view fallback) const override;
    bool contains(std::string_view key) const override;

    // Not hidden by the EngineSettings reads of the same names.
    using UserDefaults::boolValue;
    using UserDefaults::doubleValue;

private:
    // A change for the file: a value, or the key's removal.
    struct Change {
        QString key;
        std::optional<QVariant> value;
    };

    std::optional<QVariant> read(std::string_view key) const;
    void refreshMirror();
    // Queues a change for the writer (with mutex_ held).
    void queue(Change change);
    // The writer thread: opens the file, then writes what is queued until the store ends.
    void writeLoop(QString file, bool writable);

    std::optional<std::string> keptAside_;  // immutable after construction

    mutable std::mutex mutex_;
    std::condition_variable wake_;        // the writer: something is queued, or the store ends
    std::condition_variable written_;     // sync(): the writer caught up
    std::map<QString, QVariant> values_;  // guarded by mutex_
    std::vector<Change> queued_;          // guarded by mutex_
    bool eraseQueued_ = false;            // guarded by mutex_
    bool opened_ = false;                 // guarded by mutex_: the first read is done
    bool ending_ = false;                 // guarded by mutex_
    uint64_t changesQueued_ = 0;          // guarded by mutex_
    uint64_t changesWritten_ = 0;         // guarded by mutex_
    QSettings::Status status_ = QSettings::NoError;  // guarded by mutex_

    std::thread writer_;  // owns the QSettings
};

}  // namespace qv
