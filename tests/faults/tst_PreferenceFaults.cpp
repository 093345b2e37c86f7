// The app with a preferences file that is damaged, cannot be read, or sits in a folder that
// cannot be written. What must hold in each case:
// - the app starts and keeps running (the real program, and the screen in this process);
// - a press goes to the stored server when the file still names one, and nowhere otherwise;
// - a new selection takes effect at once for the rest of the run;
// - what can be kept is kept: the selection is on disk afterwards where the folder is writable,
//   and a file that cannot be written is left as it was.
// Runs on the phone host of the private LAN, whose mount namespace is its own: the read-only
// folder is a read-only bind mount there, which stops root too.

#include "support/DevServerProcess.h"
#include "support/LanHarness.h"
#include "support/Processes.h"
#include "support/RemoteScreen.h"
#include "support/WindowInput.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using zktest::DevServerProcess;
using zktest::run;

namespace {

const QString kFile = QStringLiteral("zelkoran-remote.conf");

QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + 13) % 251);
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class tst_PreferenceFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void appRunsAndCommandsGoWhereTheyShould_data();
    void appRunsAndCommandsGoWhereTheyShould();

private:
    void prepare(const QString &kind, const QString &dir, const QString &storedHost);

    std::unique_ptr<DevServerProcess> m_stored;
    std::unique_ptr<DevServerProcess> m_chosen;
    zktest::RemoteScreen m_screen;
    QStringList m_mounts;
};

void tst_PreferenceFaults::initTestCase()
{
    if (!zktest::lan::inside())
        QSKIP("runs inside scripts/lan (ctest starts it there)");
    m_stored = std::make_unique<DevServerProcess>(QStringLiteral("tv1"), 8080);
    m_chosen = std::make_unique<DevServerProcess>(QStringLiteral("tv1"), 8081);
    QVERIFY(m_stored->start());
    QVERIFY(m_chosen->start());
}

void tst_PreferenceFaults::cleanup()
{
    m_screen.close();
    for (const QString &mount : std::as_const(m_mounts))
        run(QStringLiteral("umount"), {mount}, 10000);
    m_mounts.clear();
    platform::UserDefaults::setStorageDirectory(QString());
}

void tst_PreferenceFaults::prepare(const QString &kind, const QString &dir,
                                   const QString &storedHost)
{
    const QString path = dir + QLatin1Char('/') + kFile;
    const QByteArray good = "[General]\nappleTVHost=" + storedHost.toUtf8() + "\n";
    auto write = [&path](const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (kind == QLatin1String("random bytes")) {
        write(noise(4096));
    } else if (kind == QLatin1String("cut off after the stored host")) {
        write(good + "[bro");
    } else if (kind == QLatin1String("huge (16 MiB of junk after the stored host)")) {
        QByteArray junk = good;
        while (junk.size() < 16 * 1024 * 1024)
            junk += "k" + QByteArray::number(junk.size()) + "=" + QByteArray(200, 'v') + "\n";
        write(junk);
    } else if (kind == QLatin1String("a directory in its place")) {
        QVERIFY(QDir(dir).mkdir(kFile));
    } else if (kind == QLatin1String("a FIFO in its place")) {
        // Opening it for reading would wait for a writer that never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("a symbolic link loop in its place")) {
        QVERIFY(QFile::link(path, path));
    } else if (kind == QLatin1String("folder read-only, stored host kept")) {
        write(good);
        QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("--bind"), dir, dir}, 10000));
        m_mounts.append(dir);
        QVERIFY(run(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), dir}, 10000));
    } else if (kind == QLatin1String("folder below a plain file")) {
        // (dir is then dir/plain/prefs, which nobody can make)
    } else {
        QFAIL("unknown kind");
    }
}

void tst_PreferenceFaults::appRunsAndCommandsGoWhereTheyShould_data()
{
    QTest::addColumn<bool>("storedReadable"); // the stored host can still be read
    QTest::addColumn<bool>("writable");       // a new selection reaches the disk

    QTest::newRow("random bytes") << false << true;
    QTest::newRow("cut off after the stored host") << true << true;
    QTest::newRow("huge (16 MiB of junk after the stored host)") << true << true;
    QTest::newRow("a directory in its place") << false << false;
    QTest::newRow("a FIFO in its place") << false << false;
    // The atomic write replaces the link itself.
    QTest::newRow("a symbolic link loop in its place") << false << true;
    QTest::newRow("folder read-only, stored host kept") << true << false;
    QTest::newRow("folder below a plain file") << false << false;
}

void tst_PreferenceFaults::appRunsAndCommandsGoWhereTheyShould()
{
    QFETCH(bool, storedReadable);
    QFETCH(bool, writable);
    const QString kind = QString::fromUtf8(QTest::currentDataTag());

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString dir = tmp.path();
    if (kind == QLatin1String("folder below a plain file")) {
        QFile plain(dir + QStringLiteral("/plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        dir += QStringLiteral("/plain/prefs");
    }
    prepare(kind, dir, m_stored->hostAndPort());
    const QString path = dir + QLatin1Char('/') + kFile;
    const QByteArray contentBefore = QFileInfo(path).isFile() ? readAll(path) : QByteArray();

    // The program itself starts with these preferences and keeps running.
    {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZK_PREFERENCES_DIR"), dir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(qEnvironmentVariable("ZK_BUILD_DIR") + QStringLiteral("/src/app/zelkoran-remote"),
                  {});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(!app.waitForFinished(1500), "the app ended by itself");
        app.terminate();
        QVERIFY(app.waitForFinished(5000));
    }

    // The screen in this process: a press goes to the stored server, or nowhere.
    platform::UserDefaults::setStorageDirectory(dir);
    QVERIFY(m_screen.open());
    platform::Button *menu = m_screen.button("menuButton");
    QVERIFY(menu);
    m_stored->clear();
    m_chosen->clear();
    QVERIFY(zktest::timedTap(menu) < 2500);
    if (storedReadable)
        QVERIFY(m_stored->waitForRequests(1));
    QTest::qWait(200);
    QCOMPARE(m_stored->paths().size(), storedReadable ? 1 : 0);

    // A selection applies from the next press on.
    m_screen.select(m_chosen->hostAndPort(), QStringLiteral("tv1.local"));
    QVERIFY(zktest::timedTap(menu) < 2500);
    QVERIFY(m_chosen->waitForRequests(1));
    QCOMPARE(m_chosen->paths(), QStringList{QStringLiteral("remoteCommand=menu")});
    m_screen.close();

    // On disk: the selection where it could be written; otherwise the file as it was.
    platform::UserDefaults::setStorageDirectory(dir);
    const std::optional<QString> reread =
        platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost"));
    if (writable) {
        QCOMPARE(reread, std::optional<QString>(m_chosen->hostAndPort()));
    } else {
        QCOMPARE(reread.has_value(), storedReadable);
        if (!contentBefore.isEmpty())
            QCOMPARE(readAll(path), contentBefore);
    }
}

QTEST_MAIN(tst_PreferenceFaults)
#include "tst_PreferenceFaults.moc"
