#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QScreen;
class QWidget;

namespace platform {

// Posts InterfaceOrientationWillChangeNotification on the default NotificationCenter:
//  - when the orientation of a screen that shows a visible application window changes, and
//  - when an application window (a top-level widget of type Qt::Window) that is visible changes
//    shape between portrait (height >= width) and landscape, which is what turning a phone
//    amounts to on a desktop where windows are resized instead.
// The sender is the window concerned. Qt reports these changes only after they happen; the
// notice is posted from inside the resize (before the window repaints at its new size) or the
// screen's signal, which is as early as Qt allows.
//
// Thread: main thread. start() is idempotent; the notifier lives as long as the application
// object and watches every window, present and future (one application-wide event filter that
// only looks at resize events of windows).
class OrientationNotifier : public QObject
{
    Q_OBJECT
public:
    // Starts watching, once per process. Needs a QGuiApplication; without one it warns and does
    // nothing.
    static void start();
    static bool isRunning();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OrientationNotifier(QObject *parent);
    void watchScreen(QScreen *screen);
    void screenOrientationChanged(QScreen *screen);

    QHash<QObject *, bool> m_portrait; // last shape seen per window
};

} // namespace platform
