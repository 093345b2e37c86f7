#pragma once

#include <QObject>

#include <avahi-common/watch.h>

#include <memory>
#include <vector>

struct AvahiWatch;
struct AvahiTimeout;

namespace platform {

// The AvahiPoll table on the Qt event loop of the thread that creates the adapter (the DNS-SD
// thread here, see DnsSdThread), so that every Avahi callback runs on that loop.
//
// Promises that libavahi-client relies on:
// - a watch or timeout may be updated or freed from inside its own callback: freed objects are
//   only marked dead and reclaimed on a later loop pass;
// - a timeout is never fired inside the call that armed it: one due "now" (or in the past) fires
//   on the next loop pass; it is disarmed before its callback runs, so a re-arm inside the
//   callback holds;
// - one notifier per fd and direction, created on first need and toggled afterwards;
// - timers are precise (Qt's coarse timers may be 5 % late).
//
// The adapter must outlive every client created on it (destroy the client first).
class AvahiPollAdapter : public QObject
{
    Q_OBJECT
public:
    explicit AvahiPollAdapter(QObject *parent = nullptr);
    ~AvahiPollAdapter() override;

    const AvahiPoll *api() const { return &m_api; }

    // True while a watch or timeout callback runs: Avahi objects (the client above all) must not
    // be freed now, only later from the loop.
    bool isDispatching() const { return m_dispatchDepth > 0; }

    // For tests: live (not yet freed) watches and timeouts.
    int liveWatchCount() const;
    int liveTimeoutCount() const;

private:
    static AvahiWatch *watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event,
                                AvahiWatchCallback callback, void *userdata);
    static void watchUpdate(AvahiWatch *w, AvahiWatchEvent event);
    static AvahiWatchEvent watchGetEvents(AvahiWatch *w);
    static void watchFree(AvahiWatch *w);
    static AvahiTimeout *timeoutNew(const AvahiPoll *api, const struct timeval *tv,
                                    AvahiTimeoutCallback callback, void *userdata);
    static void timeoutUpdate(AvahiTimeout *t, const struct timeval *tv);
    static void timeoutFree(AvahiTimeout *t);

    static void applyEvents(AvahiWatch *w);
    static void dispatch(AvahiWatch *w, int event);
    void scheduleReclaim();
    void reclaim();

    AvahiPoll m_api;
    std::vector<std::unique_ptr<AvahiWatch>> m_watches;
    std::vector<std::unique_ptr<AvahiTimeout>> m_timeouts;
    bool m_reclaimScheduled = false;
    int m_dispatchDepth = 0;
};

} // namespace platform
