// A small program that relaunches itself through AppRelauncher, for the shell's tests.
//
// QV_PROBE_MARKER names a file it appends its story to. The first run (no marker yet) writes
// "first <pid>", relaunches with the label QV_PROBE_LABEL and writes "exit <ns>" when its event
// loop ends; QV_PROBE_MODE=refuse ignores the quit request, so only the forced exit ends it
// (its hooks write "hooks"). A later run (the relaunched one) writes "relaunched <pid> <ns>" and
// ends. Times are CLOCK_MONOTONIC nanoseconds, comparable between processes.

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "app/model/QtMainExecutor.h"
#include "app/shell/AppRelauncher.h"
#include "app/shell/OwnExecutable.h"
#include "engine/base/EngineSettings.h"

namespace {

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void append(const std::string& path, const std::string& line) {
    std::ofstream(path, std::ios::app) << line << std::endl;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The descriptors above the standard three that this process was started with.
std::string inheritedDescriptors() {
    std::string list;
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) list += " " + std::to_string(fd);
    return list.empty() ? " none" : list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string inherited = inheritedDescriptors();
    qv::rememberOwnExecutable();
    const std::string marker = env("QV_PROBE_MARKER");
    if (marker.empty()) return 2;
    if (std::ifstream(marker).good()) {
        append(marker, "relaunched " + std::to_string(getpid()) + " " +
                           std::to_string(monotonicNs()) + " fds" + inherited);
        return 0;
    }
    append(marker, "first " + std::to_string(getpid()));
    // A descriptor opened without close-on-exec, as a library might: the relaunch must not hand
    // it on.
    (void)open("/dev/null", O_RDONLY);

    auto settings = std::make_shared<qv::InMemorySettings>();
    settings->set("diagnosticLoggingEnabled", true);
    qv::EngineSettings::install(settings);

    QCoreApplication app(argc, argv);
    qv::QtMainExecutor main(&app);
    const bool refuse = env("QV_PROBE_MODE") == "refuse";
    qv::AppRelauncher relauncher(
        main, {[refuse] {
                   if (!refuse) QCoreApplication::quit();
               },
               [marker] { append(marker, "hooks"); },
               {}});
    main.post([&] { relauncher.relaunch(env("QV_PROBE_LABEL")); });
    app.exec();
    append(marker, "exit " + std::to_string(monotonicNs()));
    return 0;
}
