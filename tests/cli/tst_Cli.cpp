// zelkoran-cli as scripts run it, a process per call against development servers on loopback:
// each command line with its exit status, what the server received, what was printed and what is
// stored afterwards. Discovery (list, use by name) needs the private LAN: tst_CliLan.
#include "platform/core/UserDefaults.h"
#include "support/CliProcess.h"
#include "support/DevServerProcess.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using zktest::DevServerProcess;

using zktest::CliResult;
using zktest::runCli;

// Each run is a separate zelkoran-cli process whose preferences live in a temporary directory, so
// what it stored is read back straight from the file.
class tst_Cli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void heldArrowRepeats();
    void storedHostSurvivesAFileThatCannotBeWritten();
    void storedHostSurvivesAReadOnlyFileSystem();
    void appSeesWhatUseStored();

private:
    std::optional<QString> stored() const;
    void store(const QString &host) const;

    std::unique_ptr<QTemporaryDir> m_prefs;
};

// Runs before each test function and each data row, so every row starts with nothing stored; it
// fails early when the CLI has not been built.
void tst_Cli::init()
{
    m_prefs = std::make_unique<QTemporaryDir>();
    QVERIFY(QFileInfo(zktest::cliPath()).isExecutable());
}

void tst_Cli::cleanup()
{
    m_prefs.reset();
}

// Reads the key directly from the INI file the CLI writes; nullopt when the key is absent, which
// tells "nothing stored" apart from an empty value.
std::optional<QString> tst_Cli::stored() const
{
    QSettings file(m_prefs->filePath(QStringLiteral("zelkoran-remote.conf")), QSettings::IniFormat);
    const QVariant value = file.value(QStringLiteral("appleTVHost"));
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Sets up the stored host before a run; QSettings writes the file when it goes out of scope at the
// end of this method.
void tst_Cli::store(const QString &host) const
{
    QSettings file(m_prefs->filePath(QStringLiteral("zelkoran-remote.conf")), QSettings::IniFormat);
    file.setValue(QStringLiteral("appleTVHost"), host);
}

// In args, stored and the expected texts: {server} is the development server's "address:port",
// {refused} a loopback "address:port" where nothing listens.
void tst_Cli::commands_data()
{
    QTest::addColumn<QStringList>("serverArgs"); // the development server's own options
    QTest::addColumn<QString>("storedBefore");   // "" for nothing stored
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("received"); // request paths at the server, in order
    QTest::addColumn<QString>("out");          // a regular expression stdout matches in full
    QTest::addColumn<QString>("err");          // a part of stderr ("" for nothing at all)
    QTest::addColumn<QString>("storedAfter");  // "" for nothing stored

    const QStringList none;
    // The placeholder itself is used as args, stored value and expected output, since the server's
    // port is known only when the row runs.
    const QString s = QStringLiteral("{server}");

    // Sent, and the exit status says how it went.
    QTest::newRow("send up") << none << s << QStringList{"send", "up"} << 0
                             << QStringList{"remoteCommand=up"} << ""
                             << "" << s;
    QTest::newRow("send every command in order")
        << none << s
        << QStringList{"send", "up", "down", "left", "right", "select", "selecth", "menu", "play"}
        << 0 << QStringList{"remoteCommand=up",    "remoteCommand=down",   "remoteCommand=left",
                            "remoteCommand=right", "remoteCommand=select", "remoteCommand=selecth",
                            "remoteCommand=menu",  "remoteCommand=play"}
        << ""
        << "" << s;
    // Text is sent as percent-encoded UTF-8: é becomes %C3%A9, space %20 and # %23, while &, = and
    // ? pass through unchanged.
    QTest::newRow("text, escaped as the app escapes it")
        << none << s << QStringList{"text", "héllo wörld & a=b?c#1"} << 0
        << QStringList{"enterText=h%C3%A9llo%20w%C3%B6rld%20&%20a=b?c%231"} << ""
        << "" << s;
    QTest::newRow("empty text") << none << s << QStringList{"text", ""} << 0
                                << QStringList{"enterText="} << ""
                                << "" << s;
    // "--" ends the options, so "-1" is taken as the text rather than as an option.
    QTest::newRow("text starting with a dash")
        << none << s << QStringList{"text", "--", "-1"} << 0 << QStringList{"enterText=-1"} << ""
        << "" << s;
    // A probe makes one request, recorded as "ap", and exits 0 for any HTTP status, 503 included,
    // because any status counts as an answer.
    QTest::newRow("probe") << none << s << QStringList{"probe"} << 0 << QStringList{"ap"}
                           << "{server} answered with HTTP status 200\n"
                           << "" << s;
    QTest::newRow("probe: any status is an answer")
        << QStringList{"--status", "503"} << s << QStringList{"probe"} << 0 << QStringList{"ap"}
        << ".*503\n"
        << "" << s;
    // For send and text, statuses 404, 302 and 500 all exit 1 with one line on stderr.
    QTest::newRow("send: 404 is a failure")
        << QStringList{"--status", "404"} << s << QStringList{"send", "menu"} << 1
        << QStringList{"remoteCommand=menu"} << ""
        << "zelkoran-cli: send menu: {server} answered with HTTP status 404\n"
        << s;
    QTest::newRow("send: a redirect is a failure")
        << QStringList{"--status", "302"} << s << QStringList{"send", "up"} << 1
        << QStringList{"remoteCommand=up"} << ""
        << "HTTP status 302" << s;
    // The first failure ends the run: "down" is never requested, so received holds "up" alone.
    QTest::newRow("send stops at the first failure")
        << QStringList{"--status", "500"} << s << QStringList{"send", "up", "down"} << 1
        << QStringList{"remoteCommand=up"} << ""
        << "send up: {server} answered with HTTP status 500" << s;
    QTest::newRow("text: 500 is a failure")
        << QStringList{"--status", "500"} << s << QStringList{"text", "x"} << 1
        << QStringList{"enterText=x"} << ""
        << "zelkoran-cli: text: {server} answered" << s;
    // Nothing listens on the refused port, so the server receives nothing at all and the stored
    // host is kept.
    QTest::newRow("send: refused")
        << none << "{refused}" << QStringList{"send", "up"} << 1 << none << ""
        << "zelkoran-cli: send up: no answer from {refused}: "
        << "{refused}";
    QTest::newRow("probe: refused")
        << none << "{refused}" << QStringList{"probe"} << 1 << none << ""
        << "zelkoran-cli: probe: no answer from {refused}"
        << "{refused}";
    // The server's --garbage and --hang options both count as no answer; the hang row expects the
    // timeout to be named.
    QTest::newRow("send: garbage is no answer")
        << QStringList{"--garbage"} << s << QStringList{"send", "up"} << 1
        << QStringList{"remoteCommand=up"} << ""
        << "send up: no answer from {server}" << s;
    QTest::newRow("send: no answer within 2 s")
        << QStringList{"--hang"} << s << QStringList{"send", "up"} << 1
        << QStringList{"remoteCommand=up"} << ""
        << "send up: no answer from {server}: Timeout" << s;

    // Nothing chosen.
    QTest::newRow("send, nothing stored")
        << none << "" << QStringList{"send", "up"} << 1 << none << ""
        << "send: no server chosen"
        << "";
    QTest::newRow("text, nothing stored")
        << none << "" << QStringList{"text", "a"} << 1 << none << ""
        << "text: no server chosen"
        << "";
    QTest::newRow("probe, nothing stored") << none << "" << QStringList{"probe"} << 1 << none << ""
                                           << "probe: no server chosen"
                                           << "";
    QTest::newRow("current, nothing stored")
        << none << "" << QStringList{"current"} << 1 << none << ""
        << "current: no server chosen yet"
        << "";
    QTest::newRow("current") << none << s << QStringList{"current"} << 0 << none << "{server}\n"
                             << "" << s;

    // --server: this call only.
    QTest::newRow("--server over the stored host")
        << none << "{refused}" << QStringList{"--server", s, "send", "left"} << 0
        << QStringList{"remoteCommand=left"} << ""
        << ""
        << "{refused}";
    QTest::newRow("--server with nothing stored")
        << none << "" << QStringList{"--server", s, "text", "hi"} << 0
        << QStringList{"enterText=hi"} << ""
        << ""
        << "";
    QTest::newRow("--server probe") << none << "{refused}" << QStringList{"--server", s, "probe"}
                                    << 0 << QStringList{"ap"} << ".*200\n"
                                    << ""
                                    << "{refused}";

    // use with an address: stored, printed, nothing sent.
    QTest::newRow("use the server's address")
        << none << "" << QStringList{"use", s} << 0 << none << "{server}\n"
        << "" << s;
    QTest::newRow("use replaces the stored host")
        << none << "{refused}" << QStringList{"use", s} << 0 << none << "{server}\n"
        << "" << s;
    QTest::newRow("use an IPv4 address, port 80")
        << none << "" << QStringList{"use", "192.168.1.20"} << 0 << none << "192.168.1.20:80\n"
        << ""
        << "192.168.1.20:80";
    QTest::newRow("use a link-local address")
        << none << "" << QStringList{"use", "[fe80::1%lo]:8080"} << 0 << none
        << "\\[fe80::1%25lo\\]:8080\n"
        << ""
        << "[fe80::1%25lo]:8080";
    QTest::newRow("use a host name and port")
        << none << "" << QStringList{"use", "tv.local:8080"} << 0 << none << "tv.local:8080\n"
        << ""
        << "tv.local:8080";

    // Usage errors: exit 2, nothing sent, nothing stored.
    QTest::newRow("no command") << none << s << QStringList{} << 2 << none << ""
                                << "zelkoran-cli: no command given\nSee: zelkoran-cli --help\n"
                                << s;
    QTest::newRow("unknown remote command")
        << none << s << QStringList{"send", "up", "jump"} << 2 << none << ""
        << "unknown remote command \"jump\"" << s;
    QTest::newRow("unknown option")
        << none << s << QStringList{"send", "--fast", "up"} << 2 << none << ""
        << "unknown option \"--fast\" for send\nSee: zelkoran-cli "
           "send --help"
        << s;
    // Port 0 is rejected here, and 123456 is out of range, being above 65535; in both rows the
    // stored host stays as it was.
    QTest::newRow("bad --server port")
        << none << s << QStringList{"--server", "127.0.0.1:0", "send", "up"} << 2 << none << ""
        << "bad port \"0\"" << s;
    QTest::newRow("use a malformed address keeps the stored host")
        << none << s << QStringList{"use", "10.0.0.300:80"} << 2 << none << ""
        << "bad IPv4 address \"10.0.0.300\"" << s;
    QTest::newRow("use a bad port keeps the stored host")
        << none << s << QStringList{"use", "tv.local:123456"} << 2 << none << ""
        << "bad port \"123456\"" << s;
    QTest::newRow("--hold on select")
        << none << s << QStringList{"send", "--hold", "1", "select"} << 2 << none << ""
        << "--hold repeats one arrow" << s;
    QTest::newRow("text with two arguments")
        << none << s << QStringList{"text", "a", "b"} << 2 << none << ""
        << "text takes one TEXT" << s;

    // Help and version: stdout, exit 0, nothing sent.
    QTest::newRow("--help") << none << s << QStringList{"--help"} << 0 << none
                            << "Usage: zelkoran-cli \\[--server ADDRESS\\] COMMAND(.|\n)*"
                            << "" << s;
    QTest::newRow("send --help") << none << s << QStringList{"send", "up", "--help"} << 0 << none
                                 << "Usage: zelkoran-cli \\[--server ADDRESS\\] send(.|\n)*"
                                 << "" << s;
    // The version must look like three dot-separated numbers followed by "v" and more text.
    QTest::newRow("--version") << none << s << QStringList{"--version"} << 0 << none
                               << "zelkoran-cli \\d+\\.\\d+\\.\\d+v\\S+\n"
                               << "" << s;
}

void tst_Cli::commands()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(QString, storedBefore);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, received);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, storedAfter);

    // A fresh development server for each row, started with that row's own options.
    DevServerProcess server(serverArgs);
    QVERIFY(server.start());
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(zktest::refusedPort());
    // Puts the real addresses in place of the placeholders in args, stored values and stderr; the
    // out pattern is built separately below.
    auto fill = [&](QString text) {
        return text.replace(QStringLiteral("{server}"), server.hostAndPort())
            .replace(QStringLiteral("{refused}"), refused);
    };
    if (!storedBefore.isEmpty())
        store(fill(storedBefore));
    for (QString &arg : args)
        arg = fill(arg);

    const CliResult result = runCli(args, m_prefs->path());
    QVERIFY2(result.status == status, qPrintable(result.describe()));
    QCOMPARE(server.paths(), received);
    const QString outPattern =
        QString(out)
            .replace(QStringLiteral("{server}"), QRegularExpression::escape(server.hostAndPort()))
            .replace(QStringLiteral("{refused}"), QRegularExpression::escape(refused));
    // anchoredPattern makes the pattern cover all of stdout, so any extra output fails the row.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(outPattern))
                 .match(result.out)
                 .hasMatch(),
             qPrintable(result.describe()));
    if (err.isEmpty())
        QVERIFY2(result.err.isEmpty(), qPrintable(result.describe()));
    else
        QVERIFY2(result.err.contains(fill(err)), qPrintable(result.describe()));
    // One line per problem, and a usage error adds the line that points to the help.
    QCOMPARE(result.err.count(u'\n'), err.isEmpty() ? 0 : (status == 2 ? 2 : 1));
    // Also proves that failed runs and usage errors leave the earlier stored host untouched.
    QCOMPARE(stored(),
             storedAfter.isEmpty() ? std::nullopt : std::optional<QString>(fill(storedAfter)));
    // Each request exactly as the app sends it.
    for (const RequestLine &request : server.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.contentType, std::optional<QByteArray>("text/xml"));
        QCOMPARE(request.userAgent, std::optional<QByteArray>("X-User-Agent"));
        QCOMPARE(request.fieldNames,
                 (QList<QByteArray>{"Host", "Accept", "Content-Type", "User-Agent"}));
    }
}

// A held arrow: sent at once, then every 0.1 s until the release. Real time on a shared machine:
// the count allows for a late start or a late last firing, not for a missing repeat.
void tst_Cli::heldArrowRepeats()
{
    DevServerProcess server;
    QVERIFY(server.start());
    store(server.hostAndPort());
    const CliResult result = runCli({"send", "--hold", "1", "right"}, m_prefs->path());
    QVERIFY2(result.status == 0, qPrintable(result.describe()));
    // Results are collected only after the hold ends, when runCli has already returned.
    const QList<RequestLine> requests = server.requestsAfterQuiet(300);
    // One request at once, then one every 0.1 s over a 1 s hold: about 11 in all, and 8 to 12
    // allows for timing slack.
    QVERIFY2(requests.size() >= 8 && requests.size() <= 12,
             qPrintable(QString::number(requests.size())));
    for (const RequestLine &request : requests)
        QCOMPARE(request.target, QByteArray("/remoteCommand=right"));
    // Spaced by the repeat, not sent in a burst.
    const qint64 spanUs = requests.last().usec - requests.first().usec;
    // 700000 µs is seven repeat intervals from first to last request, so requests sent all at once
    // fail here.
    QVERIFY2(spanUs >= 700000, qPrintable(QString::number(spanUs)));

    // A server that stops answering ends the hold at once, with the failure.
    DevServerProcess failing({"--status", "500"});
    QVERIFY(failing.start());
    store(failing.hostAndPort());
    const CliResult failed = runCli({"send", "--hold", "2", "up"}, m_prefs->path());
    QCOMPARE(failed.status, 1);
    // A single request shows the 500 ended the two-second hold right after the first send.
    QCOMPARE(failing.requestsAfterQuiet(300).size(), 1);
    QVERIFY(failed.err.contains("send up: " + failing.hostAndPort() +
                                " answered with HTTP status 500"));
}

// The preferences file cannot be replaced (a directory stands in its place): use says so, exits
// 1, and the file is left as it was.
void tst_Cli::storedHostSurvivesAFileThatCannotBeWritten()
{
    // A directory bearing the file's name keeps the CLI from writing the file.
    QVERIFY(QDir(m_prefs->path()).mkdir(QStringLiteral("zelkoran-remote.conf")));
    const CliResult result = runCli({"use", "10.0.0.5:8080"}, m_prefs->path());
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("use: cannot write the preferences file"),
             qPrintable(result.describe()));
    QVERIFY(result.out.isEmpty());
    // Still a directory: the failed write replaced nothing.
    QVERIFY(QFileInfo(m_prefs->filePath(QStringLiteral("zelkoran-remote.conf"))).isDir());
}

// A stored host on a file system that has become read-only: use fails and the old host stays,
// byte for byte. Needs a mount namespace of its own (root).
void tst_Cli::storedHostSurvivesAReadOnlyFileSystem()
{
    // Bind mounts inside a new mount namespace need root.
    if (::geteuid() != 0)
        QSKIP("needs root for a read-only bind mount");
    // The host is stored and its bytes read before the mount, while the directory is still
    // writable.
    store(QStringLiteral("10.0.0.1:8080"));
    QFile file(m_prefs->filePath(QStringLiteral("zelkoran-remote.conf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZK_PREFERENCES_DIR"), m_prefs->path());
    env.insert(QStringLiteral("CLI"), zktest::cliPath());
    env.insert(QStringLiteral("DIR"), m_prefs->path());
    shell.setProcessEnvironment(env);
    // unshare gives the shell a private mount namespace, so the read-only remount binds only the
    // CLI and never the test process; 99 marks a failed mount, and the echo reports the CLI's
    // status because the shell's own exit status is the echo's.
    shell.start(QStringLiteral("unshare"),
                {"--mount", "--propagation", "private", "sh", "-c",
                 "mount --bind \"$DIR\" \"$DIR\" && mount -o remount,bind,ro \"$DIR\" || exit 99; "
                 "\"$CLI\" use 10.0.0.2:8080; echo \"status $?\""});
    QVERIFY(shell.waitForFinished(15000));
    const QString output = QString::fromUtf8(shell.readAllStandardOutput());
    const QString errors = QString::fromUtf8(shell.readAllStandardError());
    // Skips where no read-only mount could be made instead of failing, for example when unshare is
    // unavailable.
    if (shell.exitCode() == 99 || !output.contains("status"))
        QSKIP(qPrintable("no read-only bind mount here: " + errors));
    QVERIFY2(output.contains("status 1"), qPrintable(output + errors));
    QVERIFY2(errors.contains("use: cannot write the preferences file"), qPrintable(errors));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must match its earlier content byte for byte.
    QCOMPARE(file.readAll(), before);
}

// The app reads what use wrote: where the app keeps its preferences (no ZK_PREFERENCES_DIR),
// the same file, key and form; and current reads back what the app stored.
void tst_Cli::appSeesWhatUseStored()
{
    // The same directory is later given to this process as XDG_CONFIG_HOME, so the CLI and the app
    // look in one place.
    const QString home = m_prefs->filePath(QStringLiteral("config"));
    const CliResult result = runCli({"use", "[fd77::5]:8080"}, QString(), home);
    QVERIFY2(result.status == 0, qPrintable(result.describe()));

    // Changes this process's environment, and resetting the storage directory makes UserDefaults
    // work out its location from that environment again.
    qunsetenv("ZK_PREFERENCES_DIR");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    platform::UserDefaults::setStorageDirectory(QString()); // the app's own location, afresh
    platform::UserDefaults &app = platform::UserDefaults::standardUserDefaults();
    // The app's file lies under a "zelkoran" directory inside the config home.
    QCOMPARE(app.fileName(), home + QStringLiteral("/zelkoran/zelkoran-remote.conf"));
    QCOMPARE(app.stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>("[fd77::5]:8080"));

    // Written by the app, then read back by a new CLI process through current.
    QVERIFY(app.setObject(QStringLiteral("10.77.5.12:8080"), QStringLiteral("appleTVHost")));
    QCOMPARE(runCli({"current"}, QString(), home).out, QString("10.77.5.12:8080\n"));
    // Points UserDefaults back at the temporary directory rather than at the location taken from
    // the changed environment.
    platform::UserDefaults::setStorageDirectory(m_prefs->path());
}

// The CLI runs in child processes, so these tests need no GUI application object.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_Cli.moc"
