#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/model/AvailableUpdate.h"
#include "engine/base/MainExecutor.h"

class QNetworkAccessManager;

namespace qv {

class UserDefaults;

// Asks the maker's web service once per launch, 3 s after launching, for the latest version:
// a GET of "/api/version-pro.json" on the service (ServiceAddress) with the query items
// "app_version", "os_version" (three numbers), "instance_id" and, only when the DAW's version is
// known (never on Linux), "pt_version". An answer naming a higher version than ours activates the
// application and reaches onUpdateAvailable (the delegate hands it to the model's
// availableUpdate). Every failure is silent: network errors, the 8 s transfer limit, bodies over
// 64 KiB, bodies that are not {"version": text, "url": text} with a plain version of digits and
// dots (VersionAnswer; the HTTP status is not looked at).
// Thread: main (the reply arrives there too).
class UpdateChecker {
public:
    static constexpr char kPath[] = "/api/version-pro.json";
    static constexpr char kFallbackPath[] = "/download";
    static constexpr char kInstanceIdKey[] = "analytics.anonymousInstanceId";
    static constexpr int64_t kDelayNs = 3'000'000'000;
    static constexpr int kTransferTimeoutMs = 8000;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;

    struct Services {
        MainExecutor& main;
        UserDefaults& defaults;
        // Brings the application forward (before the callback, even without one).
        std::function<void()> activate;
        // The running version; empty stops the check after the answer.
        std::string currentVersion;
        // The system's version as the platform names it (QSysInfo::productVersion()).
        QString systemVersion;
        // The DAW's version; nothing leaves "pt_version" out.
        std::function<std::optional<std::string>()> proToolsVersion;
        // Certificates to trust instead of the system's (tests).
        std::optional<QSslConfiguration> tls;
    };

    explicit UpdateChecker(Services services);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    std::function<void(const AvailableUpdate&)> onUpdateAvailable;

    void checkOnLaunch();

    // The rules, public for their tests.
    static bool isNewer(const std::string& candidate, const std::string& current);
    // `link` when it is an https URL, else `fallback`.
    static QUrl safeDownloadURL(const QString& link, const QUrl& fallback);
    // "12" -> "12.0.0", "11.7" -> "11.7.0"; what is not a number counts as 0.
    static QString threePartVersion(const QString& version);
    // The stored identifier, made (upper-case UUID) and stored on first use.
    static QString anonymousInstanceId(UserDefaults& defaults);
    QUrl versionCheckURL(const QUrl& base) const;

private:
    void performCheck();
    void finish(const QByteArray& body);
    void promptForUpdate(const std::string& latestVersion, const QString& link, const QUrl& base);

    Services services_;
    std::unique_ptr<QNetworkAccessManager> network_;
    TaskHandle scheduled_;
};

}  // namespace qv
