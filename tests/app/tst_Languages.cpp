// The language the app speaks, chosen from the environment as a fresh process sees it (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG): the app's translation from its resources for the first of the
// user's languages it has, and Qt's own texts (a text field's context menu) in the same language;
// English where English comes first or no language has a translation. The command line, answered
// before the application object exists, in the same language.

#include "app/CommandLine.h"

#include "platform/shell/Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

const char *const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// The child: installs the translations as the app does and prints the language installed, one
// of the app's texts and one of Qt's, one a line. With ZK_LANGUAGES_CHILD=command-line, prints
// what the command line of its arguments answers, before any application object exists.
int childMain(int argc, char **argv)
{
    if (qgetenv("ZK_LANGUAGES_CHILD") == "command-line") {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        std::printf("%s", CommandLine::parse(arguments).text().toUtf8().constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QString language = platform::installTranslations();
    std::printf("%s\n%s\n%s\n", qPrintable(language),
                qPrintable(QCoreApplication::translate("ViewController", "Connect")),
                qPrintable(QCoreApplication::translate("QLineEdit", "&Copy")));
    return 0;
}

bool haveQtGerman()
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                             QStringLiteral("/qtbase_de.qm"));
}

// Runs the child with exactly these locale variables ("NAME=value" each); its output's lines.
QStringList runChild(const QStringList &variables, const QStringList &arguments = {},
                     const QString &mode = QStringLiteral("1"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : kVariables)
        env.remove(QLatin1String(name));
    for (const QString &variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("ZK_LANGUAGES_CHILD"), mode);
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(10000) || child.exitCode() != 0)
        return {QStringLiteral("child failed: ") +
                QString::fromLocal8Bit(child.readAllStandardError())};
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
}

} // namespace

class tst_Languages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chosenFromTheEnvironment_data();
    void chosenFromTheEnvironment();
    void qtTextsFollow();
    void commandLineFollows_data();
    void commandLineFollows();
};

void tst_Languages::chosenFromTheEnvironment_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("german");
    const auto row = [](const char *name, const QStringList &variables, bool german) {
        QTest::newRow(name) << variables << german;
    };
    row("nothing set", {}, false);
    row("LANG German", {"LANG=de_DE.UTF-8"}, true);
    row("LANG German of Austria (the language's file)", {"LANG=de_AT.UTF-8"}, true);
    row("LANG English", {"LANG=en_US.UTF-8"}, false);
    row("LANG C", {"LANG=C"}, false);
    row("LANG C.UTF-8", {"LANG=C.UTF-8"}, false);
    row("LANG without a translation", {"LANG=fr_FR.UTF-8"}, false);
    row("LC_MESSAGES before LANG", {"LANG=en_US.UTF-8", "LC_MESSAGES=de_DE.UTF-8"}, true);
    row("LC_ALL before LC_MESSAGES", {"LC_MESSAGES=de_DE.UTF-8", "LC_ALL=en_GB.UTF-8"}, false);
    row("LC_ALL German", {"LANG=en_US.UTF-8", "LC_ALL=de_DE.UTF-8"}, true);
    row("LANGUAGE before LC_ALL", {"LC_ALL=en_US.UTF-8", "LANGUAGE=de"}, true);
    row("LANGUAGE: the first with a translation", {"LANG=fr_FR.UTF-8", "LANGUAGE=fr:it:de"}, true);
    row("LANGUAGE: English first", {"LANG=de_DE.UTF-8", "LANGUAGE=en:de"}, false);
    row("LANGUAGE: British English first", {"LANG=de_DE.UTF-8", "LANGUAGE=en_GB:de"}, false);
    row("LANGUAGE: only languages without one", {"LANG=de_DE.UTF-8", "LANGUAGE=fr:it"}, false);
}

void tst_Languages::chosenFromTheEnvironment()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, german);
    const QStringList lines = runChild(variables);
    QCOMPARE(lines.value(1), german ? QStringLiteral("Verbinden") : QStringLiteral("Connect"));
    QCOMPARE(lines.value(0).isEmpty(), !german); // the language installed, if any
}

void tst_Languages::qtTextsFollow()
{
    if (!haveQtGerman())
        QSKIP("Qt's own German texts are not installed (qt6-translations-l10n; scripts/setup)");
    QCOMPARE(runChild({QStringLiteral("LANG=de_DE.UTF-8")}).value(2), QStringLiteral("&Kopieren"));
    QCOMPARE(runChild({QStringLiteral("LANG=en_US.UTF-8")}).value(2), QStringLiteral("&Copy"));
    // Where the app has no translation, Qt's texts stay English too: one language on the screen.
    QCOMPARE(runChild({QStringLiteral("LANG=fr_FR.UTF-8")}).value(2), QStringLiteral("&Copy"));
}

void tst_Languages::commandLineFollows_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer"); // its first line (the version's: a part of it)
    QTest::addColumn<bool>("qtText");    // the text is Qt's parser's (in Qt's own translations)
    const QString see = QStringLiteral(" (siehe zelkoran-remote --help)");
    QTest::newRow("help") << "de_DE.UTF-8" << QStringList{"--help"}
                          << "Aufruf: zelkoran-remote [Optionen]" << false;
    QTest::newRow("version") << "de_DE.UTF-8" << QStringList{"-v"} << " (Build " << false;
    QTest::newRow("an argument") << "de_DE.UTF-8" << QStringList{"tv1.local"}
                                 << "zelkoran-remote: unerwartetes Argument 'tv1.local'" + see
                                 << false;
    QTest::newRow("an unknown option")
        << "de_DE.UTF-8" << QStringList{"--bogus"}
        << "zelkoran-remote: Unbekannte Option 'bogus'" + see << true;
    QTest::newRow("a value missing")
        << "de_DE.UTF-8" << QStringList{"-platform"}
        << "zelkoran-remote: Nach '-platform' fehlt der Wert" + see << true;
    QTest::newRow("a value unexpected")
        << "de_DE.UTF-8" << QStringList{"--version=2"}
        << "zelkoran-remote: Wert unerwartet nach '--version'" + see << true;
    QTest::newRow("English") << "en_US.UTF-8" << QStringList{"--bogus"}
                             << "zelkoran-remote: Unknown option 'bogus' (see zelkoran-remote "
                                "--help)"
                             << false;
}

void tst_Languages::commandLineFollows()
{
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    QFETCH(bool, qtText);
    if (qtText && !haveQtGerman())
        QSKIP("Qt's own German texts are not installed (qt6-translations-l10n; scripts/setup)");
    const QStringList lines =
        runChild({QStringLiteral("LANG=") + language}, arguments, QStringLiteral("command-line"));
    if (answer == QLatin1String(" (Build ")) // "zelkoran-remote 1.0.0 (Build 1)"
        QVERIFY2(lines.value(0).contains(answer), qPrintable(lines.value(0)));
    else
        QCOMPARE(lines.value(0), answer);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("ZK_LANGUAGES_CHILD"))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_Languages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Languages.moc"
