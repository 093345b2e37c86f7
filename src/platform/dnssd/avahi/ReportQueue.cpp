#include "platform/dnssd/avahi/ReportQueue.h"

#include "platform/dnssd/avahi/ReportChannel.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace platform {

void ReportQueue::push(std::shared_ptr<ReportChannel> channel, std::function<void()> report)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_waker)
        return; // nobody will run it (and a queued entry would keep its channel, and us, alive)
    m_entries.push_back(Entry{std::move(channel), std::move(report)});
    if (!m_scheduled)
        scheduleLocked();
}

void ReportQueue::detach()
{
    std::deque<Entry> dropped;
    {
        const QMutexLocker lock(&m_mutex);
        m_waker = nullptr;
        dropped.swap(m_entries);
    }
    // Freed without the lock: an entry's last reference to its channel may go with it.
}

void ReportQueue::scheduleLocked()
{
    if (!m_waker) {
        m_scheduled = false;
        return;
    }
    m_scheduled = true;
    // The functor keeps the queue alive until it has run.
    QMetaObject::invokeMethod(
        m_waker, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
}

void ReportQueue::drain()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        Entry entry;
        {
            const QMutexLocker lock(&m_mutex);
            if (m_entries.empty()) {
                m_scheduled = false;
                return;
            }
            if (slice.elapsed() >= sliceMs) {
                // The rest after the loop has turned once.
                scheduleLocked();
                return;
            }
            entry = std::move(m_entries.front());
            m_entries.pop_front();
        }
        // Without the lock: a report may post, close channels, or end the DNS-SD thread.
        if (entry.channel->isOpen())
            entry.report();
    }
}

} // namespace platform
