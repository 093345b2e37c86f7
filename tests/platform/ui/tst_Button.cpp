// Control events of platform::Button, driven through the window as a pointer or keyboard would.

#include "platform/ui/Button.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QVBoxLayout>

using platform::Button;

// Records every action it receives, in order.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Filled by the three slots below and cleared by init() before each test.
    QStringList events;
public Q_SLOTS:
    // "down?" would mean the button passed no sender. Every expected list contains only "down".
    void down(QObject *sender) { events << (sender ? "down" : "down?"); }
    void upInside() { events << "upInside"; }
    void end(QObject *) { events << "end"; }
};

class tst_Button : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pointerTouches_data();
    void pointerTouches();
    void keyboardTouches();
    void accessibilityPressIsAWholeTouch();
    void cancelledTouchEndsOnceAndIgnoresItsRelease_data();
    void cancelledTouchEndsOnceAndIgnoresItsRelease();
    void targetsAreWeakAndActionsMayDeleteTheButton();
    void unknownActionIsRefused();
    void titlesArePlainText();

private:
    // Window coordinates of w's centre plus offset, for input sent to the window handle rather
    // than to the widget.
    QPoint at(QWidget *w, QPoint offset = {}) const { return zktest::centreInWindow(w) + offset; }
    std::unique_ptr<QWidget> m_window;
    Button *m_button = nullptr;
    // A second button below m_button. It is only a place outside m_button to drag the pointer to.
    Button *m_other = nullptr;
    Recorder m_rec;
};

void tst_Button::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_button = new Button;
    m_button->setFixedSize(120, 80);
    m_other = new Button;
    m_other->setFixedSize(120, 80);
    layout->addWidget(m_button);
    layout->addWidget(m_other);
    m_rec.events.clear();
    // Each addTarget is checked, because it returns false for an action it refuses.
    QVERIFY(m_button->addTarget(&m_rec, "down:", Button::TouchDown));
    QVERIFY(m_button->addTarget(&m_rec, "upInside", Button::TouchUpInside));
    QVERIFY(m_button->addTarget(&m_rec, "end", Button::TouchEnd));
    // Input is sent through the window, so the window must be shown and active first.
    QVERIFY(zktest::showActive(m_window.get()));
}

void tst_Button::cleanup()
{
    m_window.reset();
}

void tst_Button::pointerTouches_data()
{
    QTest::addColumn<QString>("path"); // where the pointer goes between press and release
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("tap") << "" << QStringList{"down", "upInside", "end"};
    QTest::newRow("released outside") << "out" << QStringList{"down", "end"};
    // Coming back inside before the release still gives upInside. Only where the pointer is at
    // release decides it.
    QTest::newRow("out and back in") << "out,in" << QStringList{"down", "upInside", "end"};
    QTest::newRow("out, in, out") << "out,in,out" << QStringList{"down", "end"};
}

void tst_Button::pointerTouches()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QWindow *w = m_window->windowHandle();
    QPoint last = at(m_button);
    QTest::mousePress(w, Qt::LeftButton, {}, last);
    QCOMPARE(m_rec.events, QStringList{"down"});
    QVERIFY(m_button->isDown() && m_button->isTracking());
    // Each "out" moves to m_other's centre, and each other step moves 5 px right and below
    // m_button's centre. The release happens wherever the last move left the pointer.
    for (const QString &step : path.split(',', Qt::SkipEmptyParts)) {
        last = step == "out" ? at(m_other) : at(m_button, QPoint(5, 5));
        QTest::mouseMove(w, last);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, last);
    QCOMPARE(m_rec.events, expected);
    // Both flags drop at release, whether or not the release was inside.
    QVERIFY(!m_button->isDown() && !m_button->isTracking());
}

void tst_Button::keyboardTouches()
{
    m_button->beginTouch();
    QVERIFY(m_button->isDown()); // shown pressed
    m_button->beginTouch();      // already tracking: nothing
    // The argument says whether the touch ended inside. true gives upInside before end, and false
    // gives only end.
    m_button->endTouch(true);
    m_button->endTouch(true); // not tracking: nothing
    QCOMPARE(m_rec.events, (QStringList{"down", "upInside", "end"}));
    m_rec.events.clear();
    m_button->beginTouch();
    m_button->endTouch(false);
    QCOMPARE(m_rec.events, (QStringList{"down", "end"}));
    m_rec.events.clear();
    // A disabled button ignores beginTouch, and not even down is logged.
    m_button->setEnabled(false);
    m_button->beginTouch();
    QVERIFY(m_rec.events.isEmpty());
}

void tst_Button::accessibilityPressIsAWholeTouch()
{
    m_button->click(); // what an accessibility press does
    // Waits, because the actions of an accessibility press may arrive after click() returns.
    QTRY_COMPARE(m_rec.events, (QStringList{"down", "upInside", "end"}));
    QVERIFY(!m_button->isTracking());
}

void tst_Button::cancelledTouchEndsOnceAndIgnoresItsRelease_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("keyboard");
    // Each way of cancelling runs once for a pointer press and once for beginTouch. Touch cancel
    // has only a pointer row, because it needs a touch press.
    for (bool keyboard : {false, true}) {
        const char *suffix = keyboard ? " (key)" : " (pointer)";
        QTest::newRow(QByteArray("hidden").append(suffix)) << "hide" << keyboard;
        QTest::newRow(QByteArray("parent hidden").append(suffix)) << "hideParent" << keyboard;
        QTest::newRow(QByteArray("disabled").append(suffix)) << "disable" << keyboard;
        QTest::newRow(QByteArray("window deactivated").append(suffix)) << "deactivate" << keyboard;
    }
    QTest::newRow("touch cancelled") << "touchCancel" << false;
}

void tst_Button::cancelledTouchEndsOnceAndIgnoresItsRelease()
{
    QFETCH(QString, how);
    QFETCH(bool, keyboard);
    QWindow *w = m_window->windowHandle();
    // Ours to delete (LeakSanitizer reported one device per call).
    const std::unique_ptr<QPointingDevice> touchscreen(QTest::createTouchDevice());
    QPointingDevice *const device = touchscreen.get();
    bool ended = false, cancelled = false;
    // touchEnded carries whether the touch was cancelled, and every row expects true.
    connect(m_button, &Button::touchEnded, this, [&](bool c) {
        ended = true;
        cancelled = c;
    });
    if (how == "touchCancel")
        QTest::touchEvent(w, device).press(0, at(m_button));
    else if (keyboard)
        m_button->beginTouch();
    else
        QTest::mousePress(w, Qt::LeftButton, {}, at(m_button));
    QCOMPARE(m_rec.events, QStringList{"down"});

    // Declared outside the branches so that, in the deactivate case, it stays alive and active
    // until the end of the test.
    QWidget other;
    if (how == "hide") {
        m_button->hide();
    } else if (how == "hideParent") {
        m_window->hide();
    } else if (how == "disable") {
        m_button->setEnabled(false);
    } else if (how == "deactivate") {
        other.show();
        QApplication::setActiveWindow(&other);
        // Window activation changes asynchronously, hence the wait.
        QTRY_VERIFY(!m_window->isActiveWindow());
    } else {
        // A TouchCancel from the same device ends the touch point pressed above.
        QTouchEvent cancel(QEvent::TouchCancel, device);
        QApplication::sendEvent(w, &cancel);
    }
    QCOMPARE(m_rec.events, (QStringList{"down", "end"}));
    QVERIFY(ended && cancelled);
    QVERIFY(!m_button->isDown());

    // Whatever release still comes is no click and no second end.
    if (how == "touchCancel")
        QTest::touchEvent(w, device).release(0, at(m_button));
    else if (keyboard)
        m_button->endTouch(true);
    else
        QTest::mouseRelease(w, Qt::LeftButton, {}, at(m_button));
    // Gives any queued delivery of the release time to arrive before the final check.
    QTest::qWait(20);
    QCOMPARE(m_rec.events, (QStringList{"down", "end"}));
}

void tst_Button::targetsAreWeakAndActionsMayDeleteTheButton()
{
    // This target is deleted right after being added. beginTouch must then skip it, so only
    // m_rec's "down" is logged.
    auto *gone = new Recorder;
    m_button->addTarget(gone, "down", Button::TouchDown);
    delete gone;
    int after = 0;
    QPointer<Button> button = m_button;
    // The first TouchDown action deletes the button, so the second must never run. m_button
    // dangles after this, and nothing later in the test uses it.
    m_button->addAction(
        this, [&](Button *b) { delete b; }, Button::TouchDown);
    m_button->addAction(
        this, [&](Button *) { ++after; }, Button::TouchDown);
    m_button->beginTouch();
    QVERIFY(!button);
    QCOMPARE(after, 0); // no action of the deleted button ran after it went
    QCOMPARE(m_rec.events, QStringList{"down"});
}

void tst_Button::unknownActionIsRefused()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no action .*nothing"));
    QVERIFY(!m_button->addTarget(&m_rec, "nothing:", Button::TouchDown));
    QVERIFY(!m_button->addTarget(nullptr, "down", Button::TouchDown));
    // The refused calls add nothing: m_rec keeps only its single TouchDown action from init().
    QCOMPARE(m_button->actionsForTarget(&m_rec, Button::TouchDown), QList<QByteArray>{"down"});
}

void tst_Button::titlesArePlainText()
{
    m_button->setTitle("Tom & Jerry <b>x</b>");
    QCOMPARE(m_button->title(), QString("Tom & Jerry <b>x</b>"));
    // text() doubles the ampersand so the button shows it literally rather than as a shortcut
    // marker. The angle brackets are kept as typed.
    QCOMPARE(m_button->text(), QString("Tom && Jerry <b>x</b>"));
    QCOMPARE(m_button->title(Button::Highlighted), m_button->title()); // falls back to normal
}

QTEST_MAIN(tst_Button)
#include "tst_Button.moc"
