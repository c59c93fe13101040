#pragma once

#include <QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/CrashReportScan.h"
#include "engine/base/MainExecutor.h"

class QNetworkAccessManager;

namespace qv {

class CrashPrompt;
class Scheduler;
class SerialQueue;
class UserDefaults;

// Offers to send the report of this application's last crash (written by CrashHandler) to the
// maker's web service. The launch schedules two scans (1.5 s and 25 s); each runs on the serial
// queue "com.quorvelleapp.crashreporter.scan" and finds at most one report newer than the
// "crashReporter.lastCheckDate" setting (CrashReportScan). The date moves before the user is
// asked, so a report is offered once across launches whatever the answer. The user may send it,
// read a private copy first, or decline; nothing leaves the machine without "Send Report".
// The upload is a POST of the text to "/api/crash-report-pro" on the service (ServiceAddress),
// with an 8 s transfer limit; its answer is ignored. "CrashReporter :" lines go to the journal.
// Thread: main, except the folder scan on the scan queue. The queue is drained when the reporter
// goes, and nothing it hands back runs after that.
class CrashReporter {
public:
    static constexpr char kLastCheckDateKey[] = "crashReporter.lastCheckDate";
    static constexpr char kQueueLabel[] = "com.quorvelleapp.crashreporter.scan";
    static constexpr char kPath[] = "/api/crash-report-pro";
    static constexpr int kTransferTimeoutMs = 8000;

    struct Services {
        MainExecutor& main;
        Scheduler& scheduler;
        UserDefaults& defaults;
        CrashPrompt& prompt;
        // The folder CrashHandler writes to.
        std::string reportsFolder;
        // A private folder for the copies that "Show Report…" opens.
        std::optional<std::string> copyFolder;
        // Milliseconds since the epoch (the first scan stores it).
        std::function<int64_t()> wallClockMs;
        // Certificates to trust instead of the system's (tests).
        std::optional<QSslConfiguration> tls;
    };

    explicit CrashReporter(Services services);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    void scheduleScan(double afterSeconds);

    // The stored date as milliseconds since the epoch; nothing when absent or not a date.
    std::optional<int64_t> lastCheckDateMs() const;

private:
    void startScan();
    void apply(const CrashReportScan::Outcome& outcome);
    void promptToSend(const CrashReportScan::Report& report);
    void showReport(const CrashReportScan::Report& report);
    void send(const CrashReportScan::Report& report);

    Services services_;
    std::unique_ptr<SerialQueue> scanQueue_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::vector<TaskHandle> scheduled_;
    // What the scan queue hands back runs only while this lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qv
