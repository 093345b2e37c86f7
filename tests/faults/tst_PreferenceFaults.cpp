// The app with a preferences file that is damaged, cannot be read, or sits in a folder that
// cannot be written. What must hold in each case:
// - the app starts and keeps running (the real program, and the screen in this process);
// - a press goes to the stored server when the file still names one, and nowhere otherwise;
// - a new selection takes effect at once for the rest of the run;
// - what can be kept is kept: the selection is on disk afterwards where the folder is writable,
//   and a file that cannot be written is left as it was.
// Runs on the phone host of the private LAN, whose mount namespace is its own: the read-only
// folder is a read-only bind mount there, which stops root too.

#include "LanDevServer.h"
#include "support/ScriptedDnsSd.h"

#include "platform/core/UserDefaults.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"
#include "platform/shell/Window.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString kFile = QStringLiteral("zelkoran-remote.conf");

QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + 13) % 251);
    return bytes;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
    qint64 tap(platform::Button *b);

    std::unique_ptr<LanDevServer> m_stored;
    std::unique_ptr<LanDevServer> m_chosen;
    std::unique_ptr<platform::Window> m_window;
    QStringList m_mounts;
};

void tst_PreferenceFaults::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZK_LAN_DIR"))
        QSKIP("runs inside scripts/lan (ctest starts it there)");
    platform::registerClass(ViewController::staticMetaObject);
    ViewController::setDeviceControllerFactory([](QObject *parent) {
        return new ATVDeviceController(std::make_unique<ScriptedBrowser>(), parent);
    });
    m_stored = std::make_unique<LanDevServer>(QStringLiteral("tv1"), 8080);
    m_chosen = std::make_unique<LanDevServer>(QStringLiteral("tv1"), 8081);
    QVERIFY(m_stored->start());
    QVERIFY(m_chosen->start());
}

void tst_PreferenceFaults::cleanup()
{
    m_window.reset();
    for (const QString &mount : std::as_const(m_mounts))
        run(QStringLiteral("umount"), {mount});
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
        QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("--bind"), dir, dir}));
        m_mounts.append(dir);
        QVERIFY(run(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), dir}));
    } else if (kind == QLatin1String("folder below a plain file")) {
        // (dir is then dir/plain/prefs, which nobody can make)
    } else {
        QFAIL("unknown kind");
    }
}

qint64 tst_PreferenceFaults::tap(platform::Button *b)
{
    const QPoint at = b->mapTo(m_window.get(), b->rect().center());
    QElapsedTimer t;
    t.start();
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, at);
    return t.elapsed();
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
    prepare(kind, dir, m_stored->fullIP());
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
    m_window = platform::makeWindowFromLayout(QStringLiteral(":/Main.ui"));
    QVERIFY(m_window);
    auto *vc = qobject_cast<ViewController *>(m_window->rootViewController());
    QVERIFY(vc);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *menu = m_window->findChild<platform::Button *>(QStringLiteral("menuButton"));
    QVERIFY(menu);
    m_stored->clear();
    m_chosen->clear();
    QVERIFY(tap(menu) < 2500);
    if (storedReadable)
        QVERIFY(m_stored->waitForRequests(1));
    QTest::qWait(200);
    QCOMPARE(m_stored->targets().size(), storedReadable ? 1 : 0);

    // A selection applies from the next press on.
    vc->servicesFound(
        {DeviceDictionary{{QStringLiteral("fullIP"), m_chosen->fullIP()},
                          {QStringLiteral("hostname"), QStringLiteral("tv1.local")}}});
    QVERIFY(tap(menu) < 2500);
    QVERIFY(m_chosen->waitForRequests(1));
    QCOMPARE(m_chosen->targets(), QStringList{QStringLiteral("/remoteCommand=menu")});
    m_window.reset();

    // On disk: the selection where it could be written; otherwise the file as it was.
    platform::UserDefaults::setStorageDirectory(dir);
    const std::optional<QString> reread =
        platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost"));
    if (writable) {
        QCOMPARE(reread, std::optional<QString>(m_chosen->fullIP()));
    } else {
        QCOMPARE(reread.has_value(), storedReadable);
        if (!contentBefore.isEmpty())
            QCOMPARE(readAll(path), contentBefore);
    }
}

QTEST_MAIN(tst_PreferenceFaults)
#include "tst_PreferenceFaults.moc"
