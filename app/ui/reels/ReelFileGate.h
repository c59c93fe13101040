#pragma once

// Decides from a file's name alone whether it is obviously not a movie, so that reel import can
// refuse it before any probing, and the open panel can grey it out. Only the name is consulted:
// one existence check (a folder is never refused) and one type lookup by extension; a missing
// extension or one the system does not know is not refused, and a missing file is judged by its
// name.
// Thread: any (the type database is safe to use from several threads).

#include <QString>

namespace qv::ui {

class ReelFileGate {
public:
    enum class Kind {
        folder,       // an existing folder (a folder-shaped package included)
        audiovisual,  // movie or audio content
        refused,      // image, text, PDF, archive, spreadsheet, presentation, font, executable...
        unknown,      // no extension, or no type known for it
    };

    static Kind classify(const QString& path);
    // True when the file is refused as a reel.
    static bool isObviouslyNotVideo(const QString& path) { return classify(path) == Kind::refused; }

    // What follows the last full stop of the file name: empty without one, for a name that ends
    // with it and for a name that only starts with it (".profile").
    static QString pathExtension(const QString& path);
};

}  // namespace qv::ui
