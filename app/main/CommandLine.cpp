/*
 * Turns argv into either an exit status or leave to go on with the launch. Parse errors and stray
 * arguments are tested first, then help, then version, so "--help --version" prints only the help.
 * Parsing works on a copy, which leaves argv as it was for Qt to read later.
 */
#include "app/main/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "app/shell/AppVersion.h"

namespace qv {
namespace {

// The options that Qt's GUI application object takes out of the arguments itself; they are
// accepted here so that they reach it, and not shown in the help.
struct QtOption {
    const char* name;
    bool takesValue;
};
// Read twice: to register the options as hidden ones, and to list them for "--help-all". An option
// added here must say correctly whether it takes a value, because that decides how the argument
// after it is read.
constexpr QtOption kQtOptions[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},    {"display", true},            {"qwindowgeometry", true},
    {"geometry", true},  {"qwindowtitle", true},       {"title", true},
    {"qwindowicon", true}, {"icon", true},             {"style", true},
    {"stylesheet", true}, {"session", true},           {"name", true},
    {"reverse", false},  {"nograb", false},            {"dograb", false},
    {"sync", false},     {"widgetcount", false},
};

void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

std::optional<int> handleCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-platform xcb" is one option with a value, as Qt reads it, not seven letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Quorvelle Pro plays a film's picture in sync with the DAW, with the waveform that is "
        "about to play drawn over it."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        // The value name is what makes the parser expect a value. Without it, "-platform xcb"
        // would leave "xcb" as a positional argument, and the launch would end with status 2.
        if (qt.takesValue) option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // "/opt/bin/quorvelle-pro" gives "quorvelle-pro"; the fixed name serves only when argc is 0.
    const QString program = arguments.isEmpty() ? QStringLiteral("quorvelle-pro")
                                                : arguments.constFirst().section('/', -1);
    auto usageError = [&](const QString& what) {
        write(stderr, program + QStringLiteral(": ") + what + QStringLiteral("\nTry '") + program +
                          QStringLiteral(" --help' for more information.\n"));
        return 2;
    };
    // parse() only reports a failure, whereas process() would print and exit by itself; this way
    // the message and the status stay under the control of this function.
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("unexpected argument '") +
                          parser.positionalArguments().constFirst() + QStringLiteral("'"));
    }
    // Qt's help option also defines "--help-all", which names Qt's options as well.
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (parser.isSet(help) || helpAll) {
        // Usage names the program as typed, without its folder.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), program);
        if (!arguments.isEmpty()) text.replace(arguments.constFirst(), program);
        if (helpAll) {
            text += QStringLiteral("\nQt's options, passed on to Qt:");
            // The angle brackets follow takesValue, so the list shows " -platform <value>" but
            // plain " -sync".
            for (const QtOption& qt : kQtOptions) {
                text += QStringLiteral(" -") + QString::fromLatin1(qt.name);
                if (qt.takesValue) text += QStringLiteral(" <value>");
            }
            text += QStringLiteral("\n");
        }
        write(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        write(stdout, QStringLiteral("Quorvelle Pro ") + QString::fromUtf8(appVersion()) +
                          QStringLiteral("\n"));
        return 0;
    }
    return std::nullopt;
}

}  // namespace qv
