/*
 * Feeds the debug sheet with texts and colours computed at each reading from the model, the
 * settings and the injected services, and carries out its buttons. Only the refresh count, the
 * armed fresh start and the "Copied!" mark are stored, and presented() resets them whenever the
 * model shows the sheet. Delayed resets are held in pending_ and also carry the number of their
 * presentation, so an old one cannot touch a newer sheet. The fresh start is kept out of that list
 * because it has to outlive the sheet.
 */
#include "app/ui/debug/DebugViewController.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSysInfo>
#include <QUrl>

#include <cstdio>
#include <iterator>

#include "app/model/Observe.h"
#include "app/model/SystemWording.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"

namespace qv::ui {
namespace {

// The length is passed along, so the conversion does not rely on a terminating zero behind the
// key.
QString loggingKey() {
    return QString::fromUtf8(kDiagnosticLoggingEnabledKey.data(),
                             qsizetype(kDiagnosticLoggingEnabledKey.size()));
}

// snprintf writes at most 63 characters and the terminator, so an extreme value gives a shortened
// text and cannot overrun the buffer.
QString cFormat(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// The desktop's file manager shows the folder selected in its parent; without one on the session
// bus, the folder opens with whatever handles folders.
void revealInFileManager(const QString& folder) {
    const QUrl url = QUrl::fromLocalFile(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The method's signature is a list of URIs followed by a startup id. Both arguments must be
    // sent, in this order, for the call to match.
    call << QStringList{url.toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Waits up to 3000 ms for the answer. An error or a timeout comes back as a message of another
    // type, so both fall through to opening the folder directly.
    if (bus.isConnected() && bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(url);
}

}  // namespace

DebugViewController::DebugViewController(WaveformViewModel& model, UserDefaults& defaults,
                                         MainExecutor& main, Services services, QObject* parent)
    : QObject(parent), model_(model), defaults_(defaults), main_(main), services_(std::move(services)) {
    // These two services are called later without a check, so they must be filled here. The others
    // may stay empty and are tested at each use.
    if (!services_.revealFolder) services_.revealFolder = &revealInFileManager;
    if (!services_.systemName) services_.systemName = [] { return QSysInfo::prettyProductName(); };

    // Any published change of the model builds the content again.
    const QMetaMethod changed = QMetaMethod::fromSignal(&DebugViewController::contentChanged);
    const QMetaObject* meta = model_.metaObject();
    // Starting at the offset leaves out inherited properties such as objectName. A property added
    // to the model with a notify signal is picked up here without a change; one without a signal
    // shows its new value only at the next rebuild.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) connect(&model_, property.notifySignal(), this, changed);
    }
    observe(&model_, &WaveformViewModel::showDebugPanelChanged, this, [this](bool shown) {
        if (shown) presented();
    });
}

// The delayed resets capture this, so they must not run once the controller is gone. A fresh start
// under way is not in the list and goes on.
DebugViewController::~DebugViewController() {
    for (const TaskHandle& handle : pending_) handle.cancel();
}

// Both moments are nanoseconds and must come from the same clock. The unit is chosen before
// rounding: 89.6 s reads "90s ago", while exactly 90 s is 1.5 minutes and reads "2 min ago".
QString DebugViewController::timeAgo(std::optional<int64_t> atNs, int64_t nowNs) {
    if (!atNs) return QStringLiteral("never");
    const double seconds = double(nowNs - *atNs) / 1e9;
    // The C library's rounding (half to even: 150 s reads "2 min ago"), which Qt's own
    // formatting does not share; the application never sets a numeric locale.
    return seconds < 90.0 ? cFormat("%.0fs ago", seconds) : cFormat("%.0f min ago", seconds / 60.0);
}

QString DebugViewController::rateText(std::optional<double> rate) {
    return rate ? cFormat("%.3fx", *rate) : QStringLiteral("none");
}

// An unknown or empty version becomes a question mark and an absent plug-in service gives the "not
// installed" line, so missing facts never shift the order of the lines.
QString DebugViewController::systemInfoText() const {
    const std::optional<std::string> version =
        services_.appVersion ? services_.appVersion() : std::nullopt;
    const QString lines[] = {
        QStringLiteral("Quorvelle Pro ") +
            (version && !version->empty() ? QString::fromStdString(*version) : QStringLiteral("?")),
        services_.systemName(),
        QString::fromStdString(SystemWording::current().dawDetected()),
        QString::fromStdString(services_.pluginLine ? services_.pluginLine()
                                                    : std::string("Plug-in: not installed")),
    };
    return QStringList(std::begin(lines), std::end(lines)).join(QLatin1Char('\n'));
}

// Without a service to ask, the permission counts as not granted. The colour asks by the same
// rule.
QString DebugViewController::accessibilityText() const {
    const bool trusted = services_.isProcessTrusted && services_.isProcessTrusted();
    return trusted ? QStringLiteral("Granted") : QStringLiteral("Not granted");
}

QColor DebugViewController::accessibilityColor() const {
    const bool trusted = services_.isProcessTrusted && services_.isProcessTrusted();
    return trusted ? ProTheme::green() : ProTheme::orange();
}

QString DebugViewController::connectionTitle() const {
    return QString::fromStdString(SystemWording::current().dawConnectionTitle());
}

QString DebugViewController::freshStartNote() const {
    return QStringLiteral("Fresh start: erases every setting of this app (waveform layout, "
                          "colors, offsets, reels are kept in ") +
           QString::fromStdString(SystemWording::current().theSession()) +
           QStringLiteral(") and relaunches it.");
}

QString DebugViewController::pluginText() const {
    return model_.pluginConnected() ? QStringLiteral("Connected") : QStringLiteral("Not connected");
}

QColor DebugViewController::pluginColor() const {
    return model_.pluginConnected() ? ProTheme::green() : ProTheme::orange();
}

QString DebugViewController::lastMMCLocateText() const {
    return timeAgo(model_.midiDiagnosticSnapshot().lastMMCLocate, main_.now());
}

QString DebugViewController::lastMTCRateUpdateText() const {
    return timeAgo(model_.midiDiagnosticSnapshot().lastMTCRateUpdate, main_.now());
}

QString DebugViewController::rateText() const {
    return rateText(model_.midiDiagnosticSnapshot().mtcRate);
}

bool DebugViewController::loggingEnabled() const {
    // A switch that was never stored reads as off.
    return defaults_.storedBool(loggingKey()).value_or(false);
}

void DebugViewController::setLoggingEnabled(bool enabled) {
    // Compares with the value as read, so turning off a switch that was never stored writes
    // nothing and emits nothing. It also keeps a repeated "on" from emptying the logs again.
    if (enabled == loggingEnabled()) return;
    defaults_.set(loggingKey(), enabled);
    emit loggingEnabledChanged();
    // The setting is on by now, so the reset writes; turning it off touches no file.
    if (enabled) {
        ScrubDiagLog::clear();
        SyncDiagnosticLog::reset();
    }
}

QString DebugViewController::clearTitle() const {
    return confirmClearPrefs_ ? QStringLiteral("Click again to confirm")
                              : QStringLiteral("Clear preferences and relaunch");
}

QColor DebugViewController::clearColor() const {
    return confirmClearPrefs_ ? ProTheme::playheadRed() : ProTheme::orange();
}

QString DebugViewController::copyTitle() const {
    return justCopied_ ? QStringLiteral("Copied!") : QStringLiteral("Copy System Info");
}

// Emitting the signal is the whole refresh, since the getters behind it read their sources again.
// The tick alone is sure to differ afterwards, even when no fact has changed.
void DebugViewController::refresh() {
    ++refreshTick_;
    emit contentChanged();
}

void DebugViewController::close() { model_.setShowDebugPanel(false); }

void DebugViewController::revealLogFolder() {
    const std::optional<std::string> folder = paths::logsDir();
    // Without a known log folder there is nothing to create or show.
    if (!folder) return;
    // Created 0700 or narrowed to it; a link or a foreign folder is left as it is, and the
    // folder is shown all the same.
    paths::ensurePrivateDir(*folder);
    services_.revealFolder(QString::fromStdString(*folder));
}

// Works in two steps: the first click only arms the button, and a second one within 4 s erases the
// settings. When the time runs out, the button disarms and the next click arms it again.
void DebugViewController::clearPreferences() {
    if (!confirmClearPrefs_) {
        setConfirmClearPrefs(true);
        // Copied by value, so the task remembers the presentation it was armed in. If that was 3
        // and the sheet has since been shown again as 4, the numbers differ and the new sheet's
        // state stays.
        const int presentation = presentation_;
        pending_.push_back(main_.postAfter(kConfirmWindowNs, [this, presentation] {
            if (presentation == presentation_) setConfirmClearPrefs(false);
        }));
        return;
    }
    model_.setShowDebugPanel(false);
    // The task takes the settings' address and a copy of the relaunch function instead of this, so
    // it still works after the controller is destroyed. Its handle is not put into pending_, where
    // the next presentation or the destructor would cancel it.
    UserDefaults* defaults = &defaults_;
    std::function<void(const std::string&)> relaunch = services_.relaunch;
    // Runs whatever happens to the sheet; the application quits right after.
    main_.postAfter(kFreshStartDelayNs, [defaults, relaunch] {
        // Erasing comes first, so the settings are already removed when the relaunch is asked for.
        defaults->removeAll();
        if (relaunch) relaunch(kFreshStartLabel.toStdString());
    });
}

void DebugViewController::copySystemInfo() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(systemInfoText());
    }
    setJustCopied(true);
    const int presentation = presentation_;
    // The title goes back after 1.5 s, under the same presentation check as the armed button.
    pending_.push_back(main_.postAfter(kCopiedNs, [this, presentation] {
        if (presentation == presentation_) setJustCopied(false);
    }));
}

// Raises the number before cancelling, so an earlier reset is stopped twice over: by its handle,
// and by the comparison should it run all the same. The closing signal is needed because the
// refresh tick is set back without one of its own.
void DebugViewController::presented() {
    ++presentation_;
    for (const TaskHandle& handle : pending_) handle.cancel();
    pending_.clear();
    refreshTick_ = 0;
    setConfirmClearPrefs(false);
    setJustCopied(false);
    emit contentChanged();
}

void DebugViewController::setConfirmClearPrefs(bool value) {
    // Signals only a real change, so resetting an unarmed button at each presentation stays
    // silent.
    if (confirmClearPrefs_ == value) return;
    confirmClearPrefs_ = value;
    emit confirmClearPrefsChanged();
}

void DebugViewController::setJustCopied(bool value) {
    if (justCopied_ == value) return;
    justCopied_ = value;
    emit justCopiedChanged();
}

}  // namespace qv::ui
