#include "app/CommandLine.h"

#include "platform/core/Bundle.h"

#include <QCommandLineParser>

namespace {

const char programName[] = "zelkoran-remote";

// The options that Qt's application objects take from the command line (QGuiApplication,
// QApplication and the X11 platform), with whether each takes a value.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowtitle", true},
    {"qwindowicon", true},
    {"reverse", false},
    {"session", true},
    {"testability", false},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"qmljsdebugger", true},
    // X11 (the xcb platform)
    {"display", true},
    {"name", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"visual", true},
    {"dograb", false},
    {"nograb", false},
};

QString helpText()
{
    return QStringLiteral(
               "Usage: %1 [options]\n"
               "\n"
               "A remote control for TV boxes that run the Zelkoran server: it finds them on the\n"
               "local network and sends each button press to the chosen one.\n"
               "\n"
               "Options:\n"
               "  -h, --help     Show this help and exit.\n"
               "  -v, --version  Show the name and version and exit.\n"
               "\n"
               "Qt's own options work too, for example -platform wayland, -style fusion, or\n"
               "-reverse (right to left).\n")
        .arg(QLatin1String(programName));
}

QString versionText()
{
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    return QStringLiteral("%1 %2 (build %3)\n")
        .arg(QLatin1String(programName),
             bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")),
             bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")));
}

QString refusal(const QString &why)
{
    return QStringLiteral("%1: %2 (see %1 --help)\n").arg(QLatin1String(programName), why);
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options are words after one dash ("-platform"): read such words as long options,
    // not as bundles of one-letter ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const QtOption &qt : qtOptions) {
        QCommandLineOption option(QLatin1String(qt.name));
        if (qt.takesValue)
            option.setValueName(QStringLiteral("value"));
        parser.addOption(option);
    }

    // The program's name is the parser's first argument; an empty vector is a run without any.
    const QStringList withProgram =
        arguments.isEmpty() ? QStringList{QLatin1String(programName)} : arguments;
    if (!parser.parse(withProgram)) {
        QString why = parser.errorText();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {Action::Refuse, refusal(why.isEmpty() ? QStringLiteral("bad arguments") : why)};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return {Action::Refuse, refusal(QStringLiteral("unexpected argument '%1'")
                                            .arg(parser.positionalArguments().constFirst()))};
    }
    if (parser.isSet(help))
        return {Action::ShowHelp, helpText()};
    if (parser.isSet(version))
        return {Action::ShowVersion, versionText()};
    return {Action::Run, QString()};
}
