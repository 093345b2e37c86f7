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

    // Qt expects the time since the driver was (re)started, which happens whenever animations
    // start after none ran.
    qint64 elapsed() const override { return m_now - m_startedAt; }

    // Lets newly started animations register with the clock (Qt does that on later passes of
    // the event loop, and starts the driver inside an advance, which must not move time), then
    // moves time forward to ms and advances every animation.
    void advanceTo(qint64 ms)
    {
        for (int settle = 0; settle < 2; ++settle) {
            QCoreApplication::processEvents();
            advance();
        }
        m_now = ms;
        advance();
        QCoreApplication::processEvents();
    }
    void advanceBy(qint64 ms) { advanceTo(m_now + ms); }
    qint64 now() const { return m_now; }

protected:
    void start() override
    {
        m_startedAt = m_now;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
    qint64 m_startedAt = 0;
};
