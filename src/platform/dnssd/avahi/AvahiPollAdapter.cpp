#include "platform/dnssd/avahi/AvahiPollAdapter.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <sys/time.h>

// The structs Avahi declares opaque; they live here, owned by the adapter.
struct AvahiWatch
{
    platform::AvahiPollAdapter *adapter = nullptr;
    int fd = -1;
    int events = 0;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    int happened = 0; // the events of the callback under way (watch_get_events)
    bool dead = false;
};

struct AvahiTimeout
{
    platform::AvahiPollAdapter *adapter = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QTimer *timer = nullptr;
    bool dead = false;
};

namespace platform {

namespace {

constexpr int watchMask = AVAHI_WATCH_IN | AVAHI_WATCH_OUT | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP;

// Milliseconds from now until the absolute time tv (gettimeofday clock), rounded up so a timer
// never fires before its time; 0 for a time already past.
int msecsUntil(const struct timeval *tv)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    const long long usec =
        (long long)(tv->tv_sec - now.tv_sec) * 1000000LL + (tv->tv_usec - now.tv_usec);
    if (usec <= 0)
        return 0;
    const long long ms = (usec + 999) / 1000;
    return int(std::min<long long>(ms, 0x7fffffff));
}

void arm(AvahiTimeout *t, const struct timeval *tv)
{
    if (!tv) {
        t->timer->stop();
        return;
    }
    // A zero interval fires on the next loop pass, never inside this call.
    t->timer->start(msecsUntil(tv));
}

} // namespace

void AvahiPollAdapter::dispatch(AvahiWatch *w, int event)
{
    if (w->dead)
        return;
    AvahiPollAdapter *self = w->adapter;
    ++self->m_dispatchDepth;
    w->happened = event;
    w->callback(w, w->fd, AvahiWatchEvent(event), w->userdata);
    w->happened = 0; // still allocated: frees are deferred to reclaim()
    --self->m_dispatchDepth;
}

void AvahiPollAdapter::applyEvents(AvahiWatch *w)
{
    // libdbus asks for reading and writing with separate watches on one fd; each direction gets
    // its own notifier, made on first need and then only toggled.
    const bool wantRead = !w->dead && (w->events & AVAHI_WATCH_IN);
    const bool wantWrite = !w->dead && (w->events & AVAHI_WATCH_OUT);
    if (wantRead && !w->readNotifier) {
        w->readNotifier = new QSocketNotifier(w->fd, QSocketNotifier::Read, w->adapter);
        connect(w->readNotifier, &QSocketNotifier::activated, w->adapter,
                [w] { dispatch(w, AVAHI_WATCH_IN); });
    }
    if (wantWrite && !w->writeNotifier) {
        w->writeNotifier = new QSocketNotifier(w->fd, QSocketNotifier::Write, w->adapter);
        connect(w->writeNotifier, &QSocketNotifier::activated, w->adapter,
                [w] { dispatch(w, AVAHI_WATCH_OUT); });
    }
    if (w->readNotifier)
        w->readNotifier->setEnabled(wantRead);
    if (w->writeNotifier)
        w->writeNotifier->setEnabled(wantWrite);
}

AvahiPollAdapter::AvahiPollAdapter(QObject *parent) : QObject(parent)
{
    m_api.userdata = this;
    m_api.watch_new = &AvahiPollAdapter::watchNew;
    m_api.watch_update = &AvahiPollAdapter::watchUpdate;
    m_api.watch_get_events = &AvahiPollAdapter::watchGetEvents;
    m_api.watch_free = &AvahiPollAdapter::watchFree;
    m_api.timeout_new = &AvahiPollAdapter::timeoutNew;
    m_api.timeout_update = &AvahiPollAdapter::timeoutUpdate;
    m_api.timeout_free = &AvahiPollAdapter::timeoutFree;
}

AvahiPollAdapter::~AvahiPollAdapter()
{
    for (auto &w : m_watches) {
        delete w->readNotifier;
        delete w->writeNotifier;
    }
    for (auto &t : m_timeouts)
        delete t->timer;
}

int AvahiPollAdapter::liveWatchCount() const
{
    return int(
        std::count_if(m_watches.begin(), m_watches.end(), [](const auto &w) { return !w->dead; }));
}

int AvahiPollAdapter::liveTimeoutCount() const
{
    return int(std::count_if(m_timeouts.begin(), m_timeouts.end(),
                             [](const auto &t) { return !t->dead; }));
}

AvahiWatch *AvahiPollAdapter::watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event,
                                       AvahiWatchCallback callback, void *userdata)
{
    auto *self = static_cast<AvahiPollAdapter *>(api->userdata);
    auto w = std::make_unique<AvahiWatch>();
    w->adapter = self;
    w->fd = fd;
    w->events = int(event) & watchMask;
    w->callback = callback;
    w->userdata = userdata;
    AvahiWatch *raw = w.get();
    self->m_watches.push_back(std::move(w));
    applyEvents(raw);
    return raw;
}

void AvahiPollAdapter::watchUpdate(AvahiWatch *w, AvahiWatchEvent event)
{
    if (w->dead)
        return;
    w->events = int(event) & watchMask;
    applyEvents(w);
}

AvahiWatchEvent AvahiPollAdapter::watchGetEvents(AvahiWatch *w)
{
    return AvahiWatchEvent(w->happened);
}

void AvahiPollAdapter::watchFree(AvahiWatch *w)
{
    // Possibly called from inside this watch's own callback: only mark it, reclaim later.
    w->dead = true;
    applyEvents(w);
    w->adapter->scheduleReclaim();
}

AvahiTimeout *AvahiPollAdapter::timeoutNew(const AvahiPoll *api, const struct timeval *tv,
                                           AvahiTimeoutCallback callback, void *userdata)
{
    auto *self = static_cast<AvahiPollAdapter *>(api->userdata);
    auto t = std::make_unique<AvahiTimeout>();
    t->adapter = self;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer(self);
    t->timer->setSingleShot(true);
    t->timer->setTimerType(Qt::PreciseTimer);
    AvahiTimeout *raw = t.get();
    connect(t->timer, &QTimer::timeout, self, [raw] {
        if (raw->dead)
            return;
        // Disarmed already (single shot): the callback may re-arm or free it.
        ++raw->adapter->m_dispatchDepth;
        raw->callback(raw, raw->userdata);
        --raw->adapter->m_dispatchDepth;
    });
    self->m_timeouts.push_back(std::move(t));
    arm(raw, tv);
    return raw;
}

void AvahiPollAdapter::timeoutUpdate(AvahiTimeout *t, const struct timeval *tv)
{
    if (t->dead)
        return;
    arm(t, tv);
}

void AvahiPollAdapter::timeoutFree(AvahiTimeout *t)
{
    t->dead = true;
    t->timer->stop();
    t->adapter->scheduleReclaim();
}

void AvahiPollAdapter::scheduleReclaim()
{
    if (m_reclaimScheduled)
        return;
    m_reclaimScheduled = true;
    QMetaObject::invokeMethod(this, &AvahiPollAdapter::reclaim, Qt::QueuedConnection);
}

void AvahiPollAdapter::reclaim()
{
    m_reclaimScheduled = false;
    // Runs from the event loop, outside every watch and timeout callback.
    std::erase_if(m_watches, [](const std::unique_ptr<AvahiWatch> &w) {
        if (!w->dead)
            return false;
        delete w->readNotifier;
        delete w->writeNotifier;
        return true;
    });
    std::erase_if(m_timeouts, [](const std::unique_ptr<AvahiTimeout> &t) {
        if (!t->dead)
            return false;
        delete t->timer;
        return true;
    });
}

} // namespace platform
