#pragma once

// The one QCoreApplication the model's Qt-backed tests share, and a bounded event-loop spin.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qv::test {

inline void ensureQtApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "model_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until `done` or the time-out; answers `done`.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace qv::test
