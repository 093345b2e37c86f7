/*
 * Checks QzMenuItem on its own: when an item counts as enabled, how performAction resolves and
 * calls the target's method, the values of a freshly made item, its description text, and what
 * happens when an action is performed from a worker thread. Every item comes from the menuItem
 * factory with a title, an image, a target, an action name and an index. The Client records each
 * call, the item it was passed and the thread it ran on.
 */
#include "menu/QzMenuItem.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
// A client with the usual action, and an unrelated method of another shape.
class Client : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    QzMenuItem *lastItem = nullptr;
    // Lets the threading test check which thread ran the action.
    QThread *calledOn = nullptr;

    Q_INVOKABLE void menuItemAction(QzMenuItem *item)
    {
        ++calls;
        lastItem = item;
        calledOn = QThread::currentThread();
    }
    // Has a valid name but takes no QzMenuItem pointer, so it must not be invoked as an action.
    Q_INVOKABLE void takesNothing() { ++calls; }
};
} // namespace

class tst_QzMenuItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enabledAndPerform_data();
    void enabledAndPerform();
    void actionReceivesTheItem();
    void freshItemHasNoOverrides();
    void description();
    void performFromAnotherThreadRunsOnMainAndWaits();
};

// target: "live", "none", "destroyed"
void tst_QzMenuItem::enabledAndPerform_data()
{
    // The rows show that enabled depends only on a live target and a non-null action: the missing
    // method and the method of another shape both count as enabled yet are never called.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("calls");

    QTest::newRow("live target, action by name")
        << "live" << QByteArray("menuItemAction") << true << 1;
    // Spaces in the signature are accepted, and the method is still found and called.
    QTest::newRow("live target, full signature")
        << "live" << QByteArray("menuItemAction( QzMenuItem * )") << true << 1;
    QTest::newRow("no target") << "none" << QByteArray("menuItemAction") << false << 0;
    QTest::newRow("null action") << "live" << QByteArray() << false << 0;
    QTest::newRow("destroyed target") << "destroyed" << QByteArray("menuItemAction") << false << 0;
    QTest::newRow("target lacks the action") << "live" << QByteArray("noSuchAction") << true << 0;
    QTest::newRow("method of another shape") << "live" << QByteArray("takesNothing") << true << 0;
}

void tst_QzMenuItem::enabledAndPerform()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, action);
    QFETCH(bool, enabled);
    QFETCH(int, calls);

    auto client = std::make_unique<Client>();
    // "none" passes a null target; the other two cases start with the live client.
    QObject *t = target == "none" ? nullptr : client.get();
    auto item = QzMenuItem::menuItem(QStringLiteral("Den"), QImage(), t, action, 0);
    Client *counted = client.get();
    // Deleting the client must be seen by the item: target() then reports null, and enabled()
    // turns false.
    if (target == "destroyed") {
        client.reset();
        counted = nullptr;
        QCOMPARE(item->target(), nullptr);
    }
    QCOMPARE(item->enabled(), enabled);
    item->performAction(); // must not crash or raise, whatever the case
    // In the destroyed case no client is left whose count could be checked.
    if (counted)
        QCOMPARE(counted->calls, calls);
}

void tst_QzMenuItem::actionReceivesTheItem()
{
    Client client;
    auto item =
        QzMenuItem::menuItem(QStringLiteral("Kitchen"), QImage(), &client, "menuItemAction", 7);
    item->performAction();
    QCOMPARE(client.calls, 1);
    // The action is handed the item itself, carrying its index and title.
    QCOMPARE(client.lastItem, item.get());
    QCOMPARE(client.lastItem->index(), 7);
    QCOMPARE(client.lastItem->title(), QStringLiteral("Kitchen"));
}

void tst_QzMenuItem::freshItemHasNoOverrides()
{
    Client client;
    QImage image(4, 4, QImage::Format_ARGB32);
    auto item = QzMenuItem::menuItem(QStringLiteral("a"), image, &client, "menuItemAction", 3);
    // An invalid colour and alignment 0 mean the item sets no overrides of its own.
    QVERIFY(!item->foreColor().isValid());
    QCOMPARE(int(item->alignment()), 0);
    QCOMPARE(item->index(), 3);
    QCOMPARE(item->image().size(), QSize(4, 4));

    // No target and no action: the item is disabled.
    auto bare = QzMenuItem::menuItem(QString(), QImage(), nullptr, QByteArray(), 0);
    QVERIFY(!bare->foreColor().isValid());
    QCOMPARE(int(bare->alignment()), 0);
    QVERIFY(!bare->enabled());
}

void tst_QzMenuItem::description()
{
    auto item = QzMenuItem::menuItem(QStringLiteral("Living room"), QImage(), nullptr, {}, 0);
    // The description embeds the item's address, formatted with %p, followed by its title.
    const QString address = QString::asprintf("%p", static_cast<const void *>(item.get()));
    QCOMPARE(item->description(), QStringLiteral("<QzMenuItem #%1 Living room>").arg(address));

    auto untitled = QzMenuItem::menuItem(QString(), QImage(), nullptr, {}, 0);
    // A null title is shown as "(null)".
    QVERIFY(untitled->description().endsWith(QStringLiteral(" (null)>")));
    QVERIFY(untitled->description().startsWith(QStringLiteral("<QzMenuItem #")));
}

void tst_QzMenuItem::performFromAnotherThreadRunsOnMainAndWaits()
{
    Client client;
    auto item = QzMenuItem::menuItem(QStringLiteral("x"), QImage(), &client, "menuItemAction", 0);
    // -1 stays if the worker never got as far as reading the count.
    int callsSeenByWorker = -1;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        item->performAction();
        callsSeenByWorker = client.calls; // the action has finished when performAction returns
    }));
    worker->start();
    // QTRY keeps the main event loop running while it waits, which lets the main thread run the
    // action the worker is blocked on; a plain blocking join of the worker would never return.
    QTRY_VERIFY(worker->isFinished());
    QCOMPARE(callsSeenByWorker, 1);
    // The action ran on the main thread even though the worker called performAction.
    QCOMPARE(client.calledOn, QThread::currentThread());
}

QTEST_MAIN(tst_QzMenuItem)
#include "tst_QzMenuItem.moc"
