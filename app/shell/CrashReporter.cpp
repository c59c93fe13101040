#include "app/shell/CrashReporter.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/model/UserDefaults.h"
#include "app/shell/AppVersion.h"
#include "app/shell/CrashPrompt.h"
#include "app/shell/ServiceAddress.h"
#include "engine/base/Paths.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

void journal(const std::string& line) { qWarning().noquote() << QString::fromStdString(line); }

// Writes `text` to a new file (O_EXCL, 0600) in `folder` named like the report but with the
// extension ".txt", with "-<n>" before the extension when that name is taken. The desktop opens
// a ".txt" file in a text viewer; ".ips" reads there as a ROM patch, which nothing opens. The
// path, or nothing.
std::optional<std::string> writePrivateCopy(const std::string& folder, const std::string& name,
                                            const std::string& text) {
    if (!paths::ensurePrivateDir(folder)) return std::nullopt;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "/" + stem +
                                 (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        size_t done = 0;
        bool failed = false;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        if (failed) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

}  // namespace

CrashReporter::CrashReporter(Services services)
    : services_(std::move(services)),
      scanQueue_(services_.scheduler.makeQueue(kQueueLabel)),
      network_(std::make_unique<QNetworkAccessManager>()) {
    if (!services_.wallClockMs)
        services_.wallClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

CrashReporter::~CrashReporter() {
    for (const auto& task : scheduled_) task.cancel();
    alive_.reset();
    // Waits for a scan in progress; what it posts back finds the reporter gone.
    scanQueue_.reset();
}

std::optional<int64_t> CrashReporter::lastCheckDateMs() const {
    const auto stored = services_.defaults.object(QString::fromLatin1(kLastCheckDateKey));
    if (!stored || stored->typeId() != QMetaType::QString) return std::nullopt;
    const QDateTime date = QDateTime::fromString(stored->toString(), Qt::ISODateWithMs);
    if (!date.isValid()) return std::nullopt;
    return date.toMSecsSinceEpoch();
}

void CrashReporter::scheduleScan(double afterSeconds) {
    scheduled_.push_back(services_.main.postAfter(static_cast<int64_t>(afterSeconds * 1e9),
                                                  [this] { startScan(); }));
}

void CrashReporter::startScan() {
    // The date is read here, on the main thread, for the scan queue; two scans run one after the
    // other, and the second finds the date the first stored (they are 23.5 s apart).
    const auto last = lastCheckDateMs();
    const int64_t now = services_.wallClockMs();
    std::weak_ptr<int> alive = alive_;
    MainExecutor& main = services_.main;
    scanQueue_->async([this, alive, &main, folder = services_.reportsFolder, last, now] {
        auto outcome = CrashReportScan::run(folder, last, now);
        main.post([this, alive, outcome = std::move(outcome)] {
            if (alive.lock()) apply(outcome);
        });
    });
}

void CrashReporter::apply(const CrashReportScan::Outcome& outcome) {
    if (outcome.storeDateMs) {
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(*outcome.storeDateMs, Qt::UTC);
        services_.defaults.set(QString::fromLatin1(kLastCheckDateKey),
                               date.toString(Qt::ISODateWithMs));
    }
    if (outcome.logLine) journal(*outcome.logLine);
    if (outcome.report) promptToSend(*outcome.report);
}

void CrashReporter::promptToSend(const CrashReportScan::Report& report) {
    std::weak_ptr<int> alive = alive_;
    services_.prompt.askToSend([this, alive, report](CrashPrompt::Choice choice) {
        if (!alive.lock()) return;
        if (choice == CrashPrompt::Choice::send) send(report);
        if (choice == CrashPrompt::Choice::show) showReport(report);
    });
}

void CrashReporter::showReport(const CrashReportScan::Report& report) {
    // A private copy, never in the shared temporary folder; a failure still asks.
    if (services_.copyFolder) {
        if (auto path = writePrivateCopy(*services_.copyFolder, report.filename, report.content))
            services_.prompt.openReport(*path);
    }
    std::weak_ptr<int> alive = alive_;
    services_.prompt.confirmSend([this, alive, report](bool sendIt) {
        if (alive.lock() && sendIt) send(report);
    });
}

void CrashReporter::send(const CrashReportScan::Report& report) {
    const auto service = ServiceAddress::resolve(services_.defaults);
    if (!service.base) {
        journal("CrashReporter : " + service.refusal.toStdString() + ", rapport non envoyé");
        return;
    }
    QNetworkRequest request(ServiceAddress::endpoint(*service.base, QString::fromLatin1(kPath)));
    request.setTransferTimeout(kTransferTimeoutMs);
    if (services_.tls) request.setSslConfiguration(*services_.tls);
    request.setRawHeader("Content-Type", "text/plain");
    request.setRawHeader("X-Crash-Filename", QByteArray::fromStdString(report.filename));
    const std::string version = appVersion();
    if (!version.empty()) request.setRawHeader("X-App-Version", QByteArray::fromStdString(version));
    QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(report.content));
    // The answer, its status and any error are ignored.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

}  // namespace qv
