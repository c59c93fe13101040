// The application's entry point: the Qt application object, then the delegate's launch sequence;
// the event loop runs until the quit command, SIGTERM or SIGINT.

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <iostream>

#include "app/shell/AppDelegate.h"
#include "app/shell/AppVersion.h"
#include "app/shell/CrashHandler.h"
#include "app/shell/OwnExecutable.h"
#include "app/shell/SingleInstance.h"
#include "engine/base/Paths.h"
#include "engine/base/ProcessHeap.h"

int main(int argc, char** argv) {
    // Before any thread: threads take their malloc arena at their first allocation.
    qv::processHeap::configure();
    // Then: our path before anything can replace it, and the crash reports.
    qv::rememberOwnExecutable();
    if (auto folder = qv::paths::crashReportsDir())
        qv::CrashHandler::install(*folder, qv::appVersion(), qv::ownExecutable());
    // Window placement needs X11; an explicit choice (offscreen in tests) is kept.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    QApplication app(argc, argv);
    // Numbers in files and on the wire never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(QStringLiteral("Quorvelle Pro"));
    app.setApplicationVersion(QString::fromUtf8(qv::appVersion()));
    app.setQuitOnLastWindowClosed(false);

    qv::AppDelegate::Options options;
    options.instanceFolder = qv::SingleInstance::defaultFolder();
#ifdef QV_TRACE_LAUNCH_STEPS
    // The traced build used by the tests: each launch step on its own line.
    options.recordStep = [](std::string_view name) { std::cout << "step " << name << std::endl; };
#endif
    qv::AppDelegate delegate(std::move(options));
    if (delegate.applicationDidFinishLaunching() == qv::AppDelegate::LaunchOutcome::handedOver)
        return 0;
    return app.exec();
}
