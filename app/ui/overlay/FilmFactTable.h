#pragma once

// The fact table of the "Did you know?" card: a JSON array of {"text", "film", "year"} objects
// bundled as a resource (app/ui/overlay/film-facts.json), so that a reviewed table replaces the
// file without a change of code. "year" is optional, and left out unless
// it is a whole year from 1 to 9999. An entry without text or subject is skipped
// and named in the diagnostic log; an unreadable file gives an empty table (the card then stays
// empty).
// Thread: any (no shared state).

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

#include "app/ui/overlay/FilmFact.h"

namespace qv::ui {

class FilmFactTable {
public:
    struct Parsed {
        std::vector<FilmFact> facts;
        std::vector<std::string> problems;  // one line each, naming the entry or the file
    };

    // The bundled table's resource path.
    static QString bundledPath();

    // The facts of `json`, in file order; `name` names the file in the problems.
    static Parsed parse(const QByteArray& json, const QString& name);
    // Reads and parses the file at `path`, writing each problem to the diagnostic log.
    static std::vector<FilmFact> load(const QString& path);
};

}  // namespace qv::ui
