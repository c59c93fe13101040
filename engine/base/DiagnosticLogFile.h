#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// One diagnostic log file in the logs folder, written only while the `diagnosticLoggingEnabled`
// setting is on, kept below 2 MiB by cutting it to its last 1 MiB behind a marker line. The cut
// keeps whole lines: the kept part begins after the first line feed of the last 1 MiB (or, in a
// tail without one, at the first whole character), so the file stays valid UTF-8.
// Files are made with mode 0600; a symbolic link or another user's file is never written through.
// Never reports a failure to its callers: a line that cannot be written is dropped. The old
// content is never lost to a failed write: a cut or a rewrite goes to a temporary file that
// replaces the log only when complete.
// Thread: any (one lock per object, held across the file operations and the building of the
// text handed to append() and replace()). Several objects or processes may write one file: each
// line and each rewrite is made under the file's advisory lock (flock), and a writer whose file
// was replaced by another's cut or rewrite reopens it.
class DiagnosticLogFile {
public:
    static constexpr size_t kCapBytes = 2 * 1024 * 1024;
    static constexpr size_t kKeepBytes = 1024 * 1024;

    // `folder` is asked once, on first use; nothing means no log.
    using FolderProvider = std::function<std::optional<std::string>()>;
    DiagnosticLogFile(std::string fileName, FolderProvider folder);

    // True when the setting is on; callers whose text is costly test it first.
    static bool isEnabled();

    // "HH:mm:ss.SSS <text>\n"
    void log(std::string_view text);
    // The same line whatever the setting says: for the rare event the user must be able to
    // find afterwards even with the log switched off (settings that could not be read).
    void write(std::string_view text);
    // Appends the line that `build` makes (line feed included). `build` runs under the object's
    // lock, so state it reads and writes stays in the order of the lines. Nothing is done and
    // `build` is not called while the setting is off.
    void append(const std::function<std::string()>& build);
    // append() whatever the setting says.
    void appendAlways(const std::function<std::string()>& build);
    // Replaces the whole file with what `build` makes, through a 0600 temporary file renamed
    // over the log. Same setting check and lock as append().
    void replace(const std::function<std::string()>& build);
    // Removes the file; the next line creates it again.
    void clear();
    // The file's path, or empty when there is no logs folder.
    std::string path();

    static std::string markerLine();
    // Local time of day with milliseconds, the head of every line: "14:03:07.250".
    static std::string timeOfDay();
    // The bytes that a cut keeps of `tail` (the last kKeepBytes of the file): from after its
    // first line feed, or from its first byte that starts a UTF-8 character when it has none.
    static std::string_view keptTail(std::string_view tail);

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

// A log of the logs folder with a static interface: ScrubDiagLog::log("...").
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

// The engine's log, shared by the whole application. The shell's two logs, with lines of their
// own form, are in engine/base/DiagnosticLogs.h.
using ScrubDiagLog = NamedDiagnosticLog<kScrubDiagLogName>;

}  // namespace qv
