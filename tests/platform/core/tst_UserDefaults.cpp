/*
 * Checks the UserDefaults preferences store. Each test points the store at a fresh temporary
 * directory through setStorageDirectory, sets and reads the appleTVHost key, and counts the
 * warnings logged under the zk.platform.defaults category. To test across processes, the code
 * starts this same executable again with ZK_DEFAULTS_CHILD set, which makes main hand over to
 * childMain instead of the test runner; the child learns the directory from ZK_PREFERENCES_DIR.
 * The damaged, unreadable, FIFO and unwritable cases check that a value just set still reads back
 * in the running process and that the warning count matches what each test expects.
 */
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using platform::UserDefaults;

namespace {

// Warnings of the preferences, counted (they must come as one line per problem).
QStringList capturedWarnings;
// Handler that was in place before captureWarnings, saved by initTestCase so that every message is
// still passed on to it.
QtMessageHandler previousHandler = nullptr;
// Records only warnings of the zk.platform.defaults category, then forwards every message to the
// saved handler so the usual test output is kept; it calls previousHandler without a null check,
// so initTestCase must have run first.
void captureWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && QByteArray(context.category) == "zk.platform.defaults")
        capturedWarnings.append(message);
    previousHandler(type, context, message);
}

// The child is this same test binary; main tells the two roles apart by the ZK_DEFAULTS_CHILD
// variable.
QString childProgram()
{
    return QCoreApplication::applicationFilePath();
}

// Runs this executable as a second process that uses the same preferences directory.
QByteArray runChild(const QString &dir, const QStringList &arguments, int *exitCode = nullptr,
                    QProcess::ExitStatus *status = nullptr)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child finds its preferences directory through this variable, so the parent's
    // setStorageDirectory call does not reach it.
    env.insert(QStringLiteral("ZK_PREFERENCES_DIR"), dir);
    // Makes main run childMain rather than the test suite.
    env.insert(QStringLiteral("ZK_DEFAULTS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(childProgram(), arguments);
    // Waits at most ten seconds; exit code, status and output are read afterwards either way.
    child.waitForFinished(10000);
    if (exitCode)
        *exitCode = child.exitCode();
    if (status)
        *status = child.exitStatus();
    // Only standard output is returned; the get command ends its line with a newline, which
    // callers include in their comparison.
    return child.readAllStandardOutput();
}

// The child: "get <key>" prints the value (or "(none)"); "set-and-crash <key> <value>" stores
// and then dies at once, without any orderly shutdown.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program; value() gives an empty string for a missing position, so a call
    // without a command falls through to exit code 3.
    if (args.value(1) == QLatin1String("get")) {
        const auto value = UserDefaults::standardUserDefaults().stringForKey(args.value(2));
        // An absent key prints the literal (none), which environmentChoosesTheDirectory compares
        // against.
        std::printf("%s\n", value ? qPrintable(*value) : "(none)");
        return 0;
    }
    if (args.value(1) == QLatin1String("set-and-crash")) {
        // setObject takes the value first and the key second, so argument 3 (the value) is passed
        // before argument 2 (the key).
        UserDefaults::standardUserDefaults().setObject(args.value(3), args.value(2));
        // abort runs no destructors or exit handlers, so the parent can only find the value if
        // setObject had already written it to disk.
        std::abort();
    }
    return 3;
}

} // namespace

class tst_UserDefaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void setThenGetAndReload();
    void absentKeyIsAbsent();
    void survivesIntoASecondProcess();
    void writtenAtTheMomentOfTheSet();
    void damagedFile_data();
    void damagedFile();
    void fileThatCannotBeRead();
    void fifoInPlaceOfTheFile();
    void directoryThatCannotBeWritten();
    void environmentChoosesTheDirectory();

private:
    // Fresh temporary directory for each test, created in init and deleted in cleanup after the
    // store has been pointed away from it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_UserDefaults::initTestCase()
{
    // Installed once for the whole run; the returned handler is kept so captureWarnings can chain
    // to it.
    previousHandler = qInstallMessageHandler(captureWarnings);
}

void tst_UserDefaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Each test starts with an empty directory and a cleared warning count.
    UserDefaults::setStorageDirectory(m_dir->path());
    capturedWarnings.clear();
}

void tst_UserDefaults::cleanup()
{
    // An empty path detaches the store before the temporary directory is removed.
    UserDefaults::setStorageDirectory(QString());
    m_dir.reset();
}

void tst_UserDefaults::setThenGetAndReload()
{
    auto &defaults = UserDefaults::standardUserDefaults();
    // The store keeps its file directly in the configured directory, under a fixed name.
    QCOMPARE(defaults.fileName(), m_dir->path() + QStringLiteral("/zelkoran-remote.conf"));
    QVERIFY(defaults.setObject(QStringLiteral("192.168.1.20:8080"), QStringLiteral("appleTVHost")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("192.168.1.20:8080")));
    defaults.setObject(QStringLiteral("10.0.0.2:80"), QStringLiteral("appleTVHost"));
    // A fresh instance reads what is on disk.
    UserDefaults::setStorageDirectory(m_dir->path());
    // The expected value is the later of the two sets, so the second write replaced the first on
    // disk.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("10.0.0.2:80")));
    QVERIFY(capturedWarnings.isEmpty());
}

void tst_UserDefaults::absentKeyIsAbsent()
{
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost")),
             std::nullopt);
    QVERIFY(capturedWarnings.isEmpty());
}

void tst_UserDefaults::survivesIntoASecondProcess()
{
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("127.0.0.1:9"),
                                                   QStringLiteral("appleTVHost"));
    // The child reads only the file, so the value must already be on disk when setObject returns.
    QCOMPARE(runChild(m_dir->path(), {QStringLiteral("get"), QStringLiteral("appleTVHost")}),
             QByteArray("127.0.0.1:9\n"));
}

void tst_UserDefaults::writtenAtTheMomentOfTheSet()
{
    int code = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    runChild(m_dir->path(),
             {QStringLiteral("set-and-crash"), QStringLiteral("appleTVHost"),
              QStringLiteral("10.1.1.1:81")},
             &code, &status);
    // CrashExit confirms that the child died in abort after setObject rather than exiting
    // normally.
    QCOMPARE(status, QProcess::CrashExit);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("10.1.1.1:81")));
    // Nothing of the atomic write is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             QStringList{QStringLiteral("zelkoran-remote.conf")});
}

// expected is what appleTVHost reads before any set, empty for absent; warnings is the exact
// count, or -1 where zero or one is accepted.
void tst_UserDefaults::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // what appleTVHost reads as before any set; "" absent
    QTest::addColumn<int>("warnings");

    // A broken header at the end still leaves the earlier key readable, with exactly one warning.
    QTest::newRow("truncated group header")
        << QByteArray("[General]\nappleTVHost=1.2.3.4:5\n[bro") << QStringLiteral("1.2.3.4:5") << 1;
    // The bytes come from a fixed formula, so every run sees the same 4096 bytes, each between 0
    // and 250.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << noise << QString() << -1;
    // A comma-separated value does not read as a string: the key reads as absent, with no warning.
    QTest::newRow("a list where text belongs")
        << QByteArray("[General]\nappleTVHost=a, b\n") << QString() << 0;
    // An empty file counts as an empty store, not as a problem.
    QTest::newRow("empty file") << QByteArray() << QString() << 0;
}

void tst_UserDefaults::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(int, warnings);
    QFile file(m_dir->filePath(QStringLiteral("zelkoran-remote.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    auto &defaults = UserDefaults::standardUserDefaults();
    const auto before = defaults.stringForKey(QStringLiteral("appleTVHost"));
    QCOMPARE(before.value_or(QString()), expected);
    if (warnings >= 0)
        QCOMPARE(capturedWarnings.size(), warnings);
    else
        QVERIFY(capturedWarnings.size() <= 1);

    // The next selection is kept, in this run and the next.
    QVERIFY(defaults.setObject(QStringLiteral("10.0.0.9:1"), QStringLiteral("appleTVHost")));
    // After a set, the value in memory replaces whatever the damaged file held.
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("10.0.0.9:1")));
    // The child reading the same file shows that the set replaced the damaged content on disk.
    QCOMPARE(runChild(m_dir->path(), {QStringLiteral("get"), QStringLiteral("appleTVHost")}),
             QByteArray("10.0.0.9:1\n"));
    // Writing adds no warning beyond the one that reading may have caused.
    QVERIFY(capturedWarnings.size() <= 1);
}

void tst_UserDefaults::fileThatCannotBeRead()
{
    // A directory where the file belongs: unreadable and unwritable, even for root.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("zelkoran-remote.conf")));
    auto &defaults = UserDefaults::standardUserDefaults();
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")), std::nullopt);
    // Reading a directory in place of the file gives exactly one warning.
    QCOMPARE(capturedWarnings.size(), 1);
    // setObject returns false when the write fails, yet the value stays in memory for this
    // process.
    QVERIFY(!defaults.setObject(QStringLiteral("10.0.0.3:3"), QStringLiteral("appleTVHost")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("10.0.0.3:3")));
    QCOMPARE(capturedWarnings.size(), 2); // one for reading, one for writing
}

// Found by the preference fault tests (tests/faults): opening a FIFO for reading waits for a
// writer, so the first press hung the app for good.
void tst_UserDefaults::fifoInPlaceOfTheFile()
{
    const QString path = m_dir->filePath(QStringLiteral("zelkoran-remote.conf"));
    // mkfifo returns 0 on success, leaving a FIFO under the file's name.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto &defaults = UserDefaults::standardUserDefaults();
    QElapsedTimer clock;
    clock.start();
    // Both the read and the failed write must return without waiting for a writer on the FIFO.
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")), std::nullopt);
    QVERIFY(!defaults.setObject(QStringLiteral("10.0.0.6:6"), QStringLiteral("appleTVHost")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("10.0.0.6:6")));
    // One second bounds the read, the set and the second read together.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile()); // the FIFO is left in place
    QVERIFY(capturedWarnings.size() >= 1);
}

void tst_UserDefaults::directoryThatCannotBeWritten()
{
    // Root may write anywhere; a directory below a plain file cannot be made by anyone.
    QFile blocker(m_dir->filePath(QStringLiteral("plain-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path below a regular file can never be created.
    UserDefaults::setStorageDirectory(m_dir->filePath(QStringLiteral("plain-file/prefs")));
    auto &defaults = UserDefaults::standardUserDefaults();

    QElapsedTimer clock;
    clock.start();
    // Both sets fail without delay, and the later value is the one that reads back.
    QVERIFY(!defaults.setObject(QStringLiteral("10.0.0.4:4"), QStringLiteral("appleTVHost")));
    QVERIFY(!defaults.setObject(QStringLiteral("10.0.0.5:5"), QStringLiteral("appleTVHost")));
    defaults.setObject(QStringLiteral("x"), QStringLiteral("other"));
    QVERIFY(clock.elapsed() < 1000);
    // Kept for the rest of the run, and said once.
    QCOMPARE(defaults.stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(QStringLiteral("10.0.0.5:5")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("other")),
             std::optional<QString>(QStringLiteral("x")));
    // Three failed sets produce a single warning.
    QCOMPARE(capturedWarnings.size(), 1);

    // Permissions do not stop root, so this part runs only for other users.
    if (::geteuid() != 0) {
        // Also a read-only directory, where the permissions can stop us.
        QTemporaryDir readOnly;
        // Owner may read and search but not write.
        QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        UserDefaults::setStorageDirectory(readOnly.path());
        UserDefaults::standardUserDefaults().setObject(QStringLiteral("1.1.1.1:1"),
                                                       QStringLiteral("appleTVHost"));
        QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost")),
                 std::optional<QString>(QStringLiteral("1.1.1.1:1")));
        // Gives write permission back so that QTemporaryDir can delete the directory.
        QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    }
}

void tst_UserDefaults::environmentChoosesTheDirectory()
{
    // Only the child gets this directory; the parent's store stays in m_dir.
    QTemporaryDir other;
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("10.9.9.9:9"),
                                                   QStringLiteral("appleTVHost"));
    // Another process pointed elsewhere by the environment sees nothing of it.
    QCOMPARE(runChild(other.path(), {QStringLiteral("get"), QStringLiteral("appleTVHost")}),
             QByteArray("(none)\n"));
}

int main(int argc, char **argv)
{
    // Child processes started by runChild take this path and never reach the test runner.
    if (qEnvironmentVariableIsSet("ZK_DEFAULTS_CHILD"))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_UserDefaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UserDefaults.moc"
