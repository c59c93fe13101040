// The UI tests' main: a private temporary home like every test binary, and one application
// on the X display, made only after a listing of the tests has been answered (listing needs no
// display). Without a display the binary fails with one line instead of skipping.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

// Binaries that link Qt Widgets (the shell's message boxes) see qApp as a QApplication, in their
// own code and in QtTest's: theirs must be one.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QGuiApplication;
#endif

#include <cstdio>
#include <cstdlib>

#include "tests/support/TempHome.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

Q_IMPORT_QML_PLUGIN(Quorvelle_UiPlugin)

int main(int argc, char** argv) {
    qv::test::TempHome home;
    home.activate();
    testing::InitGoogleMock(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr,
                     "UI tests need an X display: run them through scripts/test, or under "
                     "scripts/with-display with QT_QPA_PLATFORM=xcb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TestApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for while the display is open: closing it unloads Mesa's driver, whose
    // process-lifetime allocations LeakSanitizer then cannot place in any library (nor
    // suppress). Qt's objects are still reachable here; nothing is checked again at exit.
    __lsan_do_leak_check();
#endif
    return status;
}
