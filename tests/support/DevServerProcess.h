#pragma once

// A zelkoran-devserver process for tests: started on loopback with a free port, ended with the
// fixture. It reads the server's stdout lines ("LISTENING ...", "REQ ...") as they come.

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QtTest>
#include <optional>

namespace zktest {

// One "REQ" line of the dev server, decoded.
struct SeenRequest
{
    qint64 usec = 0;
    QByteArray method;
    QByteArray target;
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> userAgent;
    QList<QByteArray> fields;
};

inline std::optional<QByteArray> unquote(const QByteArray &text)
{
    if (text == "-")
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) {
            if (text[i + 1] == 'x') {
                out += char(text.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
            } else {
                out += text[++i];
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// The target as printed: bytes outside printable ASCII (and the backslash) come as \xHH.
inline QByteArray unescapeTarget(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += char(text.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::optional<SeenRequest> parseRequestLine(const QByteArray &line)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^REQ (\d+) (\S+) (\S+) ct=("(?:[^"\\]|\\.)*"|-) ua=("(?:[^"\\]|\\.)*"|-) fields=(\S*)$)"));
    const auto match = re.match(QString::fromLatin1(line.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    SeenRequest seen;
    seen.usec = match.captured(1).toLongLong();
    seen.method = match.captured(2).toLatin1();
    seen.target = unescapeTarget(match.captured(3).toLatin1());
    seen.contentType = unquote(match.captured(4).toLatin1());
    seen.userAgent = unquote(match.captured(5).toLatin1());
    if (!match.captured(6).isEmpty())
        seen.fields = match.captured(6).toLatin1().split(',');
    return seen;
}

inline QString devServerPath()
{
    return qEnvironmentVariable("ZK_BUILD_DIR") +
           QStringLiteral("/src/devserver/zelkoran-devserver");
}

class DevServerProcess
{
public:
    explicit DevServerProcess(const QStringList &arguments = {}) : m_arguments(arguments) {}
    ~DevServerProcess() { stop(); }

    // Starts the server on 127.0.0.1 and a free port; false when it did not say where it
    // listens within 10 s.
    bool start()
    {
        m_process.setProgram(devServerPath());
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} +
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
                const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
                if (words.size() == 3 && words[0] == "LISTENING") {
                    m_port = quint16(words[2].toUInt());
                    return m_port != 0;
                }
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

    quint16 port() const { return m_port; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // The requests seen so far, waiting up to timeoutMs for at least `atLeast` of them.
    QList<SeenRequest> requests(int atLeast = 0, int timeoutMs = 3000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        // Lines already written to the pipe but not yet read in.
        while (m_process.waitForReadyRead(5)) {
        }
        for (;;) {
            while (m_process.canReadLine()) {
                if (auto seen = parseRequestLine(m_process.readLine()))
                    m_seen.append(*seen);
            }
            if (m_seen.size() >= atLeast || deadline.hasExpired())
                break;
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return m_seen;
    }
    // Requests seen after a short quiet period (to show that none came).
    QList<SeenRequest> requestsAfterQuiet(int quietMs = 200)
    {
        QTest::qWait(quietMs);
        return requests(0, 0);
    }
    void clearRequests()
    {
        requests(0, 0);
        m_seen.clear();
    }

private:
    QStringList m_arguments;
    QProcess m_process;
    quint16 m_port = 0;
    QList<SeenRequest> m_seen;
};

// A loopback port on which nothing listens (taken and released at once).
inline quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace zktest
