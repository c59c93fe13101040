#pragma once

// What the relink flow rests on: the index of a folder's files by name (the folder the user says
// now holds the missing reels), the description of a file for the import flows' log lines, and
// the start ordering of the found reels.
//
// Names are compared case-sensitively under canonical equivalence: both the names found and the
// names looked up are taken in Unicode NFC, since Linux keeps a decomposed name as it was
// written.

#include <QFuture>
#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/link/SessionRecords.h"

namespace qv::ui {

// Thread: any (a value).
class RelinkFolderIndex {
public:
    static constexpr size_t kEntryCap = 200'000;

    // Walks `folder` and its subfolders without following links, skipping unreadable folders,
    // hidden entries (a name starting with a full stop) and the contents of packages
    // (application bundles and other folder-shaped documents). Regular files only; the first file
    // found under a name is kept. Stops after examining `entryCap` entries (files, folders and
    // everything else alike). A folder that cannot be read gives an empty index.
    static RelinkFolderIndex scan(const QString& folder, size_t entryCap = kEntryCap);

    // The path of the file found under `fileName` (a last path component), if any.
    std::optional<QString> find(const QString& fileName) const;
    size_t size() const { return static_cast<size_t>(paths_.size()); }
    // Entries examined by the scan (at most its cap).
    size_t examinedEntries() const { return examined_; }

private:
    QHash<QString, QString> paths_;  // NFC name -> path
    size_t examined_ = 0;
};

// The scan on a thread of the global pool; the relink flow awaits the future on the main thread.
QFuture<RelinkFolderIndex> indexVideoFilesByName(const QString& folder,
                                                 size_t entryCap = RelinkFolderIndex::kEntryCap);

// "fichier .mov, 12.3 MB": the extension in lower case (or "sans extension") and the size in
// decimal units in the user's locale (or "taille inconnue"). Never the file's name.
// Thread: any.
std::string logDescription(const QString& path);

// Sorts saved reels by start, keeping the order of equal starts.
void sortByStart(std::vector<SavedReelEntry>& entries);

}  // namespace qv::ui
