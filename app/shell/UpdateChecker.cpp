/*
 * Runs one delayed version check and reports a newer release through a callback. checkOnLaunch()
 * schedules performCheck(), which resolves the service address, sends the request and gathers the
 * reply in two handlers. The finished handler drops unusable answers one test at a time, and what
 * passes goes to promptForUpdate(). The instance identifier is kept in the user defaults, so later
 * checks send the same one.
 */
#include "app/shell/UpdateChecker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QUuid>
#include <QtGlobal>

#include <charconv>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/shell/ServiceAddress.h"
#include "app/shell/VersionAnswer.h"

namespace qv {
namespace {

// Splits at dots and drops empty pieces, so "1..2" gives "1" and "2", and an empty text gives no
// pieces.
std::vector<std::string> pieces(const std::string& version) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= version.size()) {
        const size_t dot = version.find('.', start);
        const size_t end = dot == std::string::npos ? version.size() : dot;
        if (end > start) out.push_back(version.substr(start, end - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

// A signed decimal integer (optional leading + or -), else 0.
int64_t pieceNumber(const std::string& piece) {
    const char* begin = piece.data();
    const char* end = begin + piece.size();
    // from_chars takes a leading minus but not a plus, so the plus is skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    if (begin == end || (begin + 1 == end && *begin == '-')) return 0;
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole piece must be a number that fits: "3b" stops early and counts as 0, and so does a
    // value too large for int64_t.
    if (error != std::errc() || stop != end) return 0;
    return value;
}

}  // namespace

UpdateChecker::UpdateChecker(Services services)
    : services_(std::move(services)), network_(std::make_unique<QNetworkAccessManager>()) {}

// The scheduled task captures `this`, so it must not run once the checker is gone.
UpdateChecker::~UpdateChecker() { scheduled_.cancel(); }

bool UpdateChecker::isNewer(const std::string& candidate, const std::string& current) {
    const auto a = pieces(candidate);
    const auto b = pieces(current);
    // Pieces compare as numbers from the left, and the first difference decides: "1.10" is newer
    // than "1.9" because 10 > 9. The shorter version is filled with zeros, so "2" and "2.0" are
    // equal and neither is newer.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int64_t x = i < a.size() ? pieceNumber(a[i]) : 0;
        const int64_t y = i < b.size() ? pieceNumber(b[i]) : 0;
        if (x != y) return x > y;
    }
    return false;
}

QUrl UpdateChecker::safeDownloadURL(const QString& link, const QUrl& fallback) {
    // Strict parsing makes a malformed link invalid instead of repairing it, so it ends in the
    // fallback.
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty())
        return url;
    return fallback;
}

QString UpdateChecker::threePartVersion(const QString& version) {
    const QStringList parts = version.split('.', Qt::SkipEmptyParts);
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        // `ok` stays false for a missing part and is cleared by one that does not parse: "14.x"
        // becomes "14.0.0". Parts after the third are ignored.
        bool ok = false;
        const uint number = i < parts.size() ? parts[i].toUInt(&ok) : 0;
        numbers << QString::number(ok ? number : 0);
    }
    return numbers.join('.');
}

QString UpdateChecker::anonymousInstanceId(UserDefaults& defaults) {
    const QString key = QString::fromLatin1(kInstanceIdKey);
    // A stored value of another type, or an empty text, counts as absent and is overwritten below.
    if (auto stored = defaults.object(key); stored && stored->typeId() == QMetaType::QString &&
                                            !stored->toString().isEmpty())
        return stored->toString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.set(key, id);
    return id;
}

QUrl UpdateChecker::versionCheckURL(const QUrl& base) const {
    QUrl url = ServiceAddress::endpoint(base, QString::fromLatin1(kPath));
    QUrlQuery query;
    const QString version = services_.currentVersion.empty()
                                ? QStringLiteral("?")
                                : QString::fromStdString(services_.currentVersion);
    query.addQueryItem(QStringLiteral("app_version"), version);
    query.addQueryItem(QStringLiteral("os_version"), threePartVersion(services_.systemVersion));
    query.addQueryItem(QStringLiteral("instance_id"), anonymousInstanceId(services_.defaults));
    if (services_.proToolsVersion) {
        if (auto proTools = services_.proToolsVersion())
            query.addQueryItem(QStringLiteral("pt_version"), QString::fromStdString(*proTools));
    }
    url.setQuery(query);
    return url;
}

void UpdateChecker::checkOnLaunch() {
    // A second call replaces the pending check instead of adding another.
    scheduled_.cancel();
    scheduled_ = services_.main.postAfter(kDelayNs, [this] { performCheck(); });
}

void UpdateChecker::performCheck() {
    // The address is resolved when the check runs, not when it is scheduled; without a base
    // nothing is sent.
    const auto service = ServiceAddress::resolve(services_.defaults);
    if (!service.base) {
        qWarning().noquote() << QStringLiteral("UpdateChecker: %1, no version check")
                                    .arg(service.refusalInEnglish);
        return;
    }
    const QUrl base = *service.base;
    QNetworkRequest request(versionCheckURL(base));
    request.setTransferTimeout(kTransferTimeoutMs);
    if (services_.tls) request.setSslConfiguration(*services_.tls);
    QNetworkReply* reply = network_->get(request);
    // Both handlers run after this function has returned, so they share the body and the flag
    // through shared pointers.
    auto body = std::make_shared<QByteArray>();
    auto oversized = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, oversized] {
        *body += reply->readAll();
        // Checked as data arrives, so an oversized answer is cut off instead of being gathered to
        // its end.
        if (body->size() > kMaxBodyBytes) {
            *oversized = true;
            // abort() makes the reply emit finished, so the flag has to be set before this call
            // for that handler to see it.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, body, oversized, base] {
        reply->deleteLater();
        if (*oversized) return;
        *body += reply->readAll();
        // Any answer of the service counts, an error status included; no answer does not.
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
        // The limit is tested again because the last readAll() above may have pushed the body past
        // it.
        if (body->size() > kMaxBodyBytes || body->isEmpty()) return;
        const auto answer = VersionAnswer::read(*body);
        if (!answer) return;
        if (services_.currentVersion.empty()) return;
        // An equal or older version ends here without a prompt.
        if (!isNewer(answer->version, services_.currentVersion)) return;
        promptForUpdate(answer->version, answer->link, base);
    });
}

void UpdateChecker::promptForUpdate(const std::string& latestVersion, const QString& link,
                                    const QUrl& base) {
    if (services_.activate) services_.activate();
    if (!onUpdateAvailable) return;
    AvailableUpdate update;
    update.id = Uuid::random();
    update.latestVersion = latestVersion;
    update.currentVersion = services_.currentVersion.empty() ? "?" : services_.currentVersion;
    // The fallback page is on the same base the check was sent to; it is used when the answer's
    // link is not a valid https URL with a host.
    const QUrl fallback = ServiceAddress::endpoint(base, QString::fromLatin1(kFallbackPath));
    update.downloadURL = safeDownloadURL(link, fallback).toString().toStdString();
    onUpdateAvailable(update);
}

}  // namespace qv
