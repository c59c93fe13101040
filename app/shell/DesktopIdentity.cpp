/*
 * Gets the desktop id to Qt by two routes: inside the argument list while the application object
 * is built, and through a setter afterwards.
 */
#include "app/shell/DesktopIdentity.h"

#include <QGuiApplication>

#include <cstring>

namespace qv::desktopidentity {

std::vector<char*> applicationArguments(int argc, char** argv) {
    // Static, since the returned vector keeps bare pointers to both strings after the call ends.
    static char nameOption[] = "-name";
    static char id[] = QV_DESKTOP_ID;
    std::vector<char*> arguments(argv, argv + argc);
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-name") == 0 || std::strcmp(argv[i], "--name") == 0) named = true;
    }
    if (!named) arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), {nameOption, id});
    arguments.push_back(nullptr);
    return arguments;
}

void applyDesktopFileName() { QGuiApplication::setDesktopFileName(QString::fromLatin1(kId)); }

}  // namespace qv::desktopidentity
