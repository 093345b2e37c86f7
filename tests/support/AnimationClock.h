#pragma once
// Drives every Qt animation from a clock the test or benchmark sets: install one, start the
// animations, then advanceTo() the times of interest. No sleeping, no wall-clock dependence.

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QCoreApplication>

namespace zktest {

class AnimationClock : public QAnimationDriver
{
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }

    // Qt expects the time since the driver was (re)started, which happens whenever animations
    // start after none ran.
    qint64 elapsed() const override { return m_now - m_startedAt; }

    // Lets newly started animations register with the clock: Qt does that on later passes of the
    // event loop, and starts the driver inside an advance, which must not move time.
    void settle()
    {
        for (int pass = 0; pass < 2; ++pass) {
            QCoreApplication::processEvents();
            advance();
        }
    }
    // Moves time forward by ms and advances every animation (nothing else: a benchmark times
    // this and the repaint that follows).
    void step(qint64 ms)
    {
        m_now += ms;
        advance();
    }
    // settle(), then time moved to ms, every animation advanced, and the event loop run once.
    void advanceTo(qint64 ms)
    {
        settle();
        step(ms - m_now);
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

} // namespace zktest
