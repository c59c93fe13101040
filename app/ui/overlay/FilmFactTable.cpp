/*
 * Turns a JSON array of objects into film facts, dropping unusable entries and keeping the rest.
 * load() reads the file and hands its bytes to parse(), which does no file access or logging and
 * collects its complaints beside the facts. load() then logs each complaint; its caller gets just
 * the facts, and an empty list when the file cannot be read or is not a JSON array.
 */
#include "app/ui/overlay/FilmFactTable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

#include "engine/base/DiagnosticLogs.h"

namespace qv::ui {
namespace {
constexpr double kFirstYear = 1;
constexpr double kLastYear = 9999;
}  // namespace

QString FilmFactTable::bundledPath() {
    // The ":/" prefix makes QFile read from the compiled-in resources.
    return QStringLiteral(":/Quorvelle/Ui/overlay/film-facts.json");
}

FilmFactTable::Parsed FilmFactTable::parse(const QByteArray& json, const QString& name) {
    Parsed parsed;
    const std::string file = name.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        parsed.problems.push_back("Film facts: " + file + " is not valid JSON (" +
                                  error.errorString().toStdString() + " at byte " +
                                  std::to_string(error.offset) + "); no facts");
        return parsed;
    }
    if (!document.isArray()) {
        parsed.problems.push_back("Film facts: " + file + " is not a JSON array; no facts");
        return parsed;
    }
    const QJsonArray entries = document.array();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A value that is not an object becomes an empty one, and a member that is not a string
        // becomes an empty string, so both end in the check for missing text or subject.
        const QJsonObject entry = entries.at(i).toObject();
        FilmFact fact{entry.value(QStringLiteral("text")).toString().toStdString(),
                      entry.value(QStringLiteral("film")).toString().toStdString(), std::nullopt};
        // Text is tested first in the message too, so an entry lacking both is reported once, as
        // having no text.
        if (fact.text.empty() || fact.film.empty()) {
            parsed.problems.push_back("Film facts: " + file + ", entry " + std::to_string(i + 1) +
                                      (fact.text.empty() ? " has no text" : " has no subject") +
                                      "; skipped");
            continue;
        }
        const QJsonValue year = entry.value(QStringLiteral("year"));
        // A whole year of the calendar's four digits; anything else is left out (converting
        // 1e300 to an integer would be undefined).
        if (year.isDouble()) {
            const double value = year.toDouble();
            // 1977 is kept, while 1977.5, 0 and 10000 leave the year unset; the fact itself is
            // still added.
            if (std::trunc(value) == value && value >= kFirstYear && value <= kLastYear)
                fact.year = static_cast<int64_t>(value);
        }
        parsed.facts.push_back(std::move(fact));
    }
    return parsed;
}

std::vector<FilmFact> FilmFactTable::load(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    Parsed parsed;
    if (file.open(QIODevice::ReadOnly)) {
        parsed = parse(file.readAll(), name);
    } else {
        parsed.problems.push_back("Film facts: " + name.toStdString() + " cannot be read (" +
                                  file.errorString().toStdString() + "); no facts");
    }
    for (const std::string& problem : parsed.problems) DiagnosticLog::notice(problem);
    // A member of a local is not moved implicitly on return, so without std::move the whole vector
    // would be copied.
    return std::move(parsed.facts);
}

}  // namespace qv::ui
