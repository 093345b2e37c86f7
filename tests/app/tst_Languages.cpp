// The language the app speaks, chosen from the environment as a fresh process sees it (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG): the app's translation from its resources for the first of the
// user's languages it has, and Qt's own texts (a text field's context menu) in the same language;
// English where English comes first or no language has a translation.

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
// of the app's texts and one of Qt's, one a line.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString language = platform::installTranslations();
    std::printf("%s\n%s\n%s\n", qPrintable(language),
                qPrintable(QCoreApplication::translate("ViewController", "Connect")),
                qPrintable(QCoreApplication::translate("QLineEdit", "&Copy")));
    return 0;
}

// Runs the child with exactly these locale variables ("NAME=value" each); its three lines.
QStringList runChild(const QStringList &variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : kVariables)
        env.remove(QLatin1String(name));
    for (const QString &variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("ZK_LANGUAGES_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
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
    const QString qtGerman =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
    if (!QFileInfo::exists(qtGerman))
        QSKIP("Qt's own German texts are not installed (qt6-translations-l10n; scripts/setup)");
    QCOMPARE(runChild({QStringLiteral("LANG=de_DE.UTF-8")}).value(2), QStringLiteral("&Kopieren"));
    QCOMPARE(runChild({QStringLiteral("LANG=en_US.UTF-8")}).value(2), QStringLiteral("&Copy"));
    // Where the app has no translation, Qt's texts stay English too: one language on the screen.
    QCOMPARE(runChild({QStringLiteral("LANG=fr_FR.UTF-8")}).value(2), QStringLiteral("&Copy"));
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
