/*
 * Posts a will-change-orientation notice for application windows. A single notifier hangs off the
 * application and watches two sources: each screen's orientationChanged signal, and every Resize
 * event that passes through an event filter installed on the application. For resizes, the last
 * portrait or landscape shape of each window is kept in m_portrait. A notice is posted only when
 * that shape flips, and only for a visible window.
 */
#include "platform/ui/OrientationNotifier.h"

#include "platform/core/NotificationCenter.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

namespace platform {

Q_LOGGING_CATEGORY(lcOrientation, "zk.platform.orientation")

namespace {
// The pointer becomes null again if the notifier is destroyed along with the application, so
// start() would then create a new one.
QPointer<OrientationNotifier> g_notifier;

bool isPortrait(QSize size)
{
    // A square counts as portrait, so 800×800 followed by 801×800 is a flip to landscape.
    return size.height() >= size.width();
}

bool isApplicationWindow(QObject *o)
{
    if (!o->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(o);
    // Qt::Window excludes dialogs, popups, tool windows and tooltips, whose own window types
    // differ.
    return w->isWindow() && w->windowType() == Qt::Window;
}
} // namespace

void OrientationNotifier::start()
{
    if (g_notifier)
        return;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        qCWarning(lcOrientation) << "OrientationNotifier::start needs a QGuiApplication";
        return;
    }
    g_notifier = new OrientationNotifier(app);
}

bool OrientationNotifier::isRunning()
{
    return !g_notifier.isNull();
}

OrientationNotifier::OrientationNotifier(QObject *parent) : QObject(parent)
{
    // The cast relies on start() passing only a QGuiApplication as the parent.
    auto *app = static_cast<QGuiApplication *>(parent);
    app->installEventFilter(this);
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    // Screens that are connected later are watched as well.
    connect(app, &QGuiApplication::screenAdded, this, &OrientationNotifier::watchScreen);
}

void OrientationNotifier::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::orientationChanged, this,
            [this, screen] { screenOrientationChanged(screen); });
}

void OrientationNotifier::screenOrientationChanged(QScreen *screen)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only the first visible application window on that screen is used as the sender.
        if (w->isVisible() && isApplicationWindow(w) && w->screen() == screen) {
            NotificationCenter::defaultCenter().postNotification(
                InterfaceOrientationWillChangeNotification, w);
            return; // one notice per change of the screen
        }
    }
}

bool OrientationNotifier::eventFilter(QObject *watched, QEvent *event)
{
    // Returns false on every path, so the filter only observes and never consumes an event.
    if (event->type() != QEvent::Resize || !isApplicationWindow(watched))
        return false;
    auto *resize = static_cast<QResizeEvent *>(event);
    const bool portrait = isPortrait(resize->size());
    auto it = m_portrait.find(watched);
    if (it == m_portrait.end()) {
        // First sight of this window: its previous shape is the resize's old size, if it had one.
        it = m_portrait.insert(watched, resize->oldSize().isValid() ? isPortrait(resize->oldSize())
                                                                    : portrait);
        // Removing the entry when the window is destroyed keeps a later object at the same address
        // from inheriting a stale shape.
        connect(watched, &QObject::destroyed, this,
                [this](QObject *gone) { m_portrait.remove(gone); });
    }
    if (*it == portrait)
        return false;
    *it = portrait;
    // A hidden window still has its new shape recorded, so when it is shown no notice fires for
    // the change it already made.
    if (static_cast<QWidget *>(watched)->isVisible()) {
        NotificationCenter::defaultCenter().postNotification(
            InterfaceOrientationWillChangeNotification, watched);
    }
    return false;
}

} // namespace platform
