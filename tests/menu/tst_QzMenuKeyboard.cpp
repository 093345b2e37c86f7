// The open menu by keyboard and for assistive technology, in-process: which keys move the
// highlight, choose and close, that no key reaches the host while the menu is shown, that the
// controls under the menu cannot be operated meanwhile, and the accessibility tree Qt hands to
// the platform's bridge. (The same through the real AT-SPI bus:
// tests/remote/e2e_server_menu_keys.py.)

#include "menu/QzMenuContentView.h"
#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuView.h"
#include "support/AnimationClock.h"
#include "support/MenuFixture.h"
#include "support/WindowInput.h"

#include <QAccessible>
#include <QPushButton>
#include <QtTest>

using zktest::AnimationClock;
using zktest::PickRecorder;

namespace {
// A host that records the keys it is given.
class KeyHost : public QWidget
{
public:
    QList<int> pressed, released;

protected:
    void keyPressEvent(QKeyEvent *e) override { pressed << e->key(); }
    void keyReleaseEvent(QKeyEvent *e) override { released << e->key(); }
};

struct Key
{
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
} // namespace

Q_DECLARE_METATYPE(QList<Key>)

class tst_QzMenuKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void highlightMoves_data();
    void highlightMoves();
    void chooseKeys_data();
    void chooseKeys();
    void chooseWithoutHighlightDoesNothing();
    void escapeClosesLikeATapOutside();
    void noKeyReachesTheHostUntilClosed();
    void highlightLooksLikeAPress();
    void controlsUnderTheMenuAreDisabled();
    void accessibilityTree();
    void accessibleDefaultActionChooses();

private:
    void open();
    void finish() { clock->advanceBy(250); }
    void press(Key k) { QTest::keyClick(host->windowHandle(), Qt::Key(k.key), k.modifiers); }
    QzMenuContentView *rows() const { return view->rowsView(); }

    std::unique_ptr<AnimationClock> clock;
    std::unique_ptr<KeyHost> host;
    QPointer<QPushButton> under;
    PickRecorder client;
    QzMenuItemList items;
    QPointer<QzMenuView> view;
};

void tst_QzMenuKeyboard::init()
{
    clock = std::make_unique<AnimationClock>();
    host = std::make_unique<KeyHost>();
    host->resize(320, 480);
    under = new QPushButton(QStringLiteral("Under"), host.get());
    under->setGeometry(10, 300, 100, 40);
    under->setFocusPolicy(Qt::NoFocus); // as the remote's controls: keys go to the window
    QVERIFY(zktest::showActive(host.get()));
    client.picks = 0;
    client.lastItem = nullptr;
    client.onPick = nullptr;
    // The third row's item has no target: a disabled row, skipped by the keyboard.
    items = {QzMenuItem::menuItem(QStringLiteral("Living room"), {}, &client, "menuItemAction", 0),
             QzMenuItem::menuItem(QStringLiteral("Bedroom"), {}, &client, "menuItemAction", 1),
             QzMenuItem::menuItem(QStringLiteral("Gone"), {}, nullptr, "menuItemAction", 2),
             QzMenuItem::menuItem(QString(), {}, &client, "menuItemAction", 3)};
}

void tst_QzMenuKeyboard::cleanup()
{
    if (view)
        view->dismissMenu(false);
    delete view.data();
    host.reset();
    clock.reset();
}

void tst_QzMenuKeyboard::open()
{
    if (view)
        view->dismissMenu(false);
    delete view.data();
    view = new QzMenuView;
    view->showMenuInView(host.get(), QRectF(100, 20, 100, 40), items);
}

void tst_QzMenuKeyboard::highlightMoves_data()
{
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<int>("highlighted");
    const Key down{Qt::Key_Down}, up{Qt::Key_Up}, tab{Qt::Key_Tab},
        backtab{Qt::Key_Backtab, Qt::ShiftModifier}, shiftTab{Qt::Key_Tab, Qt::ShiftModifier};
    QTest::newRow("none when it opens") << QList<Key>{} << -1;
    QTest::newRow("Down: the first row") << QList<Key>{down} << 0;
    QTest::newRow("Up: the last row") << QList<Key>{up} << 3;
    QTest::newRow("Down twice") << QList<Key>{down, down} << 1;
    QTest::newRow("the disabled row is skipped") << QList<Key>{down, down, down} << 3;
    QTest::newRow("Down wraps to the first") << QList<Key>{down, down, down, down} << 0;
    QTest::newRow("Up wraps to the last") << QList<Key>{down, up} << 3;
    QTest::newRow("Up skips the disabled row") << QList<Key>{up, up} << 1;
    QTest::newRow("Tab as Down") << QList<Key>{tab, tab} << 1;
    QTest::newRow("Shift+Tab as Up") << QList<Key>{backtab} << 3;
    QTest::newRow("Shift+Tab (as a Tab with Shift)") << QList<Key>{down, shiftTab} << 3;
    QTest::newRow("other keys change nothing")
        << QList<Key>{down, {Qt::Key_Left}, {Qt::Key_Right}, {Qt::Key_A}, {Qt::Key_T}} << 0;
}

void tst_QzMenuKeyboard::highlightMoves()
{
    QFETCH(QList<Key>, keys);
    QFETCH(int, highlighted);
    open();
    finish();
    for (const Key &k : keys)
        press(k);
    QCOMPARE(rows()->highlightedRow(), highlighted);
    QCOMPARE(client.picks, 0);
    QVERIFY(view->parentWidget()); // still open
    QVERIFY(host->pressed.isEmpty());
    // Also while it opens: the keys act on the rows at once.
    open();
    for (const Key &k : keys)
        press(k);
    QCOMPARE(rows()->highlightedRow(), highlighted);
}

void tst_QzMenuKeyboard::chooseKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void tst_QzMenuKeyboard::chooseKeys()
{
    // As a tap on the row: the closing animation starts, then the item's action runs.
    QFETCH(int, key);
    open();
    finish();
    bool closingWhenPicked = false;
    client.onPick = [&](QzMenuItem *) {
        closingWhenPicked = view->isClosing() && view->contentView()->isHidden();
    };
    press({Qt::Key_Down});
    press({Qt::Key_Down});
    press({key});
    QCOMPARE(client.picks, 1);
    QCOMPARE(client.lastItem, items[1].get());
    QVERIFY(closingWhenPicked);
    press({key}); // closing: nothing more is chosen
    finish();
    QCOMPARE(client.picks, 1);
    QCOMPARE(view->parentWidget(), nullptr);
    QVERIFY(host->pressed.isEmpty());
}

void tst_QzMenuKeyboard::chooseWithoutHighlightDoesNothing()
{
    open();
    finish();
    press({Qt::Key_Return});
    press({Qt::Key_Space});
    finish();
    QCOMPARE(client.picks, 0);
    QVERIFY(view->parentWidget());
}

void tst_QzMenuKeyboard::escapeClosesLikeATapOutside()
{
    open();
    finish();
    press({Qt::Key_Down});
    press({Qt::Key_Escape});
    QVERIFY(view->isClosing());
    QVERIFY(view->contentView()->isHidden());
    clock->advanceBy(100);
    QVERIFY(view->parentWidget()); // animated, as a tap outside
    finish();
    QCOMPARE(view->parentWidget(), nullptr);
    QCOMPARE(client.picks, 0);
    // Escape during the opening closes too, into the arrow tip of the menu's frame.
    open();
    clock->advanceBy(100);
    press({Qt::Key_Escape});
    QVERIFY(view->isClosing());
    QCOMPARE(view->frame(), QRectF(150, 60, 1, 1));
}

void tst_QzMenuKeyboard::noKeyReachesTheHostUntilClosed()
{
    open();
    finish();
    QVERIFY(view->hasFocus());
    for (int key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_A, Qt::Key_S, Qt::Key_Backspace, Qt::Key_F1})
        press({key});
    QTest::keyClick(host->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(host->pressed, QList<int>());
    press({Qt::Key_Escape});
    press({Qt::Key_Up}); // closing: still the menu's
    QCOMPARE(host->pressed, QList<int>());
    finish();
    QVERIFY(!view->hasFocus());
    press({Qt::Key_Up});
    QCOMPARE(host->pressed, QList<int>{Qt::Key_Up});

    // A key held when the menu opens is released where it was pressed.
    host->pressed.clear();
    QTest::keyPress(host->windowHandle(), Qt::Key_Left);
    open();
    QTest::keyRelease(host->windowHandle(), Qt::Key_Left);
    QCOMPARE(host->pressed, QList<int>{Qt::Key_Left});
    QCOMPARE(host->released.value(host->released.size() - 1), int(Qt::Key_Left));
}

void tst_QzMenuKeyboard::highlightLooksLikeAPress()
{
    open();
    finish();
    const QRect row = rows()->rows().at(1).frame.toAlignedRect().adjusted(0, 0, 0, -1);
    const QImage plain = rows()->grab(row).toImage();
    press({Qt::Key_Down});
    press({Qt::Key_Down});
    const QImage highlighted = rows()->grab(row).toImage();
    press({Qt::Key_Up}); // away again
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, zktest::rowCentreInWindow(view, 1));
    const QImage pressed = rows()->grab(row).toImage();
    QTest::mouseMove(host->windowHandle(), QPoint(5, 470)); // off the row: no pick
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, QPoint(5, 470));
    QVERIFY(highlighted != plain);
    QCOMPARE(highlighted, pressed);
    // Blue, the highlight's own colour.
    const QColor c = highlighted.pixelColor(highlighted.width() / 10, highlighted.height() / 2);
    QVERIFY2(c.blue() > 200 && c.red() < 100, qPrintable(c.name()));
}

void tst_QzMenuKeyboard::controlsUnderTheMenuAreDisabled()
{
    QPushButton *explicitlyOff = new QPushButton(host.get());
    explicitlyOff->setEnabled(false);
    open();
    QVERIFY(!under->isEnabled());
    QVERIFY(view->isEnabled());
    // What assistive technology would do to the button under the menu does nothing.
    int clicks = 0;
    connect(under, &QPushButton::clicked, this, [&] { ++clicks; });
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(under);
    QVERIFY(button && button->actionInterface());
    QVERIFY(button->state().disabled);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(150); // a press through accessibility clicks 100 ms later
    QCOMPARE(clicks, 0);
    press({Qt::Key_Escape});
    finish();
    QVERIFY(under->isEnabled());
    QVERIFY(!explicitlyOff->isEnabled()); // disabled before: stays so
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicks, 1);
}

void tst_QzMenuKeyboard::accessibilityTree()
{
    open();
    finish();
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(view.data());
    QVERIFY(menu);
    QCOMPARE(menu->role(), QAccessible::PopupMenu);
    QCOMPARE(menu->childCount(), 4);
    // The overlay holds the menu; the menu's children are its rows, named after their titles.
    QCOMPARE(menu->parent()->object(), view->parentWidget());
    const QStringList names = {QStringLiteral("Living room"), QStringLiteral("Bedroom"),
                               QStringLiteral("Gone"), QStringLiteral("Untitled item")};
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface *row = menu->child(i);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::MenuItem);
        QCOMPARE(row->text(QAccessible::Name), names[i]);
        QCOMPARE(row->parent(), menu);
        QCOMPARE(menu->indexOfChild(row), i);
        QCOMPARE(row->state().disabled, i == 2);
        QVERIFY(!row->state().invisible);
        const QRect onScreen = row->rect();
        QCOMPARE(menu->childAt(onScreen.center().x(), onScreen.center().y()), row);
        QCOMPARE(row->actionInterface()->actionNames(),
                 i == 2 ? QStringList() : QStringList{QAccessibleActionInterface::pressAction()});
    }
    // The keyboard highlight is the focused, selected row.
    QVERIFY(!menu->focusChild());
    press({Qt::Key_Down});
    QCOMPARE(menu->focusChild(), menu->child(0));
    QVERIFY(menu->child(0)->state().focused);
    QVERIFY(menu->child(0)->state().selected);
    QVERIFY(!menu->child(1)->state().focused);
}

void tst_QzMenuKeyboard::accessibleDefaultActionChooses()
{
    open();
    finish();
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(view.data());
    QAccessibleActionInterface *disabled = menu->child(2)->actionInterface();
    disabled->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(client.picks, 0);
    QVERIFY(!view->isClosing());
    menu->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(client.picks, 1);
    QCOMPARE(client.lastItem, items[3].get());
    QVERIFY(view->isClosing());
    menu->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(client.picks, 1); // closing: no second choice
    finish();
    QCOMPARE(view->parentWidget(), nullptr);
}

QTEST_MAIN(tst_QzMenuKeyboard)
#include "tst_QzMenuKeyboard.moc"
