#pragma once

#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

class QWidget;
namespace platform {
struct Notification;
}

// The entry point for the popup menu: shows a menu of items inside a host widget, pointing at a
// rectangle of that widget, keeps at most one menu on screen, and closes it when the interface
// orientation is about to change.
//
// Clients call the static functions, which forward to the one shared controller:
//     QzMenu::showMenuInView(view, rect, items)   ->  QzMenu::sharedMenu()->show(view, rect, items)
//     QzMenu::dismissMenu()                       ->  QzMenu::sharedMenu()->dismiss()
// show() and dismiss() do the work; tests call them on a controller of their own.
//
// States: Idle (no menu view, not observing) and Showing (a menu view, observing the orientation
// notice). A menu that closes itself (an item picked, a tap on its overlay) leaves the controller
// in Showing until the next show(), dismiss() or orientation notice.
//
// Thread: main thread only.
class QzMenu : public QObject
{
    Q_OBJECT
public:
    // The shared controller, created on first use (once, whatever the threads), alive until the
    // process ends.
    static QzMenu *sharedMenu();
    static void showMenuInView(QWidget *view, const QRectF &rect, const QzMenuItemList &menuItems);
    static void dismissMenu();

    // Class-wide appearance. Tint: the base colour of the panel (only its red, green and blue
    // are used); an invalid colour (the default) means the panel's own slate grey. Title font:
    // the font of every title; none (the default) means the bold system font of 16 pixels.
    static QColor tintColor();
    static void setTintColor(const QColor &color);
    static std::optional<QFont> titleFont();
    static void setTitleFont(const std::optional<QFont> &font);

    explicit QzMenu(QObject *parent = nullptr);
    ~QzMenu() override;

    // Closes the menu shown last at once (no animation), starts observing the orientation notice
    // if not yet, then shows a new menu view. No argument is examined here (the view refuses a
    // null host); an empty list shows an empty panel.
    void show(QWidget *view, const QRectF &rect, const QzMenuItemList &menuItems);
    // Closes the menu shown last at once, if any, and stops observing.
    void dismiss();
    // Handler of the orientation notice: dismiss().
    void orientationWillChange(const platform::Notification &notification);

    // The menu view shown last and not yet dismissed through this controller (null when the
    // host destroyed it). The controller owns it: it is deleted (deferred) when replaced or
    // dismissed.
    QzMenuView *menuView() const { return _menuView.data(); }
    bool isObserving() const { return _observing; }

private:
    void releaseMenuView();

    QPointer<QzMenuView> _menuView;
    bool _observing = false;
};
