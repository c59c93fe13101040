/*
 * Drives one child process through QProcess signals. Standard output goes through the line
 * accumulator to onLine, standard error into a bounded tail, and both a failed start and a
 * finished process lead to finish(), which reports the end once. terminate() may come at any
 * stage, and its delayed kill reaches the object only through a shared pointer that the destructor
 * clears.
 */
#include "app/model/BounceClientProcess.h"

#include "app/link/LineFramer.h"

namespace qv {

BounceClientProcess::BounceClientProcess(MainExecutor& main,
                                         std::function<void(QProcess&)> configure,
                                         Callbacks callbacks)
    : main_(main),
      callbacks_(std::move(callbacks)),
      alive_(std::make_shared<BounceClientProcess*>(this)) {
    // Runs first, so the channel mode and standard input set below win over what it chose.
    configure(process_);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, this, [this] { readError(); });
    QObject::connect(&process_, &QProcess::started, this, [this] {
        // A terminate() that came while the process was still starting only set the flag; it is
        // carried out here.
        if (terminateRequested_) terminate();
    });
    QObject::connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // QProcess emits no finished signal after a failed start, so the end must be told here.
        // Other errors are left alone: a crash, for example, is still followed by finished.
        if (e == QProcess::FailedToStart) finish(End{false, {}, true});
    });
    QObject::connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus s) {
        // Whatever the client wrote before it ended is read before the end is told.
        readOutput();
        if (auto last = lines_.finish()) handleLines({*last});
        readError();
        std::string errText = errorTail_;
        if (!isValidUtf8(errText)) errText.clear();
        finish(End{s == QProcess::NormalExit && code == 0, std::move(errText), false});
    });
}

BounceClientProcess::~BounceClientProcess() {
    *alive_ = nullptr;
    killTimer_.cancel();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

void BounceClientProcess::start() { process_.start(); }

void BounceClientProcess::terminate() {
    terminateRequested_ = true;
    if (process_.state() != QProcess::Running) return;
    process_.terminate();
    // A repeated call sends SIGTERM again but does not postpone the kill already scheduled.
    if (killTimer_.isValid()) return;
    std::weak_ptr<BounceClientProcess*> weak = alive_;
    killTimer_ = main_.postAfter(kKillGraceNs, [weak] {
        const auto alive = weak.lock();
        if (!alive || !*alive) return;
        if ((*alive)->process_.state() != QProcess::NotRunning) (*alive)->process_.kill();
    });
}

void BounceClientProcess::readOutput() {
    char block[kReadBlockBytes];
    for (;;) {
        const qint64 n = process_.read(block, sizeof block);
        if (n <= 0) return;
        handleLines(lines_.extractLines(std::string_view(block, size_t(n))));
    }
}

void BounceClientProcess::readError() {
    errorTail_ += process_.readAllStandardError().toStdString();
    if (errorTail_.size() <= kErrorTailBytes) return;
    // With 65,636 bytes held, cut starts at 100; if bytes 100 and 101 are UTF-8 continuation
    // bytes, it moves on to 102.
    size_t cut = errorTail_.size() - kErrorTailBytes;
    // Never begin inside a character.
    while (cut < errorTail_.size() && (static_cast<unsigned char>(errorTail_[cut]) & 0xC0) == 0x80)
        ++cut;
    errorTail_.erase(0, cut);
}

void BounceClientProcess::handleLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Offered before the callback, so errorLine() already takes this line into account while
        // onLine runs.
        errorLine_.offer(line);
        if (callbacks_.onLine) callbacks_.onLine(line);
    }
}

void BounceClientProcess::finish(End end) {
    if (ended_) return;
    ended_ = true;
    killTimer_.cancel();
    if (callbacks_.onEnded) callbacks_.onEnded(std::move(end));
}

}  // namespace qv
