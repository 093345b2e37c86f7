#pragma once

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QCoreApplication>

// Drives every Qt animation from a clock the test sets: install one, start the animations, then
// advanceTo() the times of interest. No sleeping, no wall-clock dependence.
class AnimationClock : public QAnimationDriver
{
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }

    qint64 elapsed() const override { return m_now; }

    // Lets newly started animations register with the clock (Qt does that on the next pass of
    // the event loop), then moves time forward to ms and advances every animation.
    void advanceTo(qint64 ms)
    {
        QCoreApplication::processEvents();
        m_now = ms;
        advance();
        QCoreApplication::processEvents();
    }
    void advanceBy(qint64 ms) { advanceTo(m_now + ms); }
    qint64 now() const { return m_now; }

private:
    qint64 m_now = 0;
};
