// The application's side of the end-to-end tests: the real link server and dispatch, with a
// model that records every call. Each call is printed on its own line of standard output as
// it happens ("pluginConnectionEstablished", "updateFromPlugin time=1.5 playing=true ...").
// Runs until it is killed. The socket folder comes from HOME / XDG_DATA_HOME like the plug-in's.

#include <iostream>
#include <memory>

#include "app/link/IPCServer.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "engine/base/Scheduler.h"
#include "tests/link/LinkTestSupport.h"

int main() {
    auto settings = std::make_shared<qv::InMemorySettings>();
    qv::EngineSettings::install(settings);
    qv::test::TestMainExecutor main;
    qv::test::RecordingModel model;
    qv::test::RecordingShell shell;
    qv::IPCServer server(main, qv::Scheduler::system(), qv::HostClock::system(), *settings);
    server.setModel(&model);
    server.setShell(&shell);
    server.start();
    std::cout << "serving " << qv::IPCServer::socketPath().value_or("(none)") << std::endl;
    size_t printed = 0;
    size_t shellPrinted = 0;
    while (true) {
        main.runFor(std::chrono::milliseconds(5));
        for (; printed < model.calls.size(); ++printed) std::cout << model.calls[printed] << '\n';
        for (; shellPrinted < shell.calls.size(); ++shellPrinted) {
            std::cout << "shell " << shell.calls[shellPrinted] << '\n';
        }
        std::cout.flush();
    }
}
