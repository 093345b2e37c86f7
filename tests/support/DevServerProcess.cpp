/*
 * Starts a development server, either locally or on a harness host through lan-exec, and follows
 * what it writes on stdout, through a pipe or through a file. readOutput appends raw bytes to
 * m_pending, and takeLines cuts complete lines out of it. The first "LISTENING" line marks the
 * server ready and sets m_port; every later line is parsed as a RequestLine and queued in
 * m_requests. setOutputFile and keepErrorOutput must come before start(), and the request queries
 * only see lines once start() has run.
 */
#include "support/DevServerProcess.h"

#include "support/EventLoop.h"
#include "support/LanHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

namespace zktest {

namespace {
const QString kBelowBuild = QStringLiteral("/src/devserver/zelkoran-devserver");
}

QString devServerPath()
{
    // ZK_BUILD_DIR wins; otherwise each folder from the executable's own folder up to the root is
    // checked for an executable server. If none is found, a path below the executable's folder is
    // returned anyway.
    const QString build = qEnvironmentVariable("ZK_BUILD_DIR");
    if (!build.isEmpty())
        return build + kBelowBuild;
    // Tests and benchmarks live some folders below the build tree's root.
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (QFileInfo(dir.path() + kBelowBuild).isExecutable())
            return dir.path() + kBelowBuild;
    } while (dir.cdUp());
    return QCoreApplication::applicationDirPath() + kBelowBuild;
}

DevServerProcess::DevServerProcess(const QStringList &arguments) : m_arguments(arguments) {}

DevServerProcess::DevServerProcess(const QString &host, quint16 port, const QStringList &arguments)
    : m_host(host), m_port(port), m_arguments(arguments)
{
}

DevServerProcess::~DevServerProcess()
{
    stop();
}

bool DevServerProcess::start()
{
    // With port 0 the server picks a free port and reports it in its LISTENING line, which
    // takeLines stores in m_port.
    const QStringList where = {QStringLiteral("--port"), QString::number(m_port)};
    if (m_host.isEmpty()) {
        m_process.setProgram(devServerPath());
        m_process.setArguments(where + m_arguments);
    } else {
        m_process.setProgram(QStringLiteral("lan-exec"));
        m_process.setArguments(QStringList{m_host, devServerPath(), QStringLiteral("--address"),
                                           QStringLiteral("0.0.0.0")} +
                               where + m_arguments);
    }
    m_process.setProcessChannelMode(m_keepErrors ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
    if (!m_outputFile.isEmpty())
        m_process.setStandardOutputFile(m_outputFile, QIODevice::Truncate);
    m_process.start();
    // The deadline starts before waitForStarted, so starting and the wait for LISTENING share one
    // 10 s window.
    const QDeadlineTimer deadline(10000);
    if (m_process.waitForStarted(10000)) {
        while (!m_listening && !deadline.hasExpired()) {
            readOutput(50);
            takeLines();
            // If the server has already ended, one last read without waiting catches any LISTENING
            // line it wrote before exiting, instead of spinning until the deadline.
            if (!isRunning() && !m_listening) {
                readOutput(0); // what it wrote before it ended
                takeLines();
                break;
            }
        }
    }
    if (!m_listening)
        qWarning("%s %s did not say where it listens", qPrintable(m_process.program()),
                 qPrintable(m_process.arguments().join(QLatin1Char(' '))));
    // Port 0 counts as failure too: a third word that is not a number gives 0 from toUInt.
    return m_listening && m_port != 0;
}

void DevServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString DevServerProcess::hostAndPort() const
{
    const QString address = m_host.isEmpty() ? QStringLiteral("127.0.0.1") : lan::address(m_host);
    return address + QLatin1Char(':') + QString::number(m_port);
}

void DevServerProcess::readOutput(int waitMs)
{
    // The size before reading tells whether anything new arrived, which decides whether to wait.
    const qsizetype before = m_pending.size();
    if (m_outputFile.isEmpty()) {
        // Lines already in the pipe but not read in yet (the event loop may not have run).
        while (m_process.waitForReadyRead(0)) {
        }
        m_pending += m_process.readAllStandardOutput();
        // It waits only when the drain brought nothing, so a call with new data returns at once.
        if (m_pending.size() == before && waitMs > 0 && m_process.waitForReadyRead(waitMs))
            m_pending += m_process.readAllStandardOutput();
        return;
    }
    if (!m_output.isOpen()) {
        m_output.setFileName(m_outputFile);
        // The file stays open between calls, so each readAll continues where the previous one
        // stopped. If it cannot be opened yet, the sleep still paces the caller's loop.
        if (!m_output.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            if (waitMs > 0)
                QThread::msleep(ulong(waitMs));
            return;
        }
    }
    m_pending += m_output.readAll();
    if (m_pending.size() == before && waitMs > 0) {
        QThread::msleep(ulong(waitMs));
        m_pending += m_output.readAll();
    }
}

void DevServerProcess::takeLines()
{
    // start marks the byte after the last complete line, and a partial last line stays pending.
    // For "A\nB", "A" is taken, start becomes 2, and "B" remains.
    qsizetype start = 0;
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0;
         start = end + 1, end = m_pending.indexOf('\n', start)) {
        const QByteArray line = m_pending.mid(start, end - start);
        if (!m_listening) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() == 3 && words[0] == "LISTENING") {
                m_listening = true;
                m_port = quint16(words[2].toUInt());
            }
            continue;
        }
        // Lines that RequestLine cannot parse are dropped.
        if (std::optional<RequestLine> request = RequestLine::parse(line))
            m_requests.append(std::move(*request));
    }
    m_pending.remove(0, start);
}

QList<RequestLine> DevServerProcess::requests(int atLeast, int timeoutMs)
{
    if (atLeast > 0) {
        waitForRequests(atLeast, timeoutMs);
    } else {
        // With atLeast 0 this is a single read that does not wait.
        readOutput(0);
        takeLines();
    }
    return m_requests;
}

QList<RequestLine> DevServerProcess::requestsAfterQuiet(int quietMs)
{
    runEventLoop(quietMs);
    return requests();
}

QStringList DevServerProcess::paths()
{
    QStringList out;
    for (const RequestLine &request : requests())
        out.append(QString::fromUtf8(request.target.mid(1)));
    return out;
}

bool DevServerProcess::waitForRequests(int count, int timeoutMs)
{
    // The pause is 0 because readOutput(1) already waits up to 1 ms per pass. The result is false
    // if count is not reached in time.
    return waitUntil(
        [this, count] {
            readOutput(1);
            takeLines();
            return m_requests.size() >= count;
        },
        timeoutMs, 0);
}

void DevServerProcess::clear()
{
    // Taking in what has already been written first keeps those requests from appearing after the
    // clear.
    requests();
    m_requests.clear();
}

quint16 refusedPort()
{
    QTcpServer probe;
    // Port 0 makes the system choose a free port, which close() releases at once.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace zktest
