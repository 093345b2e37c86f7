// The server chooser: the server button opens a popup menu with one entry per server found, and
// the entry picked becomes the chosen server.
#include "remote/ViewController.h"

#include "menu/QzMenu.h"
#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h" // QzMenu.h's inline menuView() needs the complete type
#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// A device dictionary on one log line, keys in order, values quoted: text from the network is
// escaped so that it can neither break the line nor pass for another entry.
QString describeDevice(const DeviceDictionary &device)
{
    auto quoted = [](const QString &text) {
        QString out = QStringLiteral("\"");
        for (const QChar c : text) {
            if (c == u'"' || c == u'\\')
                out += u'\\', out += c;
            else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
        }
        return out + u'"';
    };
    QStringList entries;
    for (auto it = device.cbegin(); it != device.cend(); ++it)
        entries << QStringLiteral("%1 = %2;").arg(quoted(it.key()), quoted(it.value()));
    return entries.isEmpty() ? QStringLiteral("{}")
                             : QStringLiteral("{ %1 }").arg(entries.join(u' '));
}

} // namespace

void ViewController::atvButtonSelected(QObject *sender)
{
    QzMenuItemList menuItems;
    for (qint64 position = 0; position < _services.size(); ++position) {
        const DeviceDictionary &device = _services.at(position);
        platform::systemLog(QStringLiteral("service: %1").arg(describeDevice(device)));
        // A device without "hostname" gets a null title: a row without a label, still choosable.
        menuItems << QzMenuItem::menuItem(device.value(QStringLiteral("hostname")), QImage(), this,
                                          "menuItemAction", position);
    }

    // The anchor: the sending control's rectangle in the root view. A sender that is no control
    // of this screen (a call from code) anchors at the server button instead.
    QWidget *root = view();
    QWidget *control = qobject_cast<QWidget *>(sender);
    if (!control || !root || !root->isAncestorOf(control))
        control = _selectedATV;
    QRectF rect;
    if (control && root && root->isAncestorOf(control))
        rect = QRectF(QRect(control->mapTo(root, QPoint(0, 0)), control->size()));

    QzMenu::showMenuInView(root, rect, menuItems);
    // What a screen reader calls the menu.
    if (QzMenuView *menu = QzMenu::sharedMenu()->menuView())
        menu->setAccessibleName(QCoreApplication::translate("ViewController", "TVs found"));
}

void ViewController::menuItemAction(QzMenuItem *item)
{
    // The index was a position in the list shown; selectDeviceAtIndex() ignores one that a
    // later delivery has left outside the list, keeping the current selection.
    if (item)
        selectDeviceAtIndex(item->index());
}
