#include "app/model/JsonUserDefaults.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>

#include "app/model/SettingsValues.h"
#include "engine/base/Checked.h"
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

QSettings::Format jsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), &readJson, &writeJson);
    return format;
}

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

}  // namespace

JsonUserDefaults::JsonUserDefaults(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // The folder is made here; QSettings only writes the file into it.
    std::error_code ignored;
    std::filesystem::create_directories(QFileInfo(file).absolutePath().toStdString(), ignored);
    settings_ = std::make_unique<QSettings>(file, jsonFormat());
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

std::optional<QVariant> JsonUserDefaults::read(std::string_view key) const {
    return object(keyText(key));
}

bool JsonUserDefaults::boolValue(std::string_view key, bool fallback) const {
    const auto value = read(key);
    return value && value->typeId() == QMetaType::Bool ? value->toBool() : fallback;
}

int64_t JsonUserDefaults::intValue(std::string_view key, int64_t fallback) const {
    const auto value = read(key);
    if (!value || !settings::isNumber(*value)) return fallback;
    const double number = value->toDouble();
    if (number != std::trunc(number)) return fallback;
    return checkedInteger<int64_t>(number).value_or(fallback);
}

double JsonUserDefaults::doubleValue(std::string_view key, double fallback) const {
    const auto value = read(key);
    return value && settings::isNumber(*value) ? value->toDouble() : fallback;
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
