#pragma once
// A zelkoran-devserver process for tests and benchmarks, on loopback (127.0.0.1, a free port) or
// on a host of the private-LAN harness (started there with lan-exec, listening on all of the
// host's addresses). It reads the server's request lines as they come; the server ends with the
// object.

#include "devserver/RequestLine.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zktest {

// The development server's executable in the build tree: below ZK_BUILD_DIR, or else in the build
// tree that holds the running executable.
QString devServerPath();

class DevServerProcess
{
public:
    // On 127.0.0.1 and a free port, with the server's own arguments (fault modes, an announcement).
    explicit DevServerProcess(const QStringList &arguments = {});
    // On a host of the harness ("tv1" ...) and the given port (0: a free one).
    DevServerProcess(const QString &host, quint16 port, const QStringList &arguments = {});
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    // Before start(): the server's lines go to this file, not through a pipe, so that a server
    // whose lines are not read for a long while never waits for its reader (a benchmark's
    // thousands of requests). They are read from the file all the same.
    void setOutputFile(const QString &path) { m_outputFile = path; }
    // Before start(): what the server writes on stderr is kept for readErrorOutput() rather than
    // passed on to this process's stderr.
    void keepErrorOutput() { m_keepErrors = true; }

    // Starts the server; false (with a warning) when it did not say where it listens within 10 s.
    bool start();
    // Ends it by SIGTERM (an announced server withdraws its announcement), killed after 3 s.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    quint16 port() const { return m_port; }
    // "<address>:<port>" as clients reach the server: 127.0.0.1, or the host's IPv4 address in
    // the harness (a device record's "fullIP").
    QString hostAndPort() const;

    // The requests received so far, in order; with atLeast, first runs the event loop until that
    // many have come or timeoutMs have passed.
    QList<RequestLine> requests(int atLeast = 0, int timeoutMs = 3000);
    // The requests after quietMs of the event loop (to show that none came).
    QList<RequestLine> requestsAfterQuiet(int quietMs = 200);
    // The received requests' targets without the leading slash ("remoteCommand=up").
    QStringList paths();
    // Runs the event loop until at least count requests have arrived, or timeoutMs.
    bool waitForRequests(int count, int timeoutMs = 3000);
    // Forgets the requests received so far.
    void clear();
    // What the server wrote on stderr since the last call (with keepErrorOutput()).
    QByteArray readErrorOutput() { return m_process.readAllStandardError(); }

private:
    // Takes in what the server has written so far; when nothing new has come, waits up to
    // waitMs for more.
    void readOutput(int waitMs);
    // Moves the complete lines read so far into m_requests (the first one, "LISTENING <address>
    // <port>", sets the port).
    void takeLines();

    QString m_host; // empty: loopback
    quint16 m_port = 0;
    QStringList m_arguments;
    QString m_outputFile;
    bool m_keepErrors = false;
    QProcess m_process;
    QFile m_output;
    QByteArray m_pending;
    bool m_listening = false;
    QList<RequestLine> m_requests;
};

// A loopback port on which nothing listens (taken and released at once).
quint16 refusedPort();

} // namespace zktest
