/*
 * Turns a service reply into a version and a link, or into nothing when any part is unfit. read()
 * checks the JSON shape first and then has isPlainVersion() judge the version text; the link is
 * only required to be a string.
 */
#include "app/shell/VersionAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace qv {

bool VersionAnswer::isPlainVersion(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxVersionLength) return false;
    bool afterDigit = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            afterDigit = true;
        } else if (c == u'.' && afterDigit) {
            afterDigit = false;
        } else {
            return false;
        }
    }
    // A dot needs a digit before it and the text must end in one: "1.2" passes, while ".1", "1..2"
    // and "1." fail.
    return afterDigit;
}

std::optional<VersionAnswer> VersionAnswer::read(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue link = object.value(QStringLiteral("url"));
    if (!version.isString() || !link.isString()) return std::nullopt;
    if (!isPlainVersion(version.toString())) return std::nullopt;
    return VersionAnswer{version.toString().toStdString(), link.toString()};
}

}  // namespace qv
