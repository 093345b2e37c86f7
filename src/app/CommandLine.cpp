#include "app/CommandLine.h"

#include "platform/core/Bundle.h"
#include "platform/shell/Application.h"

#include <QCommandLineParser>
#include <QRegularExpression>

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

// The command line is answered before the application object exists, hence before the
// application installs its translators: its texts go through the user's translations here,
// loaded at the first text asked for (a command line that starts the app needs none).
class Texts
{
public:
    // One of this file's texts (each marked for lupdate with QT_TRANSLATE_NOOP).
    QString operator()(const char *source) const
    {
        return translated(translations().app.get(), "CommandLine", source);
    }

    // A refusal of Qt's parser (its English, as the parser words it without an application
    // object), in the user's language where Qt's own translation has it.
    QString parserError(const QString &english) const
    {
        static const char *const sources[] = {
            "Unknown option '%1'.",
            "Unknown options: %1.",
            "Missing value after '%1'.",
            "Unexpected value after '%1'.",
        };
        for (const char *source : sources) {
            const QStringList parts = QString::fromLatin1(source).split(QStringLiteral("%1"));
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(parts.at(0)) + QStringLiteral("(.*)") +
                QRegularExpression::escape(parts.at(1))));
            const QRegularExpressionMatch match = pattern.match(english);
            if (match.hasMatch())
                return translated(translations().qt.get(), "QCommandLineParser", source)
                    .arg(match.captured(1));
        }
        return english;
    }

private:
    const platform::Translations &translations() const
    {
        if (!m_loaded) {
            m_translations = platform::loadTranslations();
            m_loaded = true;
        }
        return m_translations;
    }

    static QString translated(const QTranslator *translator, const char *context,
                              const char *source)
    {
        const QString text = translator ? translator->translate(context, source) : QString();
        return text.isEmpty() ? QString::fromUtf8(source) : text;
    }

    mutable platform::Translations m_translations;
    mutable bool m_loaded = false;
};

//: The output of --help: keep the columns of the options and lines of at most 80 characters.
const char helpSource[] = QT_TRANSLATE_NOOP(
    "CommandLine",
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
    "-reverse (right to left).\n");

QString helpText(const Texts &text)
{
    return text(helpSource).arg(QLatin1String(programName));
}

QString versionText(const Texts &text)
{
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    return text(QT_TRANSLATE_NOOP("CommandLine", "%1 %2 (build %3)"))
               .arg(QLatin1String(programName),
                    bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")),
                    bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"))) +
           QLatin1Char('\n');
}

QString refusal(const Texts &text, const QString &why)
{
    //: A refused command line: the program's name, then what is wrong.
    return text(QT_TRANSLATE_NOOP("CommandLine", "%1: %2 (see %1 --help)"))
               .arg(QLatin1String(programName), why) +
           QLatin1Char('\n');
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
    const Texts texts;
    const QStringList withProgram =
        arguments.isEmpty() ? QStringList{QLatin1String(programName)} : arguments;
    if (!parser.parse(withProgram)) {
        QString why = texts.parserError(parser.errorText());
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {Action::Refuse,
                refusal(texts, why.isEmpty()
                                   ? texts(QT_TRANSLATE_NOOP("CommandLine", "bad arguments"))
                                   : why)};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return {Action::Refuse,
                refusal(texts, texts(QT_TRANSLATE_NOOP("CommandLine", "unexpected argument '%1'"))
                                   .arg(parser.positionalArguments().constFirst()))};
    }
    if (parser.isSet(help))
        return {Action::ShowHelp, helpText(texts)};
    if (parser.isSet(version))
        return {Action::ShowVersion, versionText(texts)};
    return {Action::Run, QString()};
}
