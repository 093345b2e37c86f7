// The server menu as a user drives it: the real layout in a window, the menu opened by the server
// button (pointer or S key), rows picked by pointer, commands checked on real development servers
// on loopback. The menu's own behaviour (placement, animation, rendering) is tested in
// tests/menu; here it is what the screen hands to it and what a pick does to the screen.

#include "support/DevServerProcess.h"
#include "support/Devices.h"
#include "support/EventLoop.h"
#include "support/MenuFixture.h"
#include "support/RemoteScreen.h"
#include "support/WindowInput.h"

#include "menu/QzMenu.h"
#include "menu/QzMenuContentView.h"
#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuView.h"
#include "platform/core/SystemLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/shell/Window.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using platform::Button;
using zktest::device;
using zktest::DevServerProcess;
using zktest::runEventLoop;

namespace {

// Records, for every child added to the watched view, how many log lines had been written by
// the time it was added (a child is added while it is being constructed, before its type is
// known, so the test looks up the menu's overlay afterwards).
class ChildWatch : public QObject
{
public:
    ChildWatch(QWidget *view, platform::SystemLogCapture *log) : m_log(log)
    {
        view->installEventFilter(this);
    }
    QHash<QObject *, int> linesWhenAdded;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            linesWhenAdded.insert(static_cast<QChildEvent *>(event)->child(),
                                  int(m_log->lines().size()));
        return false;
    }

private:
    platform::SystemLogCapture *m_log;
};

} // namespace

class tst_ViewControllerServerChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pickingTheThirdServer_data();
    void pickingTheThirdServer();
    void deliveryWhileTheMenuIsOpen_data();
    void deliveryWhileTheMenuIsOpen();
    void emptyListStillOpensAnOverlay();
    void keysGoToTheOpenMenuOnly();
    void screenReadersHearTheChoice();
    void titlesAreWhiteOnTheScreen();
    void oddDevicesAreListedAndLoggedSafely();

private:
    platform::Window *window() const { return m_screen.window(); }
    ViewController *vc() const { return m_screen.controller(); }
    QWidget *root() const { return vc()->view(); }
    QList<QzMenuOverlay *> overlays() const
    {
        return root()->findChildren<QzMenuOverlay *>(Qt::FindDirectChildrenOnly);
    }
    // Opens the server menu as a user would and waits for it to finish opening.
    QzMenuView *openMenu(bool byKey = false);
    // Whether the open menu shows an enabled row at that position.
    bool hasRow(QzMenuView *menu, int tag) const;
    QStringList snapshot() const;
    DeviceList threeServers();

    QTemporaryDir m_prefs;
    DevServerProcess m_servers[3];
    // Discovery on a scripted browser that never reports: the test delivers lists itself.
    zktest::RemoteScreen m_screen;
};

void tst_ViewControllerServerChooser::initTestCase()
{
    QVERIFY(m_prefs.isValid());
    platform::UserDefaults::setStorageDirectory(m_prefs.path());
    for (DevServerProcess &server : m_servers)
        QVERIFY2(server.start(), qPrintable(zktest::devServerPath()));
}

void tst_ViewControllerServerChooser::init()
{
    platform::UserDefaults::standardUserDefaults().setObject(m_servers[0].hostAndPort(),
                                                             QStringLiteral("appleTVHost"));
    QVERIFY(m_screen.open());
    for (DevServerProcess &server : m_servers)
        server.clear();
}

void tst_ViewControllerServerChooser::cleanup()
{
    QzMenu::dismissMenu();
    m_screen.close();
    QTest::qWait(20);
}

DeviceList tst_ViewControllerServerChooser::threeServers()
{
    return {device("Living-Room.local.", m_servers[0].hostAndPort(), "2", "17.1", "21K69"),
            device("Bedroom.local.", m_servers[1].hostAndPort(), "3", "16.4", "20M73"),
            device("Kitchen.local.", m_servers[2].hostAndPort(), "4", "15.0", "19J346")};
}

QzMenuView *tst_ViewControllerServerChooser::openMenu(bool byKey)
{
    if (byKey)
        QTest::keyClick(window()->windowHandle(), Qt::Key_S);
    else
        zktest::tap(vc()->selectedATV());
    QzMenuView *menu = QzMenu::sharedMenu()->menuView();
    if (!menu || menu->parentWidget() == nullptr)
        return nullptr;
    QElapsedTimer opening;
    opening.start();
    while (menu->isAnimating() && opening.elapsed() < 2000)
        QTest::qWait(10);
    return menu->isAnimating() ? nullptr : menu;
}

bool tst_ViewControllerServerChooser::hasRow(QzMenuView *menu, int tag) const
{
    QzMenuContentView *rows = menu->rowsView();
    return rows && rows->isVisible() && tag >= 0 && tag < rows->rows().size() &&
           rows->rows().at(tag).enabled;
}

QStringList tst_ViewControllerServerChooser::snapshot() const
{
    return {vc()->selectedATV()->title(), vc()->ipAddressLabel()->text(), vc()->apiVLabel()->text(),
            vc()->iosVLabel()->text(),
            platform::UserDefaults::standardUserDefaults()
                .stringForKey("appleTVHost")
                .value_or(QString())};
}

void tst_ViewControllerServerChooser::pickingTheThirdServer_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("server button clicked") << false;
    QTest::newRow("S key") << true;
}

void tst_ViewControllerServerChooser::pickingTheThirdServer()
{
    QFETCH(bool, byKey);
    const DeviceList list = threeServers();
    vc()->servicesFound(list);
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("Living-Room.local."));

    platform::SystemLogCapture log;
    ChildWatch watch(root(), &log);
    QzMenuView *menu = openMenu(byKey);
    QVERIFY(menu);
    QCOMPARE(overlays().size(), 1);

    // one line per server, in delivery order, all written before the menu was put on screen
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(watch.linesWhenAdded.value(overlays().first(), -1), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(lines[i].startsWith(QStringLiteral("service: {")), qPrintable(lines[i]));
        QVERIFY2(lines[i].contains(
                     QStringLiteral("\"hostname\" = \"%1\";").arg(list[i].value("hostname"))),
                 qPrintable(lines[i]));
        QVERIFY2(
            lines[i].contains(QStringLiteral("\"fullIP\" = \"%1\";").arg(list[i].value("fullIP"))),
            qPrintable(lines[i]));
    }

    // one enabled entry per server, titled by host name, index = position, no image
    const QzMenuItemList items = menu->menuItems();
    QCOMPARE(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items[i]->title(), list[i].value("hostname"));
        QCOMPARE(items[i]->index(), qint64(i));
        QVERIFY(items[i]->image().isNull());
        QCOMPARE(items[i]->target(), vc());
        QVERIFY(items[i]->enabled());
        QVERIFY(hasRow(menu, i));
    }

    // anchored at the server button in the root view: the arrow's tip is the middle of the
    // button's edge that faces the menu
    const QRect button(vc()->selectedATV()->mapTo(root(), QPoint(0, 0)),
                       vc()->selectedATV()->size());
    const QPointF tip = menu->arrowPoint();
    QCOMPARE(menu->arrowDirection(), QzMenuViewArrowDirectionUp);
    QVERIFY2(qAbs(tip.x() - (button.left() + button.width() / 2.0)) <= 1.0,
             qPrintable(QStringLiteral("tip %1,%2").arg(tip.x()).arg(tip.y())));
    QVERIFY2(qAbs(tip.y() - (button.top() + button.height())) <= 1.0,
             qPrintable(QStringLiteral("tip %1,%2").arg(tip.x()).arg(tip.y())));

    // the third row: the third server becomes the chosen one
    zktest::tapRow(menu, 2);
    QCOMPARE(snapshot(), (QStringList{"Kitchen.local.", m_servers[2].hostAndPort(), "4",
                                      "15.0 (19J346)", m_servers[2].hostAndPort()}));
    QTRY_VERIFY(overlays().isEmpty());

    // and the very next command goes there, and only there
    zktest::tap(window()->findChild<Button *>(QStringLiteral("playButton")));
    QVERIFY(m_servers[2].waitForRequests(1));
    runEventLoop(100);
    QCOMPARE(m_servers[2].paths(), QStringList{"remoteCommand=play"});
    QVERIFY(m_servers[0].paths().isEmpty());
    QVERIFY(m_servers[1].paths().isEmpty());
}

void tst_ViewControllerServerChooser::deliveryWhileTheMenuIsOpen_data()
{
    QTest::addColumn<QList<int>>("newOrder"); // positions in threeServers() of the new delivery
    QTest::addColumn<int>("pick");
    QTest::addColumn<int>("chosen"); // position in threeServers(), -1: the selection stays

    QTest::newRow("shortened, pick past the new end") << QList<int>{1} << 2 << -1;
    QTest::newRow("emptied, pick the first row") << QList<int>{} << 0 << -1;
    // the index applies to the list at the moment of the choice, not to the row's title
    QTest::newRow("reordered, pick the second row") << QList<int>{2, 0, 1} << 1 << 0;
}

void tst_ViewControllerServerChooser::deliveryWhileTheMenuIsOpen()
{
    QFETCH(QList<int>, newOrder);
    QFETCH(int, pick);
    QFETCH(int, chosen);
    const DeviceList list = threeServers();
    vc()->servicesFound(list);
    QzMenuView *menu = openMenu();
    QVERIFY(menu);
    QVERIFY(hasRow(menu, pick));

    DeviceList delivered;
    for (int position : newOrder)
        delivered << list[position];
    vc()->servicesFound(delivered);
    const QStringList before = snapshot();

    zktest::tapRow(menu, pick);
    QTRY_VERIFY(overlays().isEmpty());
    if (chosen < 0) {
        QCOMPARE(snapshot(), before);
    } else {
        QCOMPARE(vc()->selectedATV()->title(), list[chosen].value("hostname"));
        QCOMPARE(platform::UserDefaults::standardUserDefaults().stringForKey("appleTVHost"),
                 std::optional<QString>(list[chosen].value("fullIP")));
    }

    // the next command goes to the server the displays show
    const int expected = chosen >= 0 ? chosen : (newOrder.isEmpty() ? 0 : newOrder.first());
    zktest::tap(window()->findChild<Button *>(QStringLiteral("menuButton")));
    QVERIFY(m_servers[expected].waitForRequests(1));
    runEventLoop(100);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_servers[i].paths(),
                 i == expected ? QStringList{"remoteCommand=menu"} : QStringList{});
}

void tst_ViewControllerServerChooser::emptyListStillOpensAnOverlay()
{
    // nothing delivered yet: the menu opens empty, and only the next tap closes it
    platform::SystemLogCapture log;
    const QStringList before = snapshot();
    QzMenuView *menu = openMenu();
    QVERIFY(menu);
    QVERIFY(log.lines().isEmpty());
    QVERIFY(menu->menuItems().isEmpty());
    QVERIFY(!menu->contentView());
    QCOMPARE(overlays().size(), 1);
    QCOMPARE(overlays().first()->geometry(), root()->rect());

    // the tap lands on the overlay, not on the play button under it
    zktest::tap(window()->findChild<Button *>(QStringLiteral("playButton")));
    QTRY_VERIFY(overlays().isEmpty());
    QCOMPARE(snapshot(), before);
    runEventLoop(200);
    QVERIFY(m_servers[0].paths().isEmpty());
}

void tst_ViewControllerServerChooser::oddDevicesAreListedAndLoggedSafely()
{
    // A TXT record can carry anything: the log line stays one line whose entries cannot be
    // forged; a device without a host name is a row without a label that can still be chosen.
    DeviceDictionary forged = device("Den.local.", m_servers[1].hostAndPort(), "1", "1", "b");
    forged.insert("note", "a\"; \"hostname\" = \"evil\";\nnext");
    DeviceDictionary nameless = device("", m_servers[2].hostAndPort(), "9", "9", "z");
    nameless.remove("hostname");
    vc()->servicesFound({forged, nameless});

    platform::SystemLogCapture log;
    QzMenuView *menu = openMenu();
    QVERIFY(menu);
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains(QStringLiteral(
                 "\"note\" = \"a\\\"; \\\"hostname\\\" = \\\"evil\\\";\\x0anext\";")),
             qPrintable(lines[0]));
    QVERIFY(!lines[0].contains(u'\n'));
    QCOMPARE(lines[0].count(QStringLiteral("\"hostname\" = \"")), 1);
    QVERIFY2(!lines[1].contains(QStringLiteral("hostname")), qPrintable(lines[1]));

    QCOMPARE(menu->menuItems().size(), 2);
    QVERIFY(menu->menuItems()[1]->title().isNull());
    QVERIFY(hasRow(menu, 1));
    zktest::tapRow(menu, 1);
    QCOMPARE(vc()->ipAddressLabel()->text(), m_servers[2].hostAndPort());
    QCOMPARE(vc()->selectedATV()->title(), QString());
}

void tst_ViewControllerServerChooser::keysGoToTheOpenMenuOnly()
{
    const DeviceList list = threeServers();
    vc()->servicesFound(list);
    QzMenuView *menu = openMenu(true);
    QVERIFY(menu);
    // The screen's keys do nothing while the menu is open: no command, no dialog, no new menu.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_T, Qt::Key_S, Qt::Key_Backspace,
                    Qt::Key_Space, Qt::Key_Return})
        QTest::keyClick(window()->windowHandle(), Qt::Key(key));
    // Up highlights the last row, Down wraps to the first, two more reach the third.
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(window()->windowHandle(), Qt::Key(key));
    runEventLoop(200);
    for (DevServerProcess &server : m_servers)
        QVERIFY(server.paths().isEmpty());
    QVERIFY(!vc()->presentedViewController());
    QCOMPARE(QzMenu::sharedMenu()->menuView(), menu);
    QCOMPARE(menu->rowsView()->highlightedRow(), 2);
    QCOMPARE(snapshot().last(), m_servers[0].hostAndPort());

    // Return chooses the highlighted row; the screen's keys work again once the menu has closed,
    // and the chosen server receives the next press.
    QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
    QCOMPARE(snapshot().last(), m_servers[2].hostAndPort());
    QTRY_VERIFY(overlays().isEmpty());
    QTest::keyClick(window()->windowHandle(), Qt::Key_Up);
    QVERIFY(m_servers[2].waitForRequests(1));

    // Escape closes the menu without a choice and without "remoteCommand=menu"; the next Escape
    // is the screen's MENU again.
    menu = openMenu(true);
    QVERIFY(menu);
    QTest::keyClick(window()->windowHandle(), Qt::Key_Down);
    QTest::keyClick(window()->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(overlays().isEmpty());
    QCOMPARE(snapshot().last(), m_servers[2].hostAndPort());
    QTest::keyClick(window()->windowHandle(), Qt::Key_Escape);
    QVERIFY(m_servers[2].waitForRequests(2));
    runEventLoop(100);
    QCOMPARE(m_servers[2].paths(), (QStringList{"remoteCommand=up", "remoteCommand=menu"}));
    QVERIFY(m_servers[0].paths().isEmpty());
    QVERIFY(m_servers[1].paths().isEmpty());
}

void tst_ViewControllerServerChooser::screenReadersHearTheChoice()
{
    auto name = [](QWidget *w) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    // Before discovery: what the layout shows.
    QCOMPARE(name(vc()->selectedATV()), QStringLiteral("Server: ") + vc()->selectedATV()->title());
    QVERIFY2(name(vc()->zkVersion()).startsWith(QStringLiteral("App version: ")),
             qPrintable(name(vc()->zkVersion())));
    QVERIFY(name(vc()->zkVersion()).endsWith(vc()->zkVersion()->text()));

    const DeviceList list = threeServers();
    vc()->servicesFound(list);
    QzMenuView *menu = openMenu();
    QVERIFY(menu);
    // The open menu and its rows.
    QAccessibleInterface *popup = QAccessible::queryAccessibleInterface(menu);
    QCOMPARE(popup->role(), QAccessible::PopupMenu);
    QCOMPARE(popup->text(QAccessible::Name), QStringLiteral("TVs found"));
    QCOMPARE(popup->childCount(), 3);
    QCOMPARE(popup->child(2)->text(QAccessible::Name), QStringLiteral("Kitchen.local."));
    popup->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(overlays().isEmpty());
    // Every display says what it shows now, after its caption.
    QCOMPARE(name(vc()->selectedATV()), QStringLiteral("Server: Kitchen.local."));
    QCOMPARE(name(vc()->ipAddressLabel()),
             QStringLiteral("Server address: ") + m_servers[2].hostAndPort());
    QCOMPARE(name(vc()->apiVLabel()), QStringLiteral("API version: 4"));
    QCOMPARE(name(vc()->iosVLabel()), QStringLiteral("OS version: 15.0 (19J346)"));
    // A device without a host name: the button says so.
    DeviceDictionary nameless = list[1];
    nameless.remove("hostname");
    vc()->servicesFound({nameless});
    QCOMPARE(name(vc()->selectedATV()), QStringLiteral("Server: none"));
    QCOMPARE(name(vc()->apiVLabel()), QStringLiteral("API version: 3"));
}

void tst_ViewControllerServerChooser::titlesAreWhiteOnTheScreen()
{
    // The screen's style sheet colours its labels #e9edf2; the menu's titles stay white. Read
    // from the window's own rendering.
    vc()->servicesFound(threeServers());
    QzMenuView *menu = openMenu();
    QVERIFY(menu);
    const QImage shot = window()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    QzMenuContentView *rows = menu->rowsView();
    for (int row = 0; row < 3; ++row) {
        const auto &r = rows->rows()[row];
        const QRect title = QRectF(r.titleFrame.translated(r.frame.topLeft()))
                                .translated(rows->mapTo(window(), QPoint(0, 0)))
                                .toAlignedRect();
        int white = 0, tinted = 0;
        for (int y = int(title.top() * ratio); y < int(title.bottom() * ratio); ++y) {
            for (int x = int(title.left() * ratio); x < int(title.right() * ratio); ++x) {
                const QColor c = shot.pixelColor(x, y);
                white += c.red() >= 250 && c.green() >= 250 && c.blue() >= 250;
                tinted += c.lightness() > 180 && (c.blue() - c.red() > 6);
            }
        }
        QVERIFY2(white > 10,
                 qPrintable(QStringLiteral("row %1: %2 white pixels").arg(row).arg(white)));
        QCOMPARE(tinted, 0);
    }
}

QTEST_MAIN(tst_ViewControllerServerChooser)
#include "tst_ViewControllerServerChooser.moc"
