// The application's entry point: the Qt application object, then the delegate's launch sequence;
// the event loop runs until the quit command, SIGTERM or SIGINT.

#include <QApplication>
#include <QMessageLogContext>
#include <QString>

#include <xcb/xcb.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/main/CommandLine.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppVersion.h"
#include "app/shell/CrashHandler.h"
#include "app/shell/DesktopIdentity.h"
#include "app/shell/OwnExecutable.h"
#include "app/shell/SingleInstance.h"
#include "engine/FFmpegLog.h"
#include "engine/base/FrameTrace.h"
#include "engine/base/Paths.h"
#include "engine/base/ProcessHeap.h"

#ifdef QV_TRACE_LAUNCH_STEPS
#include <cstdio>
#endif

namespace {

// Whether the X display that Qt's xcb platform is about to open can be opened. Without one, Qt
// would stop the process with an abort that reads as a crash (and be offered as one at the next
// launch).
bool xDisplayOpens() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

// While the application object opens its display platform, Qt's fatal message means that it
// could not (no plug-in for QT_QPA_PLATFORM, or one that cannot start): Qt would abort, which
// reads as a crash and is offered as one at the next launch. The start ends with one line and
// status 1 instead; Qt's own lines before it are held back, and passed on when the start goes on.
class PlatformStartWatch {
public:
    PlatformStartWatch() { previous_ = qInstallMessageHandler(&PlatformStartWatch::receive); }
    ~PlatformStartWatch() {
        qInstallMessageHandler(previous_);
        for (const Held& held : held_) {
            const QMessageLogContext context(held.file.c_str(), held.line, held.function.c_str(),
                                             held.category.c_str());
            qt_message_output(held.type, context, held.text);
        }
        held_.clear();
    }
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;

private:
    struct Held {
        QtMsgType type;
        std::string file;
        int line;
        std::string function;
        std::string category;
        QString text;
    };

    static void receive(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            const char* platform = std::getenv("QT_QPA_PLATFORM");
            std::cerr << "Quorvelle Pro: cannot start on the display platform \""
                      << (platform ? platform : "") << "\" (QT_QPA_PLATFORM): Qt has no working "
                      << "plug-in for it here; unset QT_QPA_PLATFORM to start on X11." << std::endl;
            std::_Exit(1);
        }
        held_.push_back({type, context.file ? context.file : "", context.line,
                         context.function ? context.function : "",
                         context.category ? context.category : "", text});
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

#ifdef QV_TRACE_LAUNCH_STEPS
// The traced build's frame trace: with QV_FRAME_TRACE_FILE set, one line per composed output
// frame, "<CLOCK_MONOTONIC ns> <session seconds of its picture>", the instant being the one the
// frame was composed for (when its output is to show it), for a test to compare with a host's
// transport. Lines are written whole (stdio locks the stream) and flushed one by one.
FILE* frameTraceFile = nullptr;

void writeFrameTrace(qv::FrameStage stage, double seconds, uint64_t forHostNs) {
    if (stage != qv::FrameStage::composedSession) return;
    std::fprintf(frameTraceFile, "%llu %.6f\n", static_cast<unsigned long long>(forHostNs),
                 seconds);
}

void installFrameTrace() {
    const char* path = std::getenv("QV_FRAME_TRACE_FILE");
    if (path == nullptr || *path == '\0') return;
    frameTraceFile = std::fopen(path, "we");
    if (frameTraceFile == nullptr) return;
    std::setvbuf(frameTraceFile, nullptr, _IOLBF, 0);
    qv::frameTrace::install(&writeFrameTrace);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: threads take their malloc arena at their first allocation.
    qv::processHeap::configure();
    // --help, --version and unknown options end here: no display, lock, log or crash folder.
    if (const auto status = qv::handleCommandLine(argc, argv)) return *status;
    // Window placement needs X11; an explicit choice (offscreen in tests) is kept, an empty one
    // is no choice.
    const char* chosenPlatform = std::getenv("QT_QPA_PLATFORM");
    setenv("QT_QPA_PLATFORM", "xcb", chosenPlatform == nullptr || *chosenPlatform == '\0');
    // A launch without a display is a failure to start, not a crash: one line, status 1.
    if (std::strcmp(std::getenv("QT_QPA_PLATFORM"), "xcb") == 0 && !xDisplayOpens()) {
        const char* display = std::getenv("DISPLAY");
        const std::string which = display && *display ? std::string(" \"") + display + "\""
                                                       : std::string(" (DISPLAY is unset)");
        std::cerr << "Quorvelle Pro: cannot open the X display" << which
                  << "; start it within a desktop session, or with scripts/run on a virtual one."
                  << std::endl;
        return 1;
    }
    // Then: our path before anything can replace it, and the crash reports.
    qv::rememberOwnExecutable();
    if (auto folder = qv::paths::crashReportsDir())
        qv::CrashHandler::install(*folder, qv::appVersion(), qv::ownExecutable());
    // A damaged movie makes the decoder complain of every packet: a line and a count instead.
    qv::ffmpeg::throttleLogOnStandardError();
    // The windows carry the installed desktop entry's id (window class and desktop file name).
    std::vector<char*> arguments = qv::desktopidentity::applicationArguments(argc, argv);
    int argumentCount = int(arguments.size()) - 1;
    std::optional<PlatformStartWatch> platformStart(std::in_place);
    QApplication app(argumentCount, arguments.data());
    platformStart.reset();
    qv::desktopidentity::applyDesktopFileName();
    // Numbers in files and on the wire never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(QStringLiteral("Quorvelle Pro"));
    app.setApplicationVersion(QString::fromUtf8(qv::appVersion()));
    app.setQuitOnLastWindowClosed(false);

    qv::AppDelegate::Options options;
    options.instanceFolder = qv::SingleInstance::defaultFolder();
    options.executableToNote = qv::ownExecutable();
#ifdef QV_TRACE_LAUNCH_STEPS
    // The traced build used by the tests: each launch step on its own line.
    options.recordStep = [](std::string_view name) { std::cout << "step " << name << std::endl; };
    installFrameTrace();
#endif
    qv::AppDelegate delegate(std::move(options));
    if (delegate.applicationDidFinishLaunching() == qv::AppDelegate::LaunchOutcome::handedOver)
        return 0;
    return app.exec();
}
