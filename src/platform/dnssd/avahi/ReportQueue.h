#pragma once

#include <QMutex>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QObject;

namespace platform {

class ReportChannel;

// The one line of reports from the DNS-SD thread to the main thread. Reports run on the main
// thread, from its event loop, in the order they were posted, whichever channel they came
// through.
//
// A few milliseconds' worth at a time: when many reports wait (200 servers resolving in a burst,
// each report a delivery that builds the whole device list), the queue runs them for at most
// sliceMs and then lets the loop turn (timers, input, painting) before it goes on. Without that,
// everything waiting ran in one pass of the loop, and the screen stood still for it. The rest is
// a posted event, and one pass of the loop runs every source that is ready, posted events before
// timers: a timer that comes due during a slice can wait for the next slice too. Hence 2 ms (the
// longest stretch without a timer measured 4.5 ms of the main thread's time, 200 servers
// arriving; at 4 ms it was 8 ms, two slices).
//
// push() may be called from any thread. The waker is the main-thread object whose event loop runs
// the reports; detach() (main thread) stops them: what waits is dropped, and so is what is pushed
// afterwards.
class ReportQueue : public std::enable_shared_from_this<ReportQueue>
{
public:
    static constexpr int sliceMs = 2;

    explicit ReportQueue(QObject *waker) : m_waker(waker) {}

    void push(std::shared_ptr<ReportChannel> channel, std::function<void()> report);
    void detach();

private:
    struct Entry
    {
        std::shared_ptr<ReportChannel> channel;
        std::function<void()> report;
    };

    // Main thread: runs waiting reports for one slice; asks for another pass if some are left.
    void drain();
    // With m_mutex held.
    void scheduleLocked();

    QMutex m_mutex;
    QObject *m_waker;
    bool m_scheduled = false;
    std::deque<Entry> m_entries;
};

} // namespace platform
