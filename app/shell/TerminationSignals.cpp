/*
 * Carries a signal number from an asynchronous handler into Qt's event loop through a pipe.
 * onSignal() writes the number as one byte to the descriptor in writeEnd; the notifier on the read
 * end then runs drain(), which emits one signal per byte. The handler has no object pointer, so
 * the file-wide atomic is its link to the pipe.
 */
#include "app/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace qv {
namespace {

std::atomic<int> writeEnd{-1};

void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const ssize_t n = ::write(fd, &byte, 1);
        (void)n;  // a full pipe already holds a request
    }
    // write() may change errno, which the interrupted code could be about to read.
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Published before the handlers are installed, so the first signal already finds the pipe.
    writeEnd.store(pipe_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (int signalNumber : kSignals)
        installed_ = ::sigaction(signalNumber, &action, nullptr) == 0 && installed_;
}

TerminationSignals::~TerminationSignals() {
    // Handlers are detached before the pipe they write to is closed, and the notifier goes before
    // its descriptor does.
    for (int signalNumber : kSignals) std::signal(signalNumber, SIG_DFL);
    writeEnd.store(-1);
    notifier_.reset();
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t n;
    // Reads until the non-blocking pipe is empty, when read() returns -1 and ends the loop.
    while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) emit terminationRequested(bytes[i]);
    }
}

}  // namespace qv
