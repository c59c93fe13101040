// ui-snap: shows the registered scenes of the views one by one and writes a PNG picture of each,
// for a person to look at.
//   ui-snap --list                      the scenes' names
//   ui-snap --all --out DIR             every scene, to DIR/<name>.png
//   ui-snap --scene NAME [--out DIR]    one scene
// Runs on an X display (xcb; xvfb-run -a -s "-screen 0 1920x1200x24" without one). Fails when
// a scene warns, does not render with OpenGL or cannot be written.

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ui/harness/ViewHarness.h"
#include "tools/ui-snap/SceneRegistry.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

Q_IMPORT_QML_PLUGIN(Quorvelle_UiPlugin)

namespace {

int usage() {
    std::fprintf(stderr, "usage: ui-snap --list | --all [--out DIR] | --scene NAME [--out DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool list = false, all = false;
    std::string only, out;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--list"))
            list = true;
        else if (!std::strcmp(argv[i], "--all"))
            all = true;
        else if (!std::strcmp(argv[i], "--scene") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else
            return usage();
    }
    const auto scenes = qv::snap::scenes();
    if (list) {
        for (const auto& scene : scenes)
            std::printf("%s\n", qPrintable(scene.name));
        return 0;
    }
    if (!all && only.empty())
        return usage();

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "ui-snap needs an X display: run it under "
                             "xvfb-run -a -s \"-screen 0 1920x1200x24\"\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The application's own kind: views open widget dialogs, and Qt Test's key events take the
    // application for one when Qt Widgets is linked.
    QApplication app(argc, argv);
    const QString folder = out.empty() ? qv::ui::ViewHarness::outputDir()
                                       : QString::fromStdString(out);
    int failed = 0, written = 0;
    for (const auto& scene : scenes) {
        if (!all && scene.name != QString::fromStdString(only))
            continue;
        // What the scene makes outlives the window that shows it.
        qv::snap::KeepAlive keep;
        qv::ui::ViewHarness harness;
        bool ok = scene.show(harness, scene.size, keep);
        if (ok && !harness.warnings().isEmpty())
            ok = false;
        QString path;
        if (ok)
            path = harness.grabTo(scene.name, folder);
        if (!ok || path.isEmpty()) {
            const QString why = !harness.error().isEmpty() ? harness.error()
                                : !harness.warnings().isEmpty() ? harness.warningsText()
                                : !ok ? QStringLiteral("the scene did not reach the state it shows")
                                      : QStringLiteral("the picture could not be written to ") + folder;
            std::fprintf(stderr, "ui-snap: %s failed: %s\n", qPrintable(scene.name),
                         qPrintable(why));
            ++failed;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
    }
#if defined(__SANITIZE_ADDRESS__)
    // As in the UI tests: leaks are looked for while the display (and Mesa's driver) is there.
    __lsan_do_leak_check();
#endif
    if (written == 0 && failed == 0) {
        std::fprintf(stderr, "ui-snap: no scene named %s (see --list)\n", only.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
