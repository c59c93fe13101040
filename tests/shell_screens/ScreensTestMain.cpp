// The screen tests' main: a private temporary home like every test binary, and one
// QGuiApplication on Qt's offscreen platform with two screens side by side, which the tests
// remove, add and resize at run time through the platform's own configuration. No X display,
// no OpenGL: Qt Quick draws with its software renderer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/shell_screens/OffscreenScreens.h"
#include "tests/support/TempHome.h"

int main(int argc, char** argv) {
    qv::test::TempHome home;
    home.activate();
    testing::InitGoogleMock(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    const QString configFile = qv::test::writeOffscreenConfiguration(home.path());
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configFile).toUtf8());
    // The plain offscreen platform (the one that takes a configuration), without GLX.
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
