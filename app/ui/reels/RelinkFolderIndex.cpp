/*
 * Walks a folder tree once and keeps a hash from normalised file name to path, which find() then
 * answers from without touching the disk. The scan can run on a pool thread because it builds and
 * returns its own index and shares nothing. The file also holds two helpers that do not use the
 * index: one words a file's type and size for the log, the other orders saved reels.
 */
#include "app/ui/reels/RelinkFolderIndex.h"

#include <QFile>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "app/ui/reels/ReelFileGate.h"

namespace qv::ui {

namespace fs = std::filesystem;

namespace {

// Folder-shaped documents whose contents are not the user's files.
constexpr std::array<const char*, 16> kPackageExtensions = {
    "app",       "bundle",   "framework",     "plugin",         "kext",  "aaxplugin",
    "component", "vst",      "vst3",          "lv2",            "pkg",   "mpkg",
    "rtfd",      "fcpbundle", "photoslibrary", "imovielibrary",
};

// Judges by the name alone: "Mixer.APP" gives "app" once lowered and matches, while a name without
// an extension never does.
bool isPackageName(const QString& name) {
    const QString extension = ReelFileGate::pathExtension(name).toLower();
    if (extension.isEmpty()) return false;
    return std::any_of(kPackageExtensions.begin(), kPackageExtensions.end(),
                       [&](const char* p) { return extension == QLatin1String(p); });
}

// Both insertion and lookup go through this; a key normalised on one side only would miss accented
// names stored decomposed.
QString nfc(const QString& name) { return name.normalized(QString::NormalizationForm_C); }

}  // namespace

RelinkFolderIndex RelinkFolderIndex::scan(const QString& folder, size_t entryCap) {
    RelinkFolderIndex index;
    std::error_code error;
    // The error_code overload reports an unreadable root through `error` instead of throwing.
    fs::recursive_directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()),
                                        fs::directory_options::skip_permission_denied, error);
    if (error) return index;
    const fs::recursive_directory_iterator end;
    while (it != end) {
        const fs::directory_entry& entry = *it;
        const QString name = QFile::decodeName(entry.path().filename().c_str());
        std::error_code statusError;
        // symlink_status describes the link itself, so a link to a movie is neither a regular file
        // nor a folder here and is not indexed.
        const fs::file_status status = entry.symlink_status(statusError);
        const bool isFolder = !statusError && fs::is_directory(status);
        if (name.startsWith(u'.')) {
            // Must come before the increment below, which is what would step into the folder.
            if (isFolder) it.disable_recursion_pending();
        } else {
            // Hidden entries do not count towards the cap. With a cap of 2, the third visible
            // entry ends the walk before it is counted, so examined_ stays at 2.
            if (index.examined_ == entryCap) break;
            ++index.examined_;
            if (isFolder && isPackageName(name)) it.disable_recursion_pending();
            if (!statusError && fs::is_regular_file(status)) {
                const QString key = nfc(name);
                // QHash::insert would replace the earlier path, hence the test that keeps the
                // first one.
                if (!index.paths_.contains(key))
                    index.paths_.insert(key, QFile::decodeName(entry.path().c_str()));
            }
        }
        it.increment(error);
        // The names gathered so far are still returned.
        if (error) break;  // the walk cannot go on past a folder it failed to leave or enter
    }
    return index;
}

std::optional<QString> RelinkFolderIndex::find(const QString& fileName) const {
    const auto found = paths_.constFind(nfc(fileName));
    if (found == paths_.constEnd()) return std::nullopt;
    return *found;
}

QFuture<RelinkFolderIndex> indexVideoFilesByName(const QString& folder, size_t entryCap) {
    return QtConcurrent::run([folder, entryCap] { return RelinkFolderIndex::scan(folder, entryCap); });
}

std::string logDescription(const QString& path) {
    const QString extension = ReelFileGate::pathExtension(path);
    const QString extensionPart = extension.isEmpty()
                                      ? QStringLiteral("sans extension")
                                      : QStringLiteral(".") + extension.toLower();
    std::error_code error;
    // A missing or unreadable file sets `error` and gives the unknown-size text; the size is then
    // not used.
    const uintmax_t size = fs::file_size(fs::path(QFile::encodeName(path).toStdString()), error);
    const QString sizePart =
        error ? QStringLiteral("taille inconnue")
              : QLocale::system().formattedDataSize(static_cast<qint64>(size), 1,
                                                    QLocale::DataSizeSIFormat);
    return (QStringLiteral("fichier ") + extensionPart + QStringLiteral(", ") + sizePart)
        .toStdString();
}

void sortByStart(std::vector<SavedReelEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SavedReelEntry& a, const SavedReelEntry& b) {
                         return a.startSeconds < b.startSeconds;
                     });
}

}  // namespace qv::ui
