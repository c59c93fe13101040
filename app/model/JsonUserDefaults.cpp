#include "app/model/JsonUserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "app/model/SettingsValues.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/Paths.h"

namespace qv {
namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;  // a new, empty file
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    map = document.object().toVariantMap();
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson();
    return device.write(bytes) == bytes.size();
}

// A file that could not be read and could not be kept aside is never written over: this
// format's writer refuses, so QSettings leaves the file as it is.
bool refuseWrite(QIODevice&, const QSettings::SettingsMap&) { return false; }

QSettings::Format jsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), &readJson, &writeJson);
    return format;
}

QSettings::Format readOnlyJsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), &readJson, &refuseWrite);
    return format;
}

// Why the file at `file` cannot be read as settings, or nothing when it can (or is absent).
std::optional<QString> damage(const QString& file) {
    QFile f(file);
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return f.errorString();
    if (bytes.trimmed().isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return error.errorString() + QStringLiteral(" (octet ") + QString::number(error.offset) +
               QLatin1Char(')');
    if (!document.isObject()) return QStringLiteral("pas un objet JSON");
    return std::nullopt;
}

// A free name beside `file` carrying the time: "Quorvelle Pro.json.damaged-20261213-160501".
QString asideName(const QString& file) {
    const QString base =
        file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

}  // namespace

JsonUserDefaults::JsonUserDefaults(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // The folder is made here; QSettings only writes the file into it.
    std::error_code ignored;
    std::filesystem::create_directories(QFileInfo(file).absolutePath().toStdString(), ignored);
    if (const auto reason = damage(file)) {
        // The user's settings are never wiped without a trace: the damaged file is kept beside
        // the new one, and the application starts from defaults.
        const QString aside = asideName(file);
        if (QFile::rename(file, aside)) {
            keptAside_ = aside.toStdString();
            DiagnosticLog::notice("RÉGLAGES illisibles (" + reason->toStdString() +
                                  ") : fichier gardé sous « " + *keptAside_ +
                                  " », démarrage avec les réglages par défaut");
            settings_ = std::make_unique<QSettings>(file, jsonFormat());
        } else {
            DiagnosticLog::notice("RÉGLAGES illisibles (" + reason->toStdString() + ") : « " +
                                  path + " » ne peut être mis de côté et ne sera pas réécrit");
            // Settings held for this run only: a path below the file itself can never be
            // created, and the format's writer refuses anyway, so the file stays untouched.
            settings_ = std::make_unique<QSettings>(file + QStringLiteral("/unwritten"),
                                                    readOnlyJsonFormat());
        }
    } else {
        settings_ = std::make_unique<QSettings>(file, jsonFormat());
    }
    refreshMirror();
}

JsonUserDefaults::~JsonUserDefaults() = default;

std::shared_ptr<JsonUserDefaults> JsonUserDefaults::openDefault() {
    const auto path = paths::settingsFile();
    if (!path) return nullptr;
    return std::make_shared<JsonUserDefaults>(*path);
}

void JsonUserDefaults::sync() {
    std::lock_guard lock(mutex_);
    settings_->sync();
}

std::optional<std::string> JsonUserDefaults::keptAside() const { return keptAside_; }

QSettings::Status JsonUserDefaults::status() const {
    std::lock_guard lock(mutex_);
    return settings_->status();
}

std::optional<QVariant> JsonUserDefaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (!settings_->contains(key)) return std::nullopt;
    return settings_->value(key);
}

void JsonUserDefaults::set(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(key, value);
    }
    if (key == keyText(kDiagnosticLoggingEnabledKey)) refreshMirror();
}

void JsonUserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        settings_->remove(key);
    }
    if (key == keyText(kDiagnosticLoggingEnabledKey)) refreshMirror();
}

void JsonUserDefaults::removeAll() {
    {
        std::lock_guard lock(mutex_);
        const QString file = settings_->fileName();
        settings_->clear();
        // The rest of the run keeps its settings over a path whose folder can never be made
        // (QSettings would make the missing folders of any other, here one named like the
        // file), and the format's writer refuses anyway. The old store writes its last state
        // as it goes, and then the file goes.
        settings_ = std::make_unique<QSettings>(QStringLiteral("/dev/null/unwritten.json"),
                                                readOnlyJsonFormat());
        if (QFile::exists(file) && !QFile::remove(file))
            DiagnosticLog::notice("RÉGLAGES : « " + file.toStdString() +
                                  " » n'a pu être effacé au nouveau départ");
    }
    refreshMirror();
}

std::optional<QVariant> JsonUserDefaults::read(std::string_view key) const {
    return object(keyText(key));
}

bool JsonUserDefaults::boolValue(std::string_view key, bool fallback) const {
    const auto value = read(key);
    return value ? settings::flagOf(*value).value_or(fallback) : fallback;
}

int64_t JsonUserDefaults::intValue(std::string_view key, int64_t fallback) const {
    const auto value = read(key);
    return value ? settings::integerOf(*value).value_or(fallback) : fallback;
}

double JsonUserDefaults::doubleValue(std::string_view key, double fallback) const {
    const auto value = read(key);
    return value ? settings::numberOf(*value).value_or(fallback) : fallback;
}

std::string JsonUserDefaults::stringValue(std::string_view key, std::string_view fallback) const {
    const auto value = read(key);
    if (!value || value->typeId() != QMetaType::QString) return std::string(fallback);
    return value->toString().toStdString();
}

bool JsonUserDefaults::contains(std::string_view key) const { return read(key).has_value(); }

void JsonUserDefaults::refreshMirror() {
    setDiagnosticMirror(boolValue(kDiagnosticLoggingEnabledKey, false));
}

}  // namespace qv
