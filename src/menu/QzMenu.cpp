/*
 * Static entry points forward to one shared controller that lives for the whole process. show()
 * replaces any current view and subscribes to the orientation notice once; dismiss() releases the
 * view and unsubscribes. The _observing flag keeps additions and removals of the observer paired.
 * The appearance values are file-scope globals shared by all controllers.
 */
#include "menu/QzMenu.h"

#include "menu/QzMenuView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/OrientationNotifier.h"

namespace {
// Shared by every controller; an invalid colour or an empty font means the panel's defaults.
QColor g_tintColor;
std::optional<QFont> g_titleFont;
} // namespace

QzMenu *QzMenu::sharedMenu()
{
    // A function-local static is initialised exactly once, even with concurrent first calls.
    static QzMenu *const shared = new QzMenu;
    return shared;
}

void QzMenu::showMenuInView(QWidget *view, const QRectF &rect, const QzMenuItemList &menuItems)
{
    sharedMenu()->show(view, rect, menuItems);
}

void QzMenu::dismissMenu()
{
    sharedMenu()->dismiss();
}

QColor QzMenu::tintColor()
{
    return g_tintColor;
}

void QzMenu::setTintColor(const QColor &color)
{
    g_tintColor = color;
}

std::optional<QFont> QzMenu::titleFont()
{
    return g_titleFont;
}

void QzMenu::setTitleFont(const std::optional<QFont> &font)
{
    g_titleFont = font;
}

QzMenu::QzMenu(QObject *parent) : QObject(parent) {}

QzMenu::~QzMenu()
{
    // Removed only if it was added, as tracked by _observing.
    if (_observing)
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    releaseMenuView();
}

void QzMenu::releaseMenuView()
{
    if (_menuView) {
        // false closes the menu at once, without animation.
        _menuView->dismissMenu(false);
        // Deferred: this may run inside the menu's own call chain (a client's item action).
        _menuView->deleteLater();
    }
    _menuView = nullptr;
}

void QzMenu::show(QWidget *view, const QRectF &rect, const QzMenuItemList &menuItems)
{
    releaseMenuView();
    if (!_observing) {
        _observing = true;
        // Started on first observation; neither dismiss() nor the destructor stops it.
        platform::OrientationNotifier::start();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, &QzMenu::orientationWillChange,
            platform::InterfaceOrientationWillChangeNotification);
    }
    _menuView = new QzMenuView;
    _menuView->showMenuInView(view, rect, menuItems);
}

void QzMenu::dismiss()
{
    releaseMenuView();
    if (_observing) {
        _observing = false;
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

void QzMenu::orientationWillChange(const platform::Notification &)
{
    dismiss();
}
