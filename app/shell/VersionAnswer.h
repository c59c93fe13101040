#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace qv {

// The version check's answer: a JSON object {"version": text, "url": text}. The version is shown
// in the update sheet as it stands, so only a plain version is taken: pieces of the digits 0 to 9
// joined by single dots, at most kMaxVersionLength characters ("12", "1.10.3"). Anything else
// (other characters, direction marks, an empty piece, a longer text) is no answer.
// Thread: any (pure functions).
struct VersionAnswer {
    static constexpr qsizetype kMaxVersionLength = 32;

    std::string version;
    QString link;  // as given; the caller decides whether it can be offered

    static bool isPlainVersion(const QString& text);
    static std::optional<VersionAnswer> read(const QByteArray& body);
};

}  // namespace qv
