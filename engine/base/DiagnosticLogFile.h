#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// One diagnostic log file in the logs folder: "HH:mm:ss.SSS <text>\n" per call, written only while
// the `diagnosticLoggingEnabled` setting is on, kept below 2 MiB by cutting it to its last 1 MiB
// behind a marker line. Never reports a failure to its callers: a line that cannot be written is
// dropped. The old content is never lost to a failed write: a cut is written to a temporary file
// that replaces the log only when complete.
// Thread: any (one lock per object, held across the file operations). Several objects or
// processes may write one file: each line is written under the file's advisory lock (flock), and
// a writer whose file was replaced by another's cut reopens it.
class DiagnosticLogFile {
public:
    static constexpr size_t kCapBytes = 2 * 1024 * 1024;
    static constexpr size_t kKeepBytes = 1024 * 1024;

    // `folder` is asked once, on first use; nothing means no log.
    using FolderProvider = std::function<std::optional<std::string>()>;
    DiagnosticLogFile(std::string fileName, FolderProvider folder);

    // True when the setting is on; callers whose text is costly test it first.
    static bool isEnabled();

    void log(std::string_view text);
    // Writes the line whatever the setting says: for the rare event the user must be able to
    // find afterwards even with the log switched off (settings that could not be read).
    void write(std::string_view text);
    // Removes the file; the next line creates it again.
    void clear();
    // The file's path, or empty when there is no logs folder.
    std::string path();

    static std::string markerLine();

private:
    // Needs mutex_ held. Empty when the folder cannot be had.
    const std::string& pathLocked();
    // The log file opened for appending with its advisory lock held; -1 when it cannot be had.
    static int openLockedFile(const std::string& path);
    // Cuts the log behind the marker line; on success `fd` is set to the new file, locked, at its
    // end (the caller closes both).
    bool cutLocked(int& fd, const std::string& path, size_t size);

    const std::string fileName_;
    FolderProvider folderProvider_;
    std::mutex mutex_;
    // guarded by mutex_
    std::optional<std::string> path_;
};

// The three logs of the application, in the logs folder. Each is one DiagnosticLogFile with a
// static interface: ScrubDiagLog::log("...").
template <const char* FileName>
struct NamedDiagnosticLog {
    static DiagnosticLogFile& file();
    static bool isEnabled() { return DiagnosticLogFile::isEnabled(); }
    static void log(std::string_view text) {
        if (isEnabled()) file().log(text);
    }
    static void notice(std::string_view text) { file().write(text); }
    static void clear() { file().clear(); }
    static std::string path() { return file().path(); }
};

inline constexpr char kScrubDiagLogName[] = "scrub_diag_pro.log";
inline constexpr char kSyncDiagnosticLogName[] = "sync_debug_pro.log";
inline constexpr char kDiagnosticLogName[] = "diagnostic_pro.log";

// The engine's log, shared by the whole application.
using ScrubDiagLog = NamedDiagnosticLog<kScrubDiagLogName>;
// Synchronisation: the link, the MIDI listener, the preview views, the bounce watch.
using SyncDiagnosticLog = NamedDiagnosticLog<kSyncDiagnosticLogName>;
// The shell's timed log.
using DiagnosticLog = NamedDiagnosticLog<kDiagnosticLogName>;

}  // namespace qv
