// The poll contract libavahi-client relies on, checked on the adapter alone with a pipe.
#include "platform/dnssd/avahi/AvahiPollAdapter.h"

#include <QSocketNotifier>
#include <QTest>

#include <sys/time.h>
#include <unistd.h>

// Each test gets a new pipe and a new adapter from init; cleanup destroys the adapter before
// closing the descriptors its watches refer to.
class tst_AvahiPollAdapter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void watchReportsItsDirection();
    void watchMayFreeItselfInItsCallback();
    void updateTogglesInsteadOfRecreating();
    void dueTimeoutFiresOnTheNextPassNotInside();
    void timeoutMayRearmOrFreeItselfInItsCallback();
    void nullTimeDisarms();

private:
    // pipe() fills [0] with the read end and [1] with the write end; -1 means not yet opened.
    int fds[2] = {-1, -1};
    std::unique_ptr<platform::AvahiPollAdapter> adapter;
};

namespace {
// Per-callback log passed as userdata; onWatch and onTimeout let a test act from inside the
// callback, such as freeing or updating its own watch or timeout.
struct Record
{
    int calls = 0;
    int lastEvent = 0;
    // Stays -1 until a watch callback stores what watch_get_events returned during the call.
    int eventsSeenInside = -1;
    std::function<void(AvahiWatch *)> onWatch;
    std::function<void(AvahiTimeout *)> onTimeout;
};

void watchCallback(AvahiWatch *w, int, AvahiWatchEvent event, void *userdata)
{
    auto *r = static_cast<Record *>(userdata);
    ++r->calls;
    r->lastEvent = event;
    if (r->onWatch)
        r->onWatch(w);
}

void timeoutCallback(AvahiTimeout *t, void *userdata)
{
    auto *r = static_cast<Record *>(userdata);
    ++r->calls;
    if (r->onTimeout)
        r->onTimeout(t);
}

// Absolute time ms from now, the form the timeout API takes; microseconds carry into seconds, e.g.
// 999500 us plus 5 ms gives 1004500, which becomes one more second and 4500 us.
timeval inMs(int ms)
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    tv.tv_usec += ms * 1000;
    tv.tv_sec += tv.tv_usec / 1000000;
    tv.tv_usec %= 1000000;
    return tv;
}

// Counts the QSocketNotifier children of the adapter, to see whether notifiers are reused or
// deleted.
int notifierCount(QObject *o)
{
    return int(o->findChildren<QSocketNotifier *>().size());
}
} // namespace

void tst_AvahiPollAdapter::init()
{
    QCOMPARE(pipe(fds), 0);
    adapter = std::make_unique<platform::AvahiPollAdapter>();
}

void tst_AvahiPollAdapter::cleanup()
{
    adapter.reset();
    ::close(fds[0]);
    ::close(fds[1]);
}

void tst_AvahiPollAdapter::watchReportsItsDirection()
{
    const AvahiPoll *api = adapter->api();
    Record reader, writer;
    const platform::AvahiPollAdapter *a = adapter.get();
    reader.onWatch = [api, &reader](AvahiWatch *w) {
        reader.eventsSeenInside = api->watch_get_events(w);
    };
    AvahiWatch *r = api->watch_new(api, fds[0], AVAHI_WATCH_IN, watchCallback, &reader);
    AvahiWatch *w = api->watch_new(api, fds[1], AvahiWatchEvent(AVAHI_WATCH_OUT | 0x100),
                                   watchCallback, &writer);
    // The write end of an empty pipe is writable at once; QTRY_VERIFY turns the event loop until
    // the callback has run.
    QTRY_VERIFY(writer.calls > 0);
    QCOMPARE(writer.lastEvent, int(AVAHI_WATCH_OUT)); // never IN for a write watch
    api->watch_free(w);
    // Nothing has been written yet, so the read end has not fired.
    QCOMPARE(reader.calls, 0);
    QCOMPARE(::write(fds[1], "x", 1), 1);
    QTRY_VERIFY(reader.calls > 0);
    QCOMPARE(reader.lastEvent, int(AVAHI_WATCH_IN));
    // Inside the callback, watch_get_events reports the event being delivered.
    QCOMPARE(reader.eventsSeenInside, int(AVAHI_WATCH_IN));
    // Outside a callback it reports no event.
    QCOMPARE(api->watch_get_events(r), AvahiWatchEvent(0));
    api->watch_free(r);
    QCOMPARE(a->liveWatchCount(), 0);
}

void tst_AvahiPollAdapter::watchMayFreeItselfInItsCallback()
{
    const AvahiPoll *api = adapter->api();
    Record rec;
    rec.onWatch = [api](AvahiWatch *w) { api->watch_free(w); };
    // Both directions are requested on the read end; after one byte arrives, the callback frees
    // its own watch.
    api->watch_new(api, fds[0], AvahiWatchEvent(AVAHI_WATCH_IN | AVAHI_WATCH_OUT), watchCallback,
                   &rec);
    QCOMPARE(::write(fds[1], "x", 1), 1);
    QTest::qWait(50);
    QCOMPARE(rec.calls, 1);                    // nothing after the free, and no crash
    QCOMPARE(notifierCount(adapter.get()), 0); // reclaimed on a later pass
}

void tst_AvahiPollAdapter::updateTogglesInsteadOfRecreating()
{
    const AvahiPoll *api = adapter->api();
    Record rec;
    AvahiWatch *w = api->watch_new(api, fds[0], AVAHI_WATCH_IN, watchCallback, &rec);
    QCOMPARE(notifierCount(adapter.get()), 1);
    QCOMPARE(::write(fds[1], "x", 1), 1);
    // The watch is switched off after data is already waiting, so the callback must not fire.
    api->watch_update(w, AvahiWatchEvent(0));
    QTest::qWait(30);
    QCOMPARE(rec.calls, 0); // disabled
    for (int i = 0; i < 5; ++i) {
        api->watch_update(w, AVAHI_WATCH_IN);
        api->watch_update(w, AvahiWatchEvent(0));
    }
    // Toggling five times keeps the single notifier instead of creating new ones.
    QCOMPARE(notifierCount(adapter.get()), 1);
    rec.onWatch = [api](AvahiWatch *self) { api->watch_update(self, AvahiWatchEvent(0)); };
    api->watch_update(w, AVAHI_WATCH_IN);
    QTRY_COMPARE(rec.calls, 1);
    QTest::qWait(30);
    QCOMPARE(rec.calls, 1); // switched off inside its own callback
    api->watch_free(w);
}

void tst_AvahiPollAdapter::dueTimeoutFiresOnTheNextPassNotInside()
{
    const AvahiPoll *api = adapter->api();
    Record rec;
    const timeval past = {0, 0};
    AvahiTimeout *t = api->timeout_new(api, &past, timeoutCallback, &rec);
    // timeout_new does not call back, even for a time in the past.
    QCOMPARE(rec.calls, 0);
    // A single pass of the loop delivers the overdue timeout.
    QCoreApplication::processEvents();
    QCOMPARE(rec.calls, 1);
    QTest::qWait(20);
    QCOMPARE(rec.calls, 1); // disarmed after firing
    const timeval now = inMs(0);
    // Rearming with the current time also waits for the loop rather than firing inside the update.
    api->timeout_update(t, &now);
    QCOMPARE(rec.calls, 1);
    QTRY_COMPARE(rec.calls, 2);
    api->timeout_free(t);
}

void tst_AvahiPollAdapter::timeoutMayRearmOrFreeItselfInItsCallback()
{
    const AvahiPoll *api = adapter->api();
    Record rearming;
    rearming.onTimeout = [api, &rearming](AvahiTimeout *t) {
        // The callback rearms 5 ms ahead on its first two calls and frees itself on the third.
        if (rearming.calls < 3) {
            const timeval tv = inMs(5);
            api->timeout_update(t, &tv);
        } else {
            api->timeout_free(t);
        }
    };
    const timeval tv = inMs(5);
    api->timeout_new(api, &tv, timeoutCallback, &rearming);
    QTRY_COMPARE(rearming.calls, 3);
    QTest::qWait(50);
    QCOMPARE(rearming.calls, 3);
    QCOMPARE(adapter->liveTimeoutCount(), 0);
}

void tst_AvahiPollAdapter::nullTimeDisarms()
{
    const AvahiPoll *api = adapter->api();
    Record rec;
    // A null time creates the timeout disarmed.
    AvahiTimeout *t = api->timeout_new(api, nullptr, timeoutCallback, &rec);
    const timeval soon = inMs(10);
    api->timeout_update(t, &soon);
    // A null update disarms the 10 ms timeout before it can fire.
    api->timeout_update(t, nullptr);
    QTest::qWait(60);
    QCOMPARE(rec.calls, 0);
    api->timeout_free(t);
}

QTEST_GUILESS_MAIN(tst_AvahiPollAdapter)
#include "tst_AvahiPollAdapter.moc"
