#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace qv {

// The one-running-copy rule. The first thing a launch does is take an exclusive lock on a file in
// the instance folder; the copy that holds it runs and listens on an activation socket beside it,
// and a copy that finds the lock taken sends the owner one activation message and ends before it
// touches anything (logs, bounce folders, sockets, windows). The kernel releases the lock of a
// process that dies, so a crashed owner never blocks the next launch.
// Thread: main.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr char kLockName[] = "quorvelle-pro.lock";
    static constexpr char kSocketName[] = "quorvelle-pro-activate.sock";
    static constexpr char kActivateMessage[] = "activate\n";

    // $XDG_RUNTIME_DIR/quorvelle-pro when XDG_RUNTIME_DIR is absolute, else the data folder;
    // nothing when neither exists.
    static std::optional<std::string> defaultFolder();

    enum class Role {
        owner,        // this copy holds the lock and runs
        other,        // another copy holds it: hand over and end
        unavailable,  // no folder or no lock could be had: this copy runs without the rule
    };

    explicit SingleInstance(std::optional<std::string> folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (creating the folder with mode 0700); once per object.
    Role acquire();

    // Owner: removes a stale activation socket (safe under the lock) and listens. False when the
    // socket cannot be served; the copy runs all the same.
    bool listen();
    // Stops listening and removes the activation socket.
    void close();
    std::optional<std::string> socketPath() const;

    // Another copy: sends the activation message to the owner, retrying while the owner starts,
    // up to `limit`. True when the owner took it.
    bool sendActivation(std::chrono::milliseconds limit) const;

signals:
    // An activation message arrived from another copy.
    void activationRequested();

private:
    void onNewConnection();

    const std::optional<std::string> folder_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace qv
