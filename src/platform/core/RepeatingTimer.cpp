#include "platform/core/RepeatingTimer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

RepeatingTimer *RepeatingTimer::scheduledTimer(double intervalSeconds, QObject *target,
                                               Action action, bool repeats, QObject *parent)
{
    return new RepeatingTimer(intervalSeconds, target, std::move(action), repeats, parent);
}

RepeatingTimer::RepeatingTimer(double intervalSeconds, QObject *target, Action action, bool repeats,
                               QObject *parent)
    : QObject(parent), m_target(target), m_action(std::move(action)),
      m_interval(intervalSeconds > 0 ? intervalSeconds : 0.0001), m_repeats(repeats)
{
    m_intervalNs = std::max<qint64>(1, std::llround(m_interval * 1e9));
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RepeatingTimer::fire);
    if (target)
        connect(target, &QObject::destroyed, this, &RepeatingTimer::invalidate);
    m_clock.start();
    m_fired = 1;
    armNext();
}

RepeatingTimer::~RepeatingTimer() = default;

void RepeatingTimer::invalidate()
{
    m_valid = false;
    m_timer->stop();
}

// Each firing is armed as a single shot towards its own deadline on the schedule
// (start + k * interval), so late firings neither drift the schedule nor pile up.
void RepeatingTimer::armNext()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 deadline = m_fired * m_intervalNs;
    // Round up to whole milliseconds so that a firing never comes early.
    const qint64 waitMs = deadline > now ? (deadline - now + 999999) / 1000000 : 0;
    m_timer->start(int(std::min<qint64>(waitMs, std::numeric_limits<int>::max())));
}

void RepeatingTimer::fire()
{
    if (!m_valid)
        return;
    if (!m_target) {
        invalidate();
        return;
    }
    // QTimer rounds to milliseconds; make sure the deadline has really passed.
    const qint64 now = m_clock.nsecsElapsed();
    if (now < m_fired * m_intervalNs) {
        armNext();
        return;
    }
    if (!m_repeats) {
        m_valid = false;
    } else {
        // Skip the firings that fell due while the loop was busy: the next one is the first
        // deadline on the schedule that still lies ahead.
        m_fired = now / m_intervalNs + 1;
        armNext();
    }
    // A copy, so that even an action that deletes the timer outright runs to its end.
    if (const Action action = m_action)
        action(this);
}

} // namespace platform
