#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;

namespace platform {

// A timer on the main run loop (Qt's event loop) with the semantics the screen relies on:
// - the first firing comes one interval after scheduling, never earlier;
// - while the loop is busy, due firings are not made up: the timer fires once when the loop is
//   free again and then keeps to its original schedule (the next firing is the next multiple of
//   the interval after the scheduling time that still lies ahead);
// - isValid() is true until invalidate() (or, for a one-shot timer, until it has fired);
// - invalidate() stops it for good; the action is never called after it.
// Precise timers are used (Qt's coarse timers can be 5 % late).
// The action runs on the loop's thread and may invalidate the timer or delete it (deleteLater()
// or even outright).
// The timer is owned by its parent (or by the caller when parent is null).
class RepeatingTimer : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(RepeatingTimer *)>;

    // Schedules a timer that calls action(timer) every interval seconds while target lives.
    // A destroyed target invalidates the timer. A negative or zero interval is taken as 0.1 ms.
    static RepeatingTimer *scheduledTimer(double intervalSeconds, QObject *target, Action action,
                                          bool repeats = true, QObject *parent = nullptr);

    ~RepeatingTimer() override;

    bool isValid() const { return m_valid; }
    void invalidate();
    double timeInterval() const { return m_interval; }

private:
    RepeatingTimer(double intervalSeconds, QObject *target, Action action, bool repeats,
                   QObject *parent);
    void fire();
    void armNext();

    QTimer *m_timer = nullptr;
    QPointer<QObject> m_target;
    Action m_action;
    double m_interval = 0;
    qint64 m_intervalNs = 0;
    qint64 m_fired = 0; // number of the scheduled firing that is armed next (1-based)
    QElapsedTimer m_clock;
    bool m_repeats = true;
    bool m_valid = true;
};

} // namespace platform
