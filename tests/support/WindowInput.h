#pragma once
// Input as a person gives it, sent through a widget's window the way the platform delivers it (the
// window finds the widget under the pointer), and the window made ready for it.

#include <QPoint>

class QWidget;

namespace zktest {

// Shows a top-level widget, makes it the active window and waits until it is; false when it did
// not become active within 5 s.
bool showActive(QWidget *window);

// The centre of widget, in the coordinates of its window.
QPoint centreInWindow(const QWidget *widget);

// A left-button press, a release, and both (a tap), at the centre of widget.
void press(QWidget *widget);
void release(QWidget *widget);
void tap(QWidget *widget);
// A tap, and the milliseconds it took: the press and the release are handled as they are sent,
// so this is how long the app kept its event loop busy with them.
qint64 timedTap(QWidget *widget);

} // namespace zktest
