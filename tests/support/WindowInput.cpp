/*
 * Sends mouse events to the widget's window handle at the widget's centre in window coordinates,
 * so the window routes them as it routes real input. tap is a press followed by a release, and
 * timedTap measures that pair with a monotonic clock.
 */
#include "support/WindowInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

namespace zktest {

bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

QPoint centreInWindow(const QWidget *widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

void press(QWidget *widget)
{
    QTest::mousePress(widget->window()->windowHandle(), Qt::LeftButton, {}, centreInWindow(widget));
}

void release(QWidget *widget)
{
    QTest::mouseRelease(widget->window()->windowHandle(), Qt::LeftButton, {},
                        centreInWindow(widget));
}

void tap(QWidget *widget)
{
    press(widget);
    release(widget);
}

qint64 timedTap(QWidget *widget)
{
    QElapsedTimer clock;
    clock.start();
    tap(widget);
    return clock.elapsed();
}

} // namespace zktest
