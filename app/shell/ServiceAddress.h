#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

class UserDefaults;

// The maker's web service that the crash upload and the version check reach: the setting
// `serviceBaseURL`, to which each one's path is appended. Its default (set when building) lies
// under the reserved top-level name ".invalid": with it nothing is ever requested. Another value
// is taken only with https, or with http or https to a loopback host (a local test service).
// Thread: main.
struct ServiceAddress {
    static constexpr char kSettingKey[] = "serviceBaseURL";

    // The build's default address.
    static QString defaultBase();

    // The base to which paths are appended, or nothing; then `refusal` says why in the crash
    // reporter's French system-log line, `refusalInEnglish` in the line that a user reads on the
    // terminal.
    struct Resolved {
        std::optional<QUrl> base;
        QString refusal;
        QString refusalInEnglish;
    };
    static Resolved resolve(const QString& setting);
    static Resolved resolve(const UserDefaults& defaults);

    // `base` with `path` ("/api/...") appended to its path.
    static QUrl endpoint(const QUrl& base, const QString& path);
};

}  // namespace qv
