#pragma once

#include "platform/dnssd/avahi/ReportChannel.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace platform {

class AvahiClientConnection;

// The one thread of this process on which every Avahi call runs, with its own Qt event loop,
// Avahi's poll table on that loop (AvahiPollAdapter) and the one connection to avahi-daemon
// (AvahiClientConnection), both made and freed on that thread.
//
// Why a thread: every Avahi call (making the client, making and freeing each browser, resolver
// and entry group) is a blocking D-Bus round trip, and with the daemon hung (stopped, but still
// owning its bus name) each one waits for libdbus's 25 s reply timeout. On the main thread that
// froze the window; here it delays only the DNS-SD work queued behind it.
//
// The main thread never calls Avahi and never takes a lock that the DNS-SD thread holds across
// an Avahi call: it hands requests over with post() and hears back through a ReportChannel.
// Requests run in the order they were posted; reports arrive in the order they were made, a few
// milliseconds' worth per turn of the main loop (ReportQueue).
//
// shared() and the destructor: main thread only. The thread starts with the first user and ends
// with the last: the destructor runs what is still queued (entry groups are withdrawn, objects
// freed), then waits for the thread to end, at most shutdownWaitMs. A thread still stuck in a
// D-Bus call after that is left to finish on its own (it touches nothing of the main thread).
class DnsSdThread : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<DnsSdThread> shared();
    ~DnsSdThread() override;

    // Runs task on the DNS-SD thread after every task posted before it, handing it the
    // connection to the daemon, which it may use there (and only there: in the task, in
    // handlers of the connection's signals, in timers and Avahi callbacks of that thread).
    // Main thread.
    void post(std::function<void(AvahiClientConnection &)> task);

    // The thread, for moving the objects that live on it there (QObject::moveToThread).
    QThread *thread() const { return m_thread; }

    // A new channel for the reports of one main-thread object (see ReportChannel). Main thread.
    ReportChannelPtr channel() const { return std::make_shared<ReportChannel>(m_queue); }

    // The daemon's state as the main thread has heard it, in report order (for diagnostics and
    // tests): connected between daemonConnected() and daemonLost(); running from daemonRunning()
    // to the next daemonRegistering() or daemonLost().
    bool isDaemonConnected() const { return m_connected; }
    bool isDaemonRunning() const { return m_running; }

    static constexpr int shutdownWaitMs = 2000;

Q_SIGNALS:
    void daemonConnected();
    void daemonRunning();
    void daemonRegistering();
    void daemonLost();

private:
    DnsSdThread();

    struct Worker;

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr; // lives on the thread, and is freed there
    std::shared_ptr<ReportQueue> m_queue;
    ReportChannelPtr m_reports;
    bool m_connected = false;
    bool m_running = false;
};

} // namespace platform
