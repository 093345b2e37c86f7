#include "platform/dnssd/avahi/DnsSdThread.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"

#include <QThread>

namespace platform {

// What lives on the DNS-SD thread: the context of posted tasks, and the connection (made by the
// first task, so that its poll adapter's notifiers and timers belong to that thread).
struct DnsSdThread::Worker : QObject
{
    std::unique_ptr<AvahiClientConnection> connection;
};

std::shared_ptr<DnsSdThread> DnsSdThread::shared()
{
    static std::weak_ptr<DnsSdThread> instance;
    if (auto existing = instance.lock())
        return existing;
    std::shared_ptr<DnsSdThread> made(new DnsSdThread);
    instance = made;
    return made;
}

DnsSdThread::DnsSdThread() : m_thread(new QThread), m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("DNS-SD"));
    m_worker->moveToThread(m_thread);
    // The worker (and whatever the shutdown left of it) goes with the thread, on the thread.
    Worker *worker = m_worker;
    connect(
        m_thread, &QThread::finished, m_thread, [worker] { delete worker; }, Qt::DirectConnection);
    m_queue = std::make_shared<ReportQueue>(this);
    m_reports = channel();
    m_thread->start();

    // The connection's state, mirrored on the main thread in report order.
    const ReportChannelPtr reports = m_reports;
    DnsSdThread *self = this;
    QMetaObject::invokeMethod(
        m_worker,
        [worker, reports, self] {
            worker->connection = std::make_unique<AvahiClientConnection>();
            AvahiClientConnection *c = worker->connection.get();
            auto mirror = [reports, self](bool connected, bool running,
                                          void (DnsSdThread::*signal)()) {
                reports->post([self, connected, running, signal] {
                    self->m_connected = connected;
                    self->m_running = running;
                    Q_EMIT(self->*signal)();
                });
            };
            QObject::connect(c, &AvahiClientConnection::connected, c,
                             [mirror] { mirror(true, false, &DnsSdThread::daemonConnected); });
            QObject::connect(c, &AvahiClientConnection::running, c,
                             [mirror] { mirror(true, true, &DnsSdThread::daemonRunning); });
            QObject::connect(c, &AvahiClientConnection::registering, c,
                             [mirror] { mirror(true, false, &DnsSdThread::daemonRegistering); });
            QObject::connect(c, &AvahiClientConnection::lost, c,
                             [mirror] { mirror(false, false, &DnsSdThread::daemonLost); });
            c->start();
        },
        Qt::QueuedConnection);
}

DnsSdThread::~DnsSdThread()
{
    m_reports->close();
    m_queue->detach();
    // After every task posted before: the users' objects are freed by then.
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker] { worker->connection.reset(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        m_worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    if (m_thread->wait(shutdownWaitMs)) {
        delete m_thread;
        return;
    }
    // Stuck in a D-Bus call (a hung daemon): it finishes by itself, at the latest when libdbus
    // gives up on the call, and frees what it holds then.
    qCWarning(lcDnsSd) << "the DNS-SD thread is still waiting for avahi-daemon; not waiting longer";
    QThread *thread = m_thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void DnsSdThread::post(std::function<void(AvahiClientConnection &)> task)
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, task = std::move(task)] { task(*worker->connection); },
        Qt::QueuedConnection);
}

} // namespace platform
