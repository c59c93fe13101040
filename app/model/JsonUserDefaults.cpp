#include "app/model/JsonUserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <pthread.h>

#include <filesystem>
#include <utility>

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
    QString opened = file;
    bool writable = true;
    if (const auto reason = damage(file)) {
        // The user's settings are never wiped without a trace: the damaged file is kept beside
        // the new one, and the application starts from defaults.
        const QString aside = asideName(file);
        if (QFile::rename(file, aside)) {
            keptAside_ = aside.toStdString();
            DiagnosticLog::notice("RÉGLAGES illisibles (" + reason->toStdString() +
                                  ") : fichier gardé sous « " + *keptAside_ +
                                  " », démarrage avec les réglages par défaut");
        } else {
            DiagnosticLog::notice("RÉGLAGES illisibles (" + reason->toStdString() + ") : « " +
                                  path + " » ne peut être mis de côté et ne sera pas réécrit");
            // Settings held for this run only: a path below the file itself can never be
            // created, and the format's writer refuses anyway, so the file stays untouched.
            opened = file + QStringLiteral("/unwritten");
            writable = false;
        }
    }
    writer_ = std::thread([this, opened, writable] { writeLoop(opened, writable); });
    {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [this] { return opened_; });
    }
    refreshMirror();
}

JsonUserDefaults::~JsonUserDefaults() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void JsonUserDefaults::writeLoop(QString file, bool writable) {
    pthread_setname_np(pthread_self(), "settings-write");
    // Made on this thread, so that the QSettings belongs to it.
    auto settings =
        std::make_unique<QSettings>(file, writable ? jsonFormat() : readOnlyJsonFormat());
    {
        std::lock_guard lock(mutex_);
        for (const QString& key : settings->allKeys()) values_[key] = settings->value(key);
        status_ = settings->status();
        opened_ = true;
    }
    written_.notify_all();

    for (;;) {
        std::vector<Change> changes;
        bool erase = false;
        uint64_t upTo = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !queued_.empty() || eraseQueued_; });
            if (queued_.empty() && !eraseQueued_) break;  // ending, everything written
            changes.swap(queued_);
            erase = std::exchange(eraseQueued_, false);
            upTo = changesQueued_;
        }
        if (erase) {
            // The rest of the run keeps its settings over a path whose folder can never be made
            // (QSettings would make the missing folders of any other, here one named like the
            // file), and the format's writer refuses anyway. The old store writes its last
            // state as it goes, and then the file goes.
            const QString name = settings->fileName();
            settings->clear();
            settings = std::make_unique<QSettings>(QStringLiteral("/dev/null/unwritten.json"),
                                                   readOnlyJsonFormat());
            if (QFile::exists(name) && !QFile::remove(name))
                DiagnosticLog::notice("RÉGLAGES : « " + name.toStdString() +
                                      " » n'a pu être effacé au nouveau départ");
        }
        for (Change& change : changes) {
            if (change.value) {
                settings->setValue(change.key, *change.value);
            } else {
                settings->remove(change.key);
            }
        }
        settings->sync();
        // QSettings also asks for a sync with an event to its thread, which runs no event loop:
        // the request is answered already.
        QCoreApplication::removePostedEvents(settings.get());
        {
            std::lock_guard lock(mutex_);
            status_ = settings->status();
            changesWritten_ = upTo;
        }
        written_.notify_all();
    }
}

std::shared_ptr<JsonUserDefaults> JsonUserDefaults::openDefault() {
    const auto path = paths::settingsFile();
    if (!path) return nullptr;
    return std::make_shared<JsonUserDefaults>(*path);
}

void JsonUserDefaults::sync() {
    std::unique_lock lock(mutex_);
    const uint64_t target = changesQueued_;
    written_.wait(lock, [&] { return changesWritten_ >= target; });
}

std::optional<std::string> JsonUserDefaults::keptAside() const { return keptAside_; }

QSettings::Status JsonUserDefaults::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<QVariant> JsonUserDefaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void JsonUserDefaults::queue(Change change) {
    queued_.push_back(std::move(change));
    ++changesQueued_;
}

void JsonUserDefaults::set(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = value;
        queue({key, value});
    }
    wake_.notify_one();
    if (key == keyText(kDiagnosticLoggingEnabledKey)) refreshMirror();
}

void JsonUserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        values_.erase(key);
        queue({key, std::nullopt});
    }
    wake_.notify_one();
    if (key == keyText(kDiagnosticLoggingEnabledKey)) refreshMirror();
}

void JsonUserDefaults::removeAll() {
    {
        std::lock_guard lock(mutex_);
        values_.clear();
        // What was not written yet would be erased with the rest.
        queued_.clear();
        eraseQueued_ = true;
        ++changesQueued_;
    }
    wake_.notify_one();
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
