#pragma once

#include "platform/dnssd/avahi/ReportQueue.h"

#include <functional>
#include <memory>

namespace platform {

// Carries the reports of one main-thread object's counterpart on the DNS-SD thread to that
// object, through the process's one ReportQueue: in the order they were made, interleaved in that
// order with the reports of every other channel.
//
// post() may be called from any thread (the DNS-SD thread, as a rule); the report runs on the main
// thread. close() (main thread, before the object the reports are for goes away) drops every
// report of this channel not yet run, and every later one. No lock is held across a call into
// Avahi or D-Bus, so the main thread never waits for the daemon here.
class ReportChannel : public std::enable_shared_from_this<ReportChannel>
{
public:
    explicit ReportChannel(std::shared_ptr<ReportQueue> queue) : m_queue(std::move(queue)) {}

    void post(std::function<void()> report)
    {
        m_queue->push(shared_from_this(), std::move(report));
    }

    // Main thread.
    void close() { m_open = false; }
    bool isOpen() const { return m_open; }

private:
    std::shared_ptr<ReportQueue> m_queue;
    bool m_open = true; // read and written on the main thread only
};

using ReportChannelPtr = std::shared_ptr<ReportChannel>;

} // namespace platform
