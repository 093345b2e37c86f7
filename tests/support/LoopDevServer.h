#pragma once

// A development server (DevServerProcess) whose requests are collected while the event loop
// keeps running: for tests of the screen, whose timers must fire while the test waits.

#include "DevServerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

class LoopDevServer
{
public:
    struct Request
    {
        QString path; // as received, without the leading slash
        qint64 micros = 0;
    };

    explicit LoopDevServer(const QStringList &arguments = {}) : m_process(arguments) {}

    bool start() { return m_process.start(); }
    quint16 port() const { return m_process.port(); }
    QString hostAndPort() const { return m_process.hostAndPort(); }

    QList<Request> requests()
    {
        QList<Request> out;
        for (const zktest::SeenRequest &seen : m_process.requests(0, 0))
            out.append({QString::fromUtf8(seen.target.mid(1)), seen.usec});
        return out;
    }
    QStringList paths()
    {
        QStringList out;
        for (const Request &r : requests())
            out.append(r.path);
        return out;
    }
    // Runs the event loop until at least count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (requests().size() < count && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return requests().size() >= count;
    }
    // Runs the event loop for ms.
    void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Forgets what has arrived so far.
    void clear() { m_process.clearRequests(); }

private:
    zktest::DevServerProcess m_process;
};
