// The long-press recogniser on a button: states, the 0.5 s duration, movement, cancellation,
// and that it leaves the button's own release alone.

#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using platform::Button;
using platform::LongPressGestureRecognizer;

// init() gives every test a Button with a recogniser that logs each state it reports into
// m_states, plus a TouchUpInside action that logs into m_buttonEvents, so the two can be compared
// side by side.
class tst_LongPressGestureRecognizer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void heldPressBeginsThenEnds();
    void shortPressFailsSilently();
    void movementBeforeRecognitionFails();
    void cancelledAfterBeganReportsCancelled();
    void keyboardTouchIsRecognised();
    void actionByName();

private:
    QPoint centre() const { return zktest::centreInWindow(m_button); }
    std::unique_ptr<QWidget> m_window;
    Button *m_button = nullptr;
    LongPressGestureRecognizer *m_rec = nullptr;
    QList<int> m_states;
    QStringList m_buttonEvents;
};

void tst_LongPressGestureRecognizer::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_button = new Button;
    m_button->setFixedSize(120, 120);
    layout->addWidget(m_button);
    m_states.clear();
    m_buttonEvents.clear();
    // The action receives the recogniser itself, so m_states holds the state it reports at each
    // call.
    m_rec = new LongPressGestureRecognizer(
        this, [this](LongPressGestureRecognizer *r) { m_states << int(r->state()); });
    QCOMPARE(m_rec->minimumPressDuration(), 0.5);
    m_button->addGestureRecognizer(m_rec);
    QCOMPARE(m_rec->parent(), m_button); // the view owns its recognisers
    QCOMPARE(m_button->gestureRecognizers(), QList<LongPressGestureRecognizer *>{m_rec});
    m_button->addAction(
        this, [this](Button *) { m_buttonEvents << "upInside"; }, Button::TouchUpInside);
    QVERIFY(zktest::showActive(m_window.get()));
}

void tst_LongPressGestureRecognizer::cleanup()
{
    m_window.reset();
}

void tst_LongPressGestureRecognizer::heldPressBeginsThenEnds()
{
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, centre());
    // 350 ms is short of the 0.5 s duration, so nothing is reported yet. The next wait allows up
    // to 400 ms more, ending at 750 ms.
    QTest::qWait(350);
    QVERIFY(m_states.isEmpty());
    QCOMPARE(m_rec->state(), LongPressGestureRecognizer::Possible);
    QTRY_COMPARE_WITH_TIMEOUT(m_states, QList<int>{1}, 400); // state 1 = began
    QCOMPARE(m_rec->state(), LongPressGestureRecognizer::Began);
    QTest::qWait(200);
    QCOMPARE(m_states, QList<int>{1}); // once only while held
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, centre());
    QCOMPARE(m_states,
             (QList<int>{LongPressGestureRecognizer::Began, LongPressGestureRecognizer::Ended}));
    QCOMPARE(m_buttonEvents, QStringList{"upInside"}); // the button's release is not cancelled
    // After Ended the recogniser goes back to Possible, ready for the next press.
    QCOMPARE(m_rec->state(), LongPressGestureRecognizer::Possible);
}

void tst_LongPressGestureRecognizer::shortPressFailsSilently()
{
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, centre());
    // 200 ms held plus a 500 ms wait is 700 ms in all. The press ended before 0.5 s, so no report
    // may come afterwards.
    QTest::qWait(200);
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, centre());
    QTest::qWait(500);
    QVERIFY(m_states.isEmpty());
    QCOMPARE(m_buttonEvents, QStringList{"upInside"});
}

void tst_LongPressGestureRecognizer::movementBeforeRecognitionFails()
{
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, centre());
    QTest::mouseMove(m_window->windowHandle(), centre() + QPoint(4, 4)); // within 10 px
    // (20, 20) is past that allowance. Even 650 ms later nothing is reported, not even a failed
    // state.
    QTest::mouseMove(m_window->windowHandle(), centre() + QPoint(20, 20));
    QTest::qWait(650);
    QVERIFY(m_states.isEmpty());
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, centre() + QPoint(20, 20));
    QVERIFY(m_states.isEmpty());
}

void tst_LongPressGestureRecognizer::cancelledAfterBeganReportsCancelled()
{
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, centre());
    QTRY_COMPARE_WITH_TIMEOUT(m_states, QList<int>{1}, 1000);
    // Disabling the button cancels its touch, and the recogniser then reports Cancelled after
    // Began. No upInside follows.
    m_button->setEnabled(false);
    QCOMPARE(m_states, (QList<int>{LongPressGestureRecognizer::Began,
                                   LongPressGestureRecognizer::Cancelled}));
    QVERIFY(m_buttonEvents.isEmpty());
}

void tst_LongPressGestureRecognizer::keyboardTouchIsRecognised()
{
    // A keyboard touch has no pointer position, yet it is timed the same way.
    m_button->beginTouch();
    QTRY_COMPARE_WITH_TIMEOUT(m_states, QList<int>{1}, 1000);
    m_button->endTouch(true);
    QCOMPARE(m_states, (QList<int>{1, 3}));
    QCOMPARE(m_buttonEvents, QStringList{"upInside"});
}

// Target for the name-based form. The slot takes the sender, which is the recogniser here, to read
// its state.
class Chooser : public QObject
{
    Q_OBJECT
public:
    QList<int> states;
public Q_SLOTS:
    void choose(QObject *sender)
    {
        states << int(qobject_cast<LongPressGestureRecognizer *>(sender)->state());
    }
};

void tst_LongPressGestureRecognizer::actionByName()
{
    Chooser chooser;
    // A second recogniser on the same button, given a target and an action name instead of a
    // callable. chooser.states records only this one.
    auto *rec = new LongPressGestureRecognizer(&chooser, "choose:");
    // 0.2 s instead of the 0.5 s default, leaving plenty of room inside the 1000 ms wait.
    rec->setMinimumPressDuration(0.2);
    m_button->addGestureRecognizer(rec);
    m_button->beginTouch();
    QTRY_COMPARE_WITH_TIMEOUT(chooser.states, QList<int>{1}, 1000);
    m_button->endTouch(true);
    QCOMPARE(chooser.states, (QList<int>{1, 3}));
}

QTEST_MAIN(tst_LongPressGestureRecognizer)
#include "tst_LongPressGestureRecognizer.moc"
