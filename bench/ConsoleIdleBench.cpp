// What a console scene costs when nothing on it changes, and what its rendering costs the main
// thread:
//   1. idle: CPU seconds per 20 s with the scene shown over a still video (transport stopped),
//      in turns with xjadeo showing a paused frame of a movie of the same size (when installed);
//      the scene in a harness, not the application (players_bench measures the application);
//   2. glows: the frame time of the console with the connection flash at its widest glow against
//      the same scene with the flash hidden, the windows asked for a new frame after each one;
//   3. main thread: its longest block (the largest gap between ticks of a 1 ms timer) while one or
//      three console windows render without pause, with Qt Quick's basic and threaded render
//      loops.
// Each measure runs in a child process of its own (the render loop is chosen per process).
//
// Needs a display: `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/console_idle_bench`.

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/harness/ViewHarness.h"
#include "bench/BenchSupport.h"
#include "tools/ui-snap/SceneRegistry.h"

Q_IMPORT_QML_PLUGIN(Quorvelle_UiPlugin)

namespace {

constexpr int kIdleSeconds = 10;
constexpr int kRounds = 3;
const QSize kConsoleSize{1010, 600};

double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The registered scene `name` in a new harness; null when it cannot be shown.
struct Shown {
    // What the scene made outlives the window that shows it.
    qv::snap::KeepAlive keep;
    std::unique_ptr<qv::ui::ViewHarness> harness = std::make_unique<qv::ui::ViewHarness>();
};
std::unique_ptr<Shown> show(const QString& name) {
    for (const auto& scene : qv::snap::scenes()) {
        if (scene.name != name) continue;
        auto shown = std::make_unique<Shown>();
        if (!scene.show(*shown->harness, kConsoleSize, shown->keep)) {
            std::fprintf(stderr, "scene %s: %s\n", qPrintable(name),
                         qPrintable(shown->harness->error()));
            return nullptr;
        }
        return shown;
    }
    std::fprintf(stderr, "no scene %s\n", qPrintable(name));
    return nullptr;
}

// Runs the event loop for `ms`, asleep while nothing comes (the harness's own wait polls, which
// would be measured as the console's cost).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keeps a window drawing: a new frame is asked for as soon as one is swapped.
void renderWithoutPause(QQuickWindow* window) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, &QQuickWindow::update,
                     Qt::QueuedConnection);
    window->update();
}

// ---- The children: one measure each, its figures on one line of standard output ----

int idleChild() {
    auto shown = show(QStringLiteral("console-preview-video"));
    if (!shown) return 1;
    int frames = 0;
    QObject::connect(shown->harness->window(), &QQuickWindow::frameSwapped,
                     shown->harness->window(), [&frames] { ++frames; }, Qt::DirectConnection);
    runFor(2000);  // settles: the first frames and any start-up animation
    frames = 0;
    const double before = cpuSeconds();
    runFor(kIdleSeconds * 1000);
    const double used = cpuSeconds() - before;
    std::printf("%.3f %d\n", used * 20.0 / kIdleSeconds, frames);
    return 0;
}

int glowChild(bool glows) {
    auto shown = show(QStringLiteral("console-preview-flash"));
    if (!shown) return 1;
    if (!glows) {
        QQuickItem* flash = shown->harness->find(QStringLiteral("connectionFlash"));
        if (!flash) return 1;
        flash->setVisible(false);
    }
    QQuickWindow* window = shown->harness->window();
    std::vector<double> frameMs;
    QElapsedTimer since;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (since.isValid()) frameMs.push_back(double(since.nsecsElapsed()) / 1e6);
        since.start();
    });
    renderWithoutPause(window);
    runFor(1000);
    frameMs.clear();
    runFor(4000);
    std::printf("%.2f %zu\n", qv::bench::median(frameMs), frameMs.size());
    return 0;
}

int blockChild(int windows) {
    std::vector<std::unique_ptr<Shown>> shown;
    for (int i = 0; i < windows; ++i) {
        shown.push_back(show(QStringLiteral("console-preview-flash")));
        if (!shown.back()) return 1;
    }
    for (auto& s : shown) renderWithoutPause(s->harness->window());
    runFor(1000);
    qint64 longestNs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    tick.start();
    int frames = 0;
    for (auto& s : shown) {
        QObject::connect(s->harness->window(), &QQuickWindow::frameSwapped, s->harness->window(),
                         [&frames] { ++frames; }, Qt::DirectConnection);
    }
    runFor(5000);
    std::printf("%.1f %d\n", double(longestNs) / 1e6, frames);
    return 0;
}

// ---- The parent: runs the children in turns and prints the table ----

QString runChild(const QStringList& arguments, const QString& renderLoop = QString()) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!renderLoop.isEmpty()) env.insert(QStringLiteral("QSG_RENDER_LOOP"), renderLoop);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(120000);
    if (child.exitCode() != 0) return QString();
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// xjadeo showing the first frame of a movie, paused: CPU seconds per 20 s, or a negative value.
double xjadeoIdle(const QString& movie) {
    if (movie.isEmpty()) return -1;
    QProcess player;
    player.setProgram(QStringLiteral("xjadeo"));
    player.setArguments({QStringLiteral("-q"), movie});
    player.setProcessChannelMode(QProcess::MergedChannels);
    player.start();
    if (!player.waitForStarted(5000)) return -1;
    const pid_t pid = pid_t(player.processId());
    auto cpuOf = [pid]() -> double {
        FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (!stat) return -1;
        char buffer[1024] = {};
        const size_t read = std::fread(buffer, 1, sizeof buffer - 1, stat);
        std::fclose(stat);
        buffer[read] = 0;
        const char* after = std::strrchr(buffer, ')');
        if (!after) return -1;
        unsigned long utime = 0, stime = 0;
        // Fields 14 and 15 (utime, stime), counted after the command's closing parenthesis.
        if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                        &stime) != 2)
            return -1;
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    };
    player.waitForFinished(2000);  // settles
    const double before = cpuOf();
    player.waitForFinished(kIdleSeconds * 1000);
    const double after = cpuOf();
    player.terminate();
    if (!player.waitForFinished(3000)) player.kill();
    player.waitForFinished(3000);
    if (before < 0 || after < 0) return -1;
    return (after - before) * 20.0 / kIdleSeconds;
}

// A still 1920x1080 movie for xjadeo, made with ffmpeg in a temporary folder.
QString makeStillMovie(const QString& folder) {
    const QString path = folder + QStringLiteral("/still.mov");
    const int status = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=4"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    return status == 0 ? path : QString();
}

double first(const QString& line) { return line.section(' ', 0, 0).toDouble(); }
int second(const QString& line) { return line.section(' ', 1, 1).toInt(); }

int parent() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, into a file too
    std::printf("console_idle_bench — %s\n", qv::bench::loadAverageText().c_str());

    // 1. Idle.
    const QString folder = QDir::tempPath() + QStringLiteral("/console-idle-bench-") +
                           QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    const bool haveXjadeo = !QStandardPaths::findExecutable(QStringLiteral("xjadeo")).isEmpty();
    const QString movie = haveXjadeo ? makeStillMovie(folder) : QString();
    std::printf("\n1. A console scene shown, transport stopped, nothing changing: CPU-s per "
                "20 s (%d s measured, %d rounds in turns; the application's: players_bench)\n",
                kIdleSeconds, kRounds);
    std::vector<double> console, reference;
    for (int round = 0; round < kRounds; ++round) {
        const QString line = runChild({QStringLiteral("--idle")});
        if (!line.isEmpty()) {
            console.push_back(first(line));
            std::printf("   console  round %d: %.3f CPU-s, %d frames drawn\n", round + 1,
                        first(line), second(line));
        }
        const double x = xjadeoIdle(movie);
        if (x >= 0) {
            reference.push_back(x);
            std::printf("   xjadeo   round %d: %.3f CPU-s\n", round + 1, x);
        }
    }
    std::printf("   median: console %.3f CPU-s (%.1f %% of a core)", qv::bench::median(console),
                qv::bench::median(console) / 20.0 * 100.0);
    if (reference.empty()) {
        std::printf(", xjadeo: %s\n", haveXjadeo ? "did not run here" : "not installed");
    } else {
        std::printf(", xjadeo %.3f CPU-s (%.1f %% of a core)\n", qv::bench::median(reference),
                    qv::bench::median(reference) / 20.0 * 100.0);
    }
    QDir(folder).removeRecursively();

    // 2. Glows.
    std::printf("\n2. Console frame time with the connection flash's glows against without "
                "(median ms per frame, drawing without pause, %d rounds)\n",
                kRounds);
    std::vector<double> with, without;
    for (int round = 0; round < kRounds; ++round) {
        const QString a = runChild({QStringLiteral("--glow"), QStringLiteral("1")});
        const QString b = runChild({QStringLiteral("--glow"), QStringLiteral("0")});
        if (!a.isEmpty()) with.push_back(first(a));
        if (!b.isEmpty()) without.push_back(first(b));
        std::printf("   round %d: with glows %.2f ms (%d frames), without %.2f ms (%d frames)\n",
                    round + 1, first(a), second(a), first(b), second(b));
    }
    std::printf("   median: with glows %.2f ms, without %.2f ms, glows cost %.2f ms a frame\n",
                qv::bench::median(with), qv::bench::median(without),
                qv::bench::median(with) - qv::bench::median(without));

    // 3. The main thread's longest block.
    std::printf("\n3. Main thread's longest block while console windows render without pause "
                "(5 s, 1 ms timer)\n");
    for (const char* loop : {"basic", "threaded"}) {
        for (int windows : {1, 3}) {
            const QString line = runChild({QStringLiteral("--block"), QString::number(windows)},
                                          QString::fromLatin1(loop));
            std::printf("   %-8s %d window%s: longest block %7.1f ms, %d frames\n", loop, windows,
                        windows == 1 ? " " : "s", first(line), second(line));
        }
    }
    std::printf("\n%s\n", qv::bench::loadAverageText().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "console_idle_bench needs an X display: run it under "
                             "xvfb-run -a -s \"-screen 0 1920x1200x24\"\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    const int value = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == QStringLiteral("--idle")) return idleChild();
    if (mode == QStringLiteral("--glow")) return glowChild(value != 0);
    if (mode == QStringLiteral("--block")) return blockChild(value);
    return parent();
}
