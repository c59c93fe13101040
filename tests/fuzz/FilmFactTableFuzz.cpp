// The "Did you know?" card's fact table on any file: every fact kept has a text and a subject
// and at most a year of four digits, every entry is either kept or named in a problem, and a
// table that is not an array of objects keeps nothing.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "app/ui/overlay/FilmFactTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const qv::ui::FilmFactTable::Parsed parsed =
        qv::ui::FilmFactTable::parse(json, QStringLiteral("fuzz.json"));
    for (const qv::ui::FilmFact& fact : parsed.facts) {
        if (fact.text.empty() || fact.film.empty()) __builtin_trap();
        if (fact.year && (*fact.year < 1 || *fact.year > 9999)) __builtin_trap();
    }
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray()) {
        if (!parsed.facts.empty() || parsed.problems.size() != 1) __builtin_trap();
        return 0;
    }
    if (parsed.facts.size() + parsed.problems.size() != size_t(document.array().size()))
        __builtin_trap();
    return 0;
}
