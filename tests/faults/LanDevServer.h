#pragma once
// A development server on a host of the private LAN (scripts/lan), started with lan-exec on the
// host's addresses and a port of our choosing, ended with the object. Its request lines are read
// as they come.

#include "support/DevServerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

class LanDevServer
{
public:
    LanDevServer(const QString &host, quint16 port, const QStringList &arguments = {})
        : m_host(host), m_port(port), m_arguments(arguments)
    {
    }
    ~LanDevServer() { stop(); }

    bool start()
    {
        m_process.setProgram(QStringLiteral("lan-exec"));
        m_process.setArguments(QStringList{m_host, zktest::devServerPath(),
                                           QStringLiteral("--address"), QStringLiteral("0.0.0.0"),
                                           QStringLiteral("--port"), QString::number(m_port)} +
                               m_arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (!m_process.canReadLine() &&
                !m_process.waitForReadyRead(int(deadline.remainingTime())))
                continue;
            while (m_process.canReadLine()) {
                if (m_process.readLine().startsWith("LISTENING"))
                    return true;
            }
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // "<IPv4 of the host>:<port>", as a device record's "fullIP".
    QString fullIP() const
    {
        return qEnvironmentVariable(
                   qPrintable(QStringLiteral("ZK_LAN_%1_IP").arg(m_host.toUpper()))) +
               QLatin1Char(':') + QString::number(m_port);
    }

    // Request targets received so far (without waiting).
    QStringList targets()
    {
        while (m_process.canReadLine() || m_process.waitForReadyRead(1)) {
            while (m_process.canReadLine()) {
                if (auto seen = zktest::parseRequestLine(m_process.readLine()))
                    m_targets.append(QString::fromUtf8(seen->target));
            }
        }
        return m_targets;
    }
    // Runs the event loop until count requests have arrived, or timeoutMs.
    bool waitForRequests(int count, int timeoutMs = 3000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (targets().size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return targets().size() >= count;
    }
    void clear()
    {
        targets();
        m_targets.clear();
    }

private:
    QString m_host;
    quint16 m_port;
    QStringList m_arguments;
    QProcess m_process;
    QStringList m_targets;
};
