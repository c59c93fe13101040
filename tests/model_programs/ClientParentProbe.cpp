// Starts a scripting client the way the application does, writes the client's process id on a
// line of its own, then waits to be killed: the model's tests kill it with SIGKILL and look for
// the client. Usage: qv_client_parent_probe <client program> [arguments...]

#include <QCoreApplication>
#include <QProcess>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/model/PtslClient.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    std::vector<std::string> arguments(argv + 2, argv + argc);
    QProcess client;
    qv::ptsl::configureProcess(client, qv::ptsl::ClientForm::compiled, argv[1], arguments,
                               std::nullopt);
    client.start();
    if (!client.waitForStarted(10000)) return 3;
    std::printf("%lld\n", static_cast<long long>(client.processId()));
    std::fflush(stdout);
    for (;;) ::pause();
}
