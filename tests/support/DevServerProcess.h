#pragma once

// A development Zelkoran server (zelkoran-devserver) run as a child process on loopback, with the
// requests it prints collected as they arrive. Test helper, header only.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

class DevServerProcess
{
public:
    struct Request
    {
        QString method;
        QString path; // path and query, as received, without the leading slash
        qint64 micros = 0;
    };

    static QString program()
    {
        const QString custom = qEnvironmentVariable("ZK_DEVSERVER");
        if (!custom.isEmpty())
            return custom;
        return qEnvironmentVariable("ZK_BUILD_DIR") +
               QStringLiteral("/src/devserver/zelkoran-devserver");
    }

    ~DevServerProcess() { stop(); }

    // Starts the server on 127.0.0.1 with a free port; extra arguments select fault modes.
    bool start(const QStringList &extra = {})
    {
        m_process.setProgram(program());
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(5000);
        static const QRegularExpression portPattern(QStringLiteral("(\\d{2,5})"));
        while (!deadline.hasExpired()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(100))
                continue;
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                const auto match = portPattern.match(line);
                if (match.hasMatch()) {
                    m_port = match.captured(1).toUShort();
                    return m_port != 0;
                }
            }
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    quint16 port() const { return m_port; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Everything received so far (reads what the server has printed).
    QList<Request> requests()
    {
        readLines();
        return m_requests;
    }
    QStringList paths()
    {
        QStringList out;
        for (const Request &r : requests())
            out.append(r.path);
        return out;
    }
    // Waits (running the event loop) until at least count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (requests().size() < count && t.elapsed() < timeoutMs) {
            m_process.waitForReadyRead(20);
            QCoreApplication::processEvents();
        }
        return m_requests.size() >= count;
    }
    // Lets the event loop run for ms, collecting what arrives meanwhile.
    void settle(int ms)
    {
        QTest::qWait(ms);
        m_process.waitForReadyRead(10);
        readLines();
    }
    void clear()
    {
        readLines();
        m_requests.clear();
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            const QStringList tokens =
                line.split(QRegularExpression(QStringLiteral("[\\s\\t]+")), Qt::SkipEmptyParts);
            Request r;
            for (const QString &tk : tokens) {
                QString t = tk;
                if (t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')) && t.size() > 1)
                    t = t.mid(1, t.size() - 2);
                if (r.method.isEmpty() && (t == QLatin1String("GET") || t == QLatin1String("HEAD")))
                    r.method = t;
                else if (!r.method.isEmpty() && r.path.isNull() && t.startsWith(QLatin1Char('/')))
                    r.path = t.mid(1);
                bool ok = false;
                const qint64 n = t.toLongLong(&ok);
                if (ok && n > 100000)
                    r.micros = n;
            }
            if (!r.method.isEmpty() && !r.path.isNull())
                m_requests.append(r);
        }
    }

    QProcess m_process;
    quint16 m_port = 0;
    QList<Request> m_requests;
};
