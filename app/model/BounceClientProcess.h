#pragma once

#include <QObject>
#include <QProcess>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/learn/ClientLines.h"
#include "app/learn/LineAccumulator.h"
#include "engine/base/MainExecutor.h"

namespace qv {

// The scripting client of one bounce run: started once, its standard output cut into lines as it
// arrives and its standard error drained continuously (its last 64 KiB kept), so a talkative
// client never blocks on a full pipe. When the client has ended, what is left of its standard
// output is read to the end, the unterminated last line included, before the end is reported.
//
// Lines reach the owner through `onLine`; the client's last "✗" line is kept. A terminate()
// asks the client to stop (SIGTERM) and kills it (SIGKILL) when it is still running after the
// grace period, so a client that ignores SIGTERM cannot hold a learn for ever.
//
// Thread: main (the thread that owns the QProcess). The owner keeps the object until onEnded
// has been called; destroying it earlier kills the client.
class BounceClientProcess : public QObject {
public:
    static constexpr size_t kReadBlockBytes = 65536;
    static constexpr size_t kErrorTailBytes = 65536;
    static constexpr int64_t kKillGraceNs = 5'000'000'000;

    struct End {
        // Exit status 0, not killed by a signal.
        bool ok = false;
        // The kept end of standard error when it is valid UTF-8, else empty.
        std::string errText;
        // The client could not be started; nothing was run.
        bool failedToStart = false;
    };

    struct Callbacks {
        std::function<void(const std::string& line)> onLine;
        // Called once, after the last onLine.
        std::function<void(End)> onEnded;
    };

    // `program` and `arguments` as configurePtslProcess() set them on `configure`'s process.
    BounceClientProcess(MainExecutor& main, std::function<void(QProcess&)> configure,
                        Callbacks callbacks);
    ~BounceClientProcess() override;

    // Starts the client. A failure to start is reported through onEnded (possibly at once).
    void start();
    // SIGTERM now (or as soon as it has started), SIGKILL after kKillGraceNs if still running.
    void terminate();
    // The last line of standard output that began with "✗" once trimmed, trimmed.
    std::optional<std::string> errorLine() const { return errorLine_.value(); }

private:
    void readOutput();
    void readError();
    void handleLines(const std::vector<std::string>& lines);
    void finish(End end);

    MainExecutor& main_;
    QProcess process_;
    Callbacks callbacks_;
    LineAccumulator lines_;
    ScriptErrorLine errorLine_;
    std::string errorTail_;
    bool terminateRequested_ = false;
    bool ended_ = false;
    TaskHandle killTimer_;
    // Lets the kill timer find nothing once this object is gone.
    std::shared_ptr<BounceClientProcess*> alive_;
};

}  // namespace qv
