/*
 * Turns the stored setting, or the build's default, into a base URL or a refusal, and joins
 * request paths to a base. The overload that takes the defaults only picks the text; the string
 * overload does the checking, so the built-in address obeys the same rules as a stored one.
 */
#include "app/shell/ServiceAddress.h"

#include <QHostAddress>

#include "app/model/UserDefaults.h"

#ifndef QV_SERVICE_BASE_URL
#define QV_SERVICE_BASE_URL "https://service.quorvelle-pro.invalid"
#endif

namespace qv {
namespace {

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QString ServiceAddress::defaultBase() { return QStringLiteral(QV_SERVICE_BASE_URL); }

ServiceAddress::Resolved ServiceAddress::resolve(const QString& setting) {
    const QUrl url(setting, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty() || (scheme != "https" && scheme != "http"))
        return {std::nullopt, QStringLiteral("adresse du service illisible"),
                QStringLiteral("unreadable service address")};
    // A reserved name never resolves: this is the build without a service.
    if (host.toLower().endsWith(QStringLiteral(".invalid")) ||
        host.compare(QStringLiteral("invalid"), Qt::CaseInsensitive) == 0)
        return {std::nullopt, QStringLiteral("aucun service configuré"),
                QStringLiteral("no service configured")};
    if (scheme != "https" && !isLoopback(host))
        return {std::nullopt, QStringLiteral("adresse du service refusée (ni https ni locale)"),
                QStringLiteral("service address refused (neither https nor local)")};
    return {url, {}};
}

ServiceAddress::Resolved ServiceAddress::resolve(const UserDefaults& defaults) {
    const auto stored = defaults.object(QString::fromLatin1(kSettingKey));
    // A value that is not a string counts as unset, but a stored empty string is still resolved,
    // and refused as unreadable.
    if (stored && stored->typeId() == QMetaType::QString) return resolve(stored->toString());
    return resolve(defaultBase());
}

QUrl ServiceAddress::endpoint(const QUrl& base, const QString& path) {
    QUrl url = base;
    // Trailing slashes go, so that "/v1/" and "/api/x" give "/v1/api/x".
    QString prefix = base.path();
    while (prefix.endsWith('/')) prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

}  // namespace qv
