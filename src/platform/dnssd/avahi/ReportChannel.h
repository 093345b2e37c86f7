#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Carries reports from the DNS-SD thread to one object on the main thread.
//
// post() may be called from any thread; the report runs on the receiver's thread, from its event
// loop, after every report posted before it (to this or any other channel of the same thread:
// they share the thread's one event queue, so the order in which the DNS-SD thread reports is the
// order in which the main thread hears). Nothing runs once the receiver is gone: close() (main
// thread, before the receiver is destroyed) stops further posts, and Qt drops the reports still
// queued for a destroyed receiver.
//
// The lock is held only while a report is queued, never across a call into Avahi or D-Bus, so
// the main thread's close() never waits for the daemon.
class ReportChannel
{
public:
    explicit ReportChannel(QObject *receiver) : m_receiver(receiver) {}

    static std::shared_ptr<ReportChannel> make(QObject *receiver)
    {
        return std::make_shared<ReportChannel>(receiver);
    }

    void post(std::function<void()> report) const
    {
        const QMutexLocker lock(&m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::move(report), Qt::QueuedConnection);
    }

    void close()
    {
        const QMutexLocker lock(&m_mutex);
        m_receiver = nullptr;
    }

private:
    mutable QMutex m_mutex;
    QObject *m_receiver;
};

using ReportChannelPtr = std::shared_ptr<ReportChannel>;

} // namespace platform
