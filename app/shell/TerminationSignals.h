#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qv {

// Brings SIGTERM and SIGINT to the main loop: the handler only writes a byte to a pipe, whose
// read end the main loop watches and answers with terminationRequested(). So a logout or a ^C
// ends the application through the same path as its quit command.
// One object per process. Thread: main.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Restores the default actions.
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up (the signals keep their default).
    bool installed() const { return installed_; }

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();

    int pipe_[2] = {-1, -1};
    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qv
