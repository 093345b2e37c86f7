// The remote screen as a user drives it: the real layout and application machinery, pointer and
// key events through the window, commands checked on real development servers on loopback.
//
// Timing: the repeat is real time by nature (0.1 s on the main loop, synchronous sends), so the
// held-arrow counts allow the tolerance the behaviour itself promises ("about eleven") rather than
// pinning exact numbers on a shared machine.

#include "support/DevServerProcess.h"
#include "support/Devices.h"
#include "support/EventLoop.h"
#include "support/RemoteScreen.h"
#include "support/ScriptedDnsSd.h"
#include "support/WindowInput.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/shell/Window.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "remote/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QTouchEvent>

#include <sys/stat.h>

using platform::Button;
using zktest::device;
using zktest::DevServerProcess;
using zktest::press;
using zktest::release;
using zktest::runEventLoop;
using zktest::tap;

// Each test gets a freshly opened remote screen from init() whose stored host is m_server.
// m_second is a second server, so a test can tell which server a command reached. Both servers run
// for the whole suite and have their recorded requests emptied in init().
class tst_ViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Preferences are moved to a temporary directory before anything reads them. If the first
    // server fails to start, the failure message names the binary that was run.
    void initTestCase();
    void init();
    void cleanup();

    void tapSendsItsCommandOnce_data();
    void tapSendsItsCommandOnce();
    void heldArrowRepeatsUntilRelease();
    void slowServerLowersTheRate();
    void secondArrowTakesOver();
    void longPressSendsSelecthAndSwallowsOneSelect();
    void twoLongPressesSwallowOnlyOne();
    void keysPressTheirButtons_data();
    void keysPressTheirButtons();
    void heldKeysAndAutoRepeat();
    void returnHeldIsALongPress();
    void textEntry_data();
    void textEntry();
    void textDialogHasNoOtherWayOut();
    void addressDialogRefuses_data();
    void addressDialogRefuses();
    void addressDialogConnects();
    void addressDialogCancels();
    void deliveriesSelectTheFirstServer();
    void unchangedChoiceIsNotWrittenAgain();
    void badIndexAndEmptyDeliveryKeepTheSelection();
    void missingKeysAndHtmlShowLiterally();
    void heldArrowStopsWhenTheTouchIsCancelled_data();
    void heldArrowStopsWhenTheTouchIsCancelled();
    void discoveryDeliversToTheScreen();
    void versionLabel();
    void outletsReadEmptyOnceTheirControlIsGone();

private:
    // These shortcuts reach into the open RemoteScreen, so they hold only between init() and
    // cleanup().
    Button *button(const char *name) const { return m_screen.button(name); }
    platform::Window *window() const { return m_screen.window(); }
    ViewController *vc() const { return m_screen.controller(); }
    // Waits until count requests have arrived or timeoutMs has passed, then returns every path
    // recorded. The result of the wait is ignored, so a failing comparison shows what did arrive.
    static QStringList waitForPaths(DevServerProcess &server, int count, int timeoutMs = 3000);
    // Types text into the window as keys (the dialog's field has the keyboard).
    void type(const QString &text) const;
    // Reads back the key that init() and the other tests write.
    std::optional<QString> storedHost() const
    {
        return platform::UserDefaults::standardUserDefaults().stringForKey("appleTVHost");
    }

    QTemporaryDir m_prefs;
    DevServerProcess m_server;
    DevServerProcess m_second;
    // Discovery on a scripted browser: these tests never browse the machine's own network.
    zktest::RemoteScreen m_screen;
};

void tst_ViewController::initTestCase()
{
    QVERIFY(m_prefs.isValid());
    platform::UserDefaults::setStorageDirectory(m_prefs.path());
    QVERIFY2(m_server.start(), qPrintable(zktest::devServerPath()));
    QVERIFY(m_second.start());
}

void tst_ViewController::init()
{
    // The host is stored before the screen opens, so the new screen starts with m_server chosen.
    platform::UserDefaults::standardUserDefaults().setObject(m_server.hostAndPort(),
                                                             QStringLiteral("appleTVHost"));
    QVERIFY(m_screen.open());
    // The servers are emptied after open(), so requests made while opening are not counted against
    // a test.
    m_server.clear();
    m_second.clear();
}

void tst_ViewController::cleanup()
{
    // After close, a short wait lets queued events run before the next test opens a new screen.
    m_screen.close();
    QTest::qWait(20);
}

QStringList tst_ViewController::waitForPaths(DevServerProcess &server, int count, int timeoutMs)
{
    server.waitForRequests(count, timeoutMs);
    return server.paths();
}

void tst_ViewController::tapSendsItsCommandOnce_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("command");
    QTest::newRow("up") << QByteArray("upButton") << "remoteCommand=up";
    QTest::newRow("down") << QByteArray("downButton") << "remoteCommand=down";
    QTest::newRow("left") << QByteArray("leftButton") << "remoteCommand=left";
    QTest::newRow("right") << QByteArray("rightButton") << "remoteCommand=right";
    QTest::newRow("select") << QByteArray("selectButton") << "remoteCommand=select";
    QTest::newRow("menu") << QByteArray("menuButton") << "remoteCommand=menu";
    QTest::newRow("play") << QByteArray("playButton") << "remoteCommand=play";
}

void tst_ViewController::tapSendsItsCommandOnce()
{
    QFETCH(QByteArray, control);
    QFETCH(QString, command);
    tap(button(control.constData()));
    // Each control sends exactly one command to the stored server.
    QCOMPARE(waitForPaths(m_server, 1), QStringList{command});
    // A tap shorter than the repeat interval sends once: the release comes before the timer.
    runEventLoop(350);
    QCOMPARE(m_server.paths(), QStringList{command});
    QVERIFY(m_second.paths().isEmpty());
}

// The count is taken at the release, before the 400 ms wait, so any request after the release
// makes the two sizes differ. One send at the press and one per 0.1 s give 1 + 10 = 11 for a
// one-second hold; 10 to 12 allows for timer jitter.
void tst_ViewController::heldArrowRepeatsUntilRelease()
{
    Button *up = button("upButton");
    press(up);
    QTest::qWait(1000);
    release(up);
    const int atRelease = int(m_server.requests().size());
    runEventLoop(400);
    const QStringList paths = m_server.paths();
    QCOMPARE(paths.size(), atRelease); // nothing after the release
    // once at the press, then every 0.1 s: about eleven in one second
    QVERIFY2(paths.size() >= 10 && paths.size() <= 12, qPrintable(QString::number(paths.size())));
    QCOMPARE(paths.count(QStringLiteral("remoteCommand=up")), paths.size());
}

void tst_ViewController::slowServerLowersTheRate()
{
    // Every request takes 300 ms on this server. It is stored as the host for this test only; the
    // next init() stores m_server again.
    DevServerProcess slow({QStringLiteral("--delay-ms"), QStringLiteral("300")});
    QVERIFY(slow.start());
    platform::UserDefaults::standardUserDefaults().setObject(slow.hostAndPort(),
                                                             QStringLiteral("appleTVHost"));
    Button *down = button("downButton");
    press(down);
    QTest::qWait(1000);
    release(down);
    // The 900 ms is long enough for an exchange still in flight at the release to finish. The
    // second wait then proves that nothing more is sent.
    runEventLoop(900);
    const int total = int(slow.requests().size());
    // each repeat waits 0.1 s after the previous exchange (0.3 s): about three in a second,
    // and no backlog drains after the release
    QVERIFY2(total >= 2 && total <= 5, qPrintable(QString::number(total)));
    runEventLoop(700);
    QCOMPARE(int(slow.requests().size()), total);
}

// Up is held alone for 250 ms, then Right joins it. Only sends made 600 ms after the first press
// are looked at, so all of Right's repeats fall in that window and none of Up's.
void tst_ViewController::secondArrowTakesOver()
{
    // Keyboard lets two arrows be held at once.
    QTest::keyPress(window()->windowHandle(), Qt::Key_Up);
    QTest::qWait(250);
    QTest::keyPress(window()->windowHandle(), Qt::Key_Right);
    QTest::qWait(350);
    // Clearing here drops Up's early sends and Right's first one, so the next 300 ms hold only
    // repeats.
    m_server.clear();
    QTest::qWait(300);
    // only the newer arrow repeats: the displaced timer was stopped
    const QStringList during = m_server.paths();
    QVERIFY(!during.isEmpty());
    QCOMPARE(during.count(QStringLiteral("remoteCommand=right")), during.size());
    // releasing the first key stops the repeat that is held then
    QTest::keyRelease(window()->windowHandle(), Qt::Key_Up);
    // Releasing Up, although Right is still down, ends the repeat. The later release of Right
    // sends nothing either.
    runEventLoop(50);
    m_server.clear();
    runEventLoop(400);
    QVERIFY(m_server.paths().isEmpty());
    QTest::keyRelease(window()->windowHandle(), Qt::Key_Right);
    runEventLoop(200);
    QVERIFY(m_server.paths().isEmpty());
}

// The select long press is recognised between 350 and 700 ms after the press. selecth is sent when
// it is recognised, not at the release. Exactly one later select is swallowed: that of its own
// release. The two taps that follow both send.
void tst_ViewController::longPressSendsSelecthAndSwallowsOneSelect()
{
    Button *select = button("selectButton");
    press(select);
    QTest::qWait(350);
    QVERIFY(m_server.paths().isEmpty()); // not yet recognised
    QTest::qWait(350);
    QCOMPARE(m_server.paths(), QStringList{"remoteCommand=selecth"});
    release(select); // this release's selectAction is swallowed
    runEventLoop(200);
    QCOMPARE(m_server.paths(), QStringList{"remoteCommand=selecth"});
    tap(select); // the user's next tap sends
    QCOMPARE(waitForPaths(m_server, 2),
             (QStringList{"remoteCommand=selecth", "remoteCommand=select"}));
    tap(select);
    QCOMPARE(
        waitForPaths(m_server, 3),
        (QStringList{"remoteCommand=selecth", "remoteCommand=select", "remoteCommand=select"}));
}

// The first long press ends outside the button, so no selectAction is made for it. Its swallow
// must not carry over. If it did, the second press would use it up and the final tap would be
// swallowed, leaving only two paths.
void tst_ViewController::twoLongPressesSwallowOnlyOne()
{
    Button *select = button("selectButton");
    // First long press, released outside the button: no selectAction for it.
    press(select);
    QTest::qWait(650);
    // This point is 10 pixels right of and above the window's bottom-left corner: inside the
    // window, but meant to lie off the select button.
    const QPoint outside = window()->rect().bottomLeft() + QPoint(10, -10);
    QTest::mouseMove(window()->windowHandle(), outside);
    QTest::mouseRelease(window()->windowHandle(), Qt::LeftButton, {}, outside);
    // Second long press, released inside: swallowed.
    press(select);
    QTest::qWait(650);
    release(select);
    runEventLoop(100);
    QCOMPARE(m_server.paths(), (QStringList{"remoteCommand=selecth", "remoteCommand=selecth"}));
    tap(select);
    QCOMPARE(
        waitForPaths(m_server, 3),
        (QStringList{"remoteCommand=selecth", "remoteCommand=selecth", "remoteCommand=select"}));
}

void tst_ViewController::keysPressTheirButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("command");
    QTest::newRow("Up") << int(Qt::Key_Up) << "remoteCommand=up";
    QTest::newRow("Down") << int(Qt::Key_Down) << "remoteCommand=down";
    QTest::newRow("Left") << int(Qt::Key_Left) << "remoteCommand=left";
    QTest::newRow("Right") << int(Qt::Key_Right) << "remoteCommand=right";
    // Return acts as select, Escape and Backspace both act as menu, and Space acts as play.
    QTest::newRow("Return") << int(Qt::Key_Return) << "remoteCommand=select";
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "remoteCommand=menu";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "remoteCommand=menu";
    QTest::newRow("Space") << int(Qt::Key_Space) << "remoteCommand=play";
}

void tst_ViewController::keysPressTheirButtons()
{
    QFETCH(int, key);
    QFETCH(QString, command);
    // The release follows at once, so a key sends exactly once. The 300 ms that follow check that
    // no repeat started.
    QTest::keyPress(window()->windowHandle(), Qt::Key(key));
    QTest::keyRelease(window()->windowHandle(), Qt::Key(key));
    QCOMPARE(waitForPaths(m_server, 1), QStringList{command});
    runEventLoop(300);
    QCOMPARE(m_server.paths(), QStringList{command});
}

void tst_ViewController::heldKeysAndAutoRepeat()
{
    // The X server repeats a held key as press/release pairs marked auto-repeat: they must
    // neither restart nor stop the hold.
    QTest::keyPress(window()->windowHandle(), Qt::Key_Left);
    // Five auto-repeat release and press pairs 100 ms apart, then a final 100 ms: about 0.6 s
    // held. The repeat gives one send at the press plus about six, so the 5 to 8 bound fails if
    // the auto-repeat events restart or end the hold.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        // These events are built by hand so they carry the auto-repeat flag, and are sent straight
        // to the widget window.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window(), &up);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window(), &down);
    }
    QTest::qWait(100);
    QTest::keyRelease(window()->windowHandle(), Qt::Key_Left);
    runEventLoop(300);
    const QStringList paths = m_server.paths();
    QVERIFY2(paths.size() >= 5 && paths.size() <= 8, qPrintable(paths.join(',')));
    QCOMPARE(paths.count(QStringLiteral("remoteCommand=left")), paths.size());
    // A key with Ctrl is not a remote key.
    m_server.clear();
    // A Ctrl-modified Space sends nothing, although Space alone is play.
    QTest::keyClick(window()->windowHandle(), Qt::Key_Space, Qt::ControlModifier);
    runEventLoop(200);
    QVERIFY(m_server.paths().isEmpty());
}

void tst_ViewController::returnHeldIsALongPress()
{
    // Return held for 700 ms is a long press, as with the select button. Its release is swallowed,
    // so the click that follows is the only select sent.
    QTest::keyPress(window()->windowHandle(), Qt::Key_Return);
    QTest::qWait(700);
    QTest::keyRelease(window()->windowHandle(), Qt::Key_Return);
    QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
    QCOMPARE(waitForPaths(m_server, 2),
             (QStringList{"remoteCommand=selecth", "remoteCommand=select"}));
}

void tst_ViewController::textEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");
    // The command percent-encodes UTF-8: "é" gives %C3%A9 and "日" gives %E6%97%A5. "&" and "="
    // stay as typed, and the "query" row pins that. An empty field still sends "enterText=".
    QTest::newRow("space") << "a b"
                           << "enterText=a%20b";
    QTest::newRow("empty") << ""
                           << "enterText=";
    QTest::newRow("non-ASCII") << QString::fromUtf8("é日") << "enterText=%C3%A9%E6%97%A5";
    QTest::newRow("query") << "a&b=c"
                           << "enterText=a&b=c";
}

void tst_ViewController::textEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, command);
    tap(button("textButton"));
    platform::AlertController *alert = vc()->presentedViewController();
    QVERIFY(alert);
    QCOMPARE(alert->title(), QStringLiteral("Enter text"));
    QCOMPARE(alert->actionTitles(), QStringList{"Done"});
    QCOMPARE(alert->textFields().size(), 1);
    QCOMPARE(alert->textFields().first()->returnKeyType(), Qt::EnterKeyDone);
    QVERIFY(alert->textFields().first()->text().isEmpty());
    // Focus reaches the field through the event loop, so this check retries until it arrives.
    QTRY_VERIFY(alert->textFields().first()->hasFocus());
    // typing into the field does not press the remote's keys (Space is play, T is text)
    for (const QChar c : typed) {
        // For ASCII, the upper-case code point is used as the Qt::Key, since Qt key codes for
        // letters, digits and space equal those code points: "a" sends Qt::Key_A with text "a".
        // Any other character is sent as Key_unknown, and the character travels in the text.
        const Qt::Key code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window()->windowHandle(), code, QString(c),
                            Qt::NoModifier);
    }
    QCOMPARE(alert->textFields().first()->text(), typed);
    QVERIFY(m_server.paths().isEmpty());
    // The dialog is dismissed and the command sent within this key event; the wait below only
    // gives the server time to record the request.
    QTest::keyClick(window()->windowHandle(), Qt::Key_Return); // Return chooses "Done"
    QCOMPARE(waitForPaths(m_server, 1), QStringList{command});
    QVERIFY(!vc()->presentedViewController());
    runEventLoop(200);
    QCOMPARE(m_server.paths(), QStringList{command});
}

void tst_ViewController::textDialogHasNoOtherWayOut()
{
    // QPointer turns null once the dialog is deleted, which the last line of this test waits for.
    QTest::keyClick(window()->windowHandle(), Qt::Key_T); // T opens the dialog too
    QPointer<platform::AlertController> alert = vc()->presentedViewController();
    QVERIFY(alert);
    QTest::keyClick(window()->windowHandle(), Qt::Key_Escape);
    // close() returns false: the dialog refuses to be closed this way.
    QVERIFY(!alert->close());
    // Neither a click beside the dialog nor a tap on a button it covers dismisses it or sends a
    // command.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5)); // beside it
    tap(button("menuButton")); // covered by the dialog
    QTest::qWait(100);
    QVERIFY(alert && alert->isVisible() && vc()->presentedViewController() == alert);
    QVERIFY(m_server.paths().isEmpty());
    // "Done" is the way out, and it always sends
    auto *done = alert->findChild<QPushButton *>(QStringLiteral("alertAction0"));
    QVERIFY(done);
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                      done->mapTo(window(), done->rect().center()));
    // Leaving through "Done" sends even though nothing was typed.
    QCOMPARE(waitForPaths(m_server, 1), QStringList{"enterText="});
    QTRY_VERIFY(!alert);
}

// Uses the same key mapping as textEntry(), so Space, A and Return reach the field as characters.
void tst_ViewController::type(const QString &text) const
{
    for (const QChar c : text) {
        const Qt::Key code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window()->windowHandle(), code, QString(c),
                            Qt::NoModifier);
    }
}

// Text that is no address keeps the dialog open and says what is wrong under the field; nothing
// is stored or sent, and the screen still shows the server chosen before.
void tst_ViewController::addressDialogRefuses_data()
{
    // The dialog shows the parse messages as sentences, with a capital first letter and a full
    // stop: "bad port "99999"…" becomes "Bad port "99999"…".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << ""
                             << "The address is empty.";
    QTest::newRow("bad port") << "10.0.0.5:99999"
                              << "Bad port \"99999\": give a number from 1 to 65535.";
    QTest::newRow("spaces") << "Living Room"
                            << "An address has no spaces.";
    QTest::newRow("bare IPv6") << "fd77::5"
                               << "in brackets";
    QTest::newRow("link-local without zone") << "[fe80::1]"
                                             << "needs its interface";
    QTest::newRow("URL") << "http://tv.local/"
                         << "without \"http://\"";
    QTest::newRow("long label") << QString(64, u'x') + ".local"
                                << "too long";
}

void tst_ViewController::addressDialogRefuses()
{
    QFETCH(QString, typed);
    QFETCH(QString, says);
    QTest::keyClick(window()->windowHandle(), Qt::Key_A); // A opens the dialog
    QPointer<platform::AlertController> alert = vc()->presentedViewController();
    QVERIFY(alert);
    QCOMPARE(alert->title(), QStringLiteral("Connect by address"));
    QCOMPARE(alert->actionTitles(), (QStringList{"Connect", "Cancel"}));
    QCOMPARE(alert->textFields().size(), 1);
    platform::TextField *field = alert->textFields().first();
    QTRY_VERIFY(field->hasFocus());
    type(typed); // A, Space, Return... are text here, not the remote's keys
    QCOMPARE(field->text(), typed);
    // The label is read before Connect is chosen, to show that a refused address leaves the shown
    // server unchanged.
    const QString before = vc()->ipAddressLabel()->text();

    QTest::keyClick(window()->windowHandle(), Qt::Key_Return); // Return chooses "Connect"
    QVERIFY(alert && alert->isVisible());
    QCOMPARE(vc()->presentedViewController(), alert.data());
    QVERIFY2(alert->messageForTextField(0).contains(says),
             qPrintable(alert->messageForTextField(0)));
    // The message is also set as the field's accessible description, so a screen reader hears the
    // same words.
    QCOMPARE(field->accessibleDescription(), alert->messageForTextField(0));
    QCOMPARE(storedHost(), std::optional<QString>(m_server.hostAndPort()));
    QCOMPARE(vc()->ipAddressLabel()->text(), before);
    runEventLoop(100);
    QVERIFY(m_server.paths().isEmpty());
    QVERIFY(m_second.paths().isEmpty());

    // Still the way out: a second try with an address.
    field->clear();
    type(m_second.hostAndPort());
    // Any edit clears the message, so a stale refusal never stays under a changed address.
    QVERIFY(alert->messageForTextField(0).isEmpty()); // editing took the message away
    QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
    QVERIFY(!vc()->presentedViewController());
    QCOMPARE(storedHost(), std::optional<QString>(m_second.hostAndPort()));
}

// An address is stored, shown, and receives the very next press; a later discovery delivery
// chooses the first server found, as always.
void tst_ViewController::addressDialogConnects()
{
    tap(button("addressButton"));
    QPointer<platform::AlertController> alert = vc()->presentedViewController();
    QVERIFY(alert);
    QTRY_VERIFY(alert->textFields().first()->hasFocus());
    // The address field's Return key is "Go", while the text dialog's is "Done".
    QCOMPARE(alert->textFields().first()->returnKeyType(), Qt::EnterKeyGo);
    // The spaces around the address are trimmed, as in the "white space around" row of
    // tst_ServerAddress, so the stored text has none.
    type(QStringLiteral(" localhost:%1 ").arg(m_second.port()));
    auto *connect = alert->findChild<QPushButton *>(QStringLiteral("alertAction0"));
    QVERIFY(connect);
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                      connect->mapTo(window(), connect->rect().center()));
    QVERIFY(!vc()->presentedViewController());
    QTRY_VERIFY(!alert);

    const QString stored = QStringLiteral("localhost:%1").arg(m_second.port());
    QCOMPARE(storedHost(), std::optional<QString>(stored));
    QCOMPARE(vc()->selectedATV()->title(), stored);
    QCOMPARE(vc()->ipAddressLabel()->text(), stored);
    // A typed address carries no API or OS version, so both labels read "unknown".
    QCOMPARE(vc()->apiVLabel()->text(), QStringLiteral("unknown"));
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("unknown"));
    // What a screen reader hears of them.
    QCOMPARE(vc()->selectedATV()->accessibleName(), QStringLiteral("Server: ") + stored);
    QCOMPARE(vc()->ipAddressLabel()->accessibleName(), QStringLiteral("Server address: ") + stored);
    QCOMPARE(vc()->apiVLabel()->accessibleName(), QStringLiteral("API version: unknown"));
    QVERIFY(m_second.paths().isEmpty()); // connecting sends nothing by itself
    tap(button("upButton"));
    QCOMPARE(waitForPaths(m_second, 1), QStringList{"remoteCommand=up"});
    QVERIFY(m_server.paths().isEmpty());

    // A discovery delivery replaces the typed choice: the first device found becomes the stored
    // host and the shown server again.
    vc()->servicesFound({device("tv.local.", m_server.hostAndPort(), "2", "17.1", "21K69")});
    QCOMPARE(storedHost(), std::optional<QString>(m_server.hostAndPort()));
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("tv.local."));
    QCOMPARE(vc()->apiVLabel()->text(), QStringLiteral("2"));
}

void tst_ViewController::addressDialogCancels()
{
    QTest::keyClick(window()->windowHandle(), Qt::Key_A);
    QPointer<platform::AlertController> alert = vc()->presentedViewController();
    QVERIFY(alert);
    QTRY_VERIFY(alert->textFields().first()->hasFocus());
    type(m_second.hostAndPort());
    // Escape here goes to the dialog, so the remote's MENU command is not sent.
    QTest::keyClick(window()->windowHandle(), Qt::Key_Escape); // Escape chooses "Cancel"
    QVERIFY(!vc()->presentedViewController());
    QTRY_VERIFY(!alert);
    QCOMPARE(storedHost(), std::optional<QString>(m_server.hostAndPort()));
    // The title is the one the screen opened with, since Cancel leaves the shown server unchanged.
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("Searching for TVs…"));
    runEventLoop(100);
    QVERIFY(m_server.paths().isEmpty()); // Escape went to the dialog, not to MENU
}

void tst_ViewController::deliveriesSelectTheFirstServer()
{
    const DeviceList list{
        device("Living-Room.local.", m_server.hostAndPort(), "2", "17.1", "21K69"),
        device("Bedroom.local.", m_second.hostAndPort(), "3", "16.4", "20M73")};
    vc()->servicesFound(list);
    // The delivered list is kept as it came, and its first entry is both stored and shown.
    QCOMPARE(vc()->services(), list);
    QCOMPARE(platform::UserDefaults::standardUserDefaults().stringForKey("appleTVHost"),
             std::optional<QString>(m_server.hostAndPort()));
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("Living-Room.local."));
    QCOMPARE(vc()->ipAddressLabel()->text(), m_server.hostAndPort());
    QCOMPARE(vc()->apiVLabel()->text(), QStringLiteral("2"));
    // The OS label joins the version and the build as "version (build)".
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("17.1 (21K69)"));

    // the user picks the second server: the very next press goes there
    vc()->selectDeviceAtIndex(1);
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("Bedroom.local."));
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("16.4 (20M73)"));
    tap(button("playButton"));
    QCOMPARE(waitForPaths(m_second, 1), QStringList{"remoteCommand=play"});
    QVERIFY(m_server.paths().isEmpty());

    // a later delivery makes the first server the chosen one again
    vc()->servicesFound(list);
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("Living-Room.local."));
    QCOMPARE(vc()->ipAddressLabel()->text(), m_server.hostAndPort());
    tap(button("menuButton"));
    QCOMPARE(waitForPaths(m_server, 1), QStringList{"remoteCommand=menu"});
}

// Every delivery selects the first server again. The preferences file is written (an atomic
// replacement: a new inode) only when the stored host changes; the labels follow every selection.
void tst_ViewController::unchangedChoiceIsNotWrittenAgain()
{
    const QString file = platform::UserDefaults::standardUserDefaults().fileName();
    // Builds the file's inode and modification time to the nanosecond into one string. A write
    // that replaces the file changes the inode, and any write changes the time. An empty string
    // means stat failed, which the test rules out after the first delivery.
    auto identity = [&file] {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            return QString();
        return QStringLiteral("%1/%2.%3")
            .arg(st.st_ino)
            .arg(st.st_mtim.tv_sec)
            .arg(st.st_mtim.tv_nsec);
    };
    const DeviceList list{device("One", "10.0.0.1:80", "1", "1", "a"),
                          device("Two", "10.0.0.2:80", "2", "2", "b")};
    vc()->servicesFound(list);
    const QString written = identity();
    QVERIFY(!written.isEmpty());
    QCOMPARE(platform::UserDefaults::standardUserDefaults().stringForKey("appleTVHost"),
             std::optional<QString>(QStringLiteral("10.0.0.1:80")));

    for (int i = 0; i < 5; ++i) {
        // The labels are spoiled by hand before each delivery, to prove that every delivery
        // rewrites them even when the stored host stays the same.
        vc()->apiVLabel()->setText(QStringLiteral("stale"));
        vc()->selectedATV()->setTitle(QStringLiteral("stale"), Button::Normal);
        vc()->servicesFound(list);
        QCOMPARE(vc()->apiVLabel()->text(), QStringLiteral("1"));
        QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("One"));
        QCOMPARE(identity(), written);
    }
    // Picking the server that is stored already writes nothing either.
    vc()->selectDeviceAtIndex(0);
    QCOMPARE(identity(), written);

    // A real change is written at once.
    vc()->selectDeviceAtIndex(1);
    QVERIFY(identity() != written);
    platform::UserDefaults::setStorageDirectory(m_prefs.path()); // read back from the disk
    QCOMPARE(platform::UserDefaults::standardUserDefaults().stringForKey("appleTVHost"),
             std::optional<QString>(QStringLiteral("10.0.0.2:80")));
}

void tst_ViewController::badIndexAndEmptyDeliveryKeepTheSelection()
{
    const DeviceList list{device("One", "10.0.0.1:80", "1", "1", "a"),
                          device("Two", "10.0.0.2:80", "2", "2", "b")};
    vc()->servicesFound(list);
    auto snapshot = [this] {
        return QStringList{vc()->selectedATV()->title(), vc()->ipAddressLabel()->text(),
                           vc()->apiVLabel()->text(), vc()->iosVLabel()->text(),
                           platform::UserDefaults::standardUserDefaults()
                               .stringForKey("appleTVHost")
                               .value_or(QString())};
    };
    const QStringList before = snapshot();
    QCOMPARE(before, (QStringList{"One", "10.0.0.1:80", "1", "1 (a)", "10.0.0.1:80"}));
    // The indices below zero, one past the end, far past the end and beyond 32 bits are each
    // ignored, leaving labels and stored host as they were.
    for (qint64 index : {qint64(-1), qint64(2), qint64(99), qint64(1) << 40}) {
        vc()->selectDeviceAtIndex(index);
        QCOMPARE(snapshot(), before);
    }
    // An empty delivery empties the service list but keeps the current selection and stored host.
    vc()->servicesFound({});
    QVERIFY(vc()->services().isEmpty());
    QCOMPARE(snapshot(), before);
}

void tst_ViewController::missingKeysAndHtmlShowLiterally()
{
    // A TXT record may carry anything; it is shown as typed, never interpreted.
    const QString html = QStringLiteral("<b>Bold</b> & <a href='x'>link</a>");
    // Each value of a DeviceDictionary here is shown as plain text, with no markup interpreted.
    DeviceDictionary d{{"hostname", QStringLiteral("Tom & Jerry <i>TV</i>")},
                       {"fullIP", QStringLiteral("10.1.2.3:8080")},
                       {"apiversion", html},
                       {"osversion", QStringLiteral("<h1>17</h1>")}};
    vc()->servicesFound({d});
    QCOMPARE(vc()->selectedATV()->title(), QStringLiteral("Tom & Jerry <i>TV</i>"));
    // title() keeps the name as given, while the button text doubles "&" so it is not read as a
    // keyboard mnemonic.
    QCOMPARE(vc()->selectedATV()->text(), QStringLiteral("Tom && Jerry <i>TV</i>")); // no mnemonic
    for (QLabel *label : {vc()->ipAddressLabel(), vc()->apiVLabel(), vc()->iosVLabel()})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(vc()->apiVLabel()->text(), html);
    // osbuild is missing, so its place in the parentheses reads "(null)".
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("<h1>17</h1> ((null))"));

    // keys left out: empty texts, and "(null)" for each missing value in the OS label
    vc()->servicesFound({DeviceDictionary{{"fullIP", QStringLiteral("10.9.9.9:1")}}});
    QCOMPARE(vc()->selectedATV()->title(), QString());
    QCOMPARE(vc()->apiVLabel()->text(), QString());
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("(null) ((null))"));
    // A device without an address is ignored entirely, like an index outside the list: the
    // screen never shows a server other than the one commands go to.
    vc()->servicesFound({DeviceDictionary{{"hostname", QStringLiteral("NoAddress")},
                                          {"apiversion", QStringLiteral("9")}}});
    // The stored host and the labels are the ones from the earlier delivery, so the shown server
    // and the one commands go to stay the same.
    QCOMPARE(platform::UserDefaults::standardUserDefaults().stringForKey("appleTVHost"),
             std::optional<QString>(QStringLiteral("10.9.9.9:1")));
    QCOMPARE(vc()->selectedATV()->title(), QString());
    QCOMPARE(vc()->ipAddressLabel()->text(), QStringLiteral("10.9.9.9:1"));
    QCOMPARE(vc()->apiVLabel()->text(), QString());
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("(null) ((null))"));
}

void tst_ViewController::heldArrowStopsWhenTheTouchIsCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("hidden") << "hide";
    QTest::newRow("disabled") << "disable";
    QTest::newRow("window deactivated") << "deactivate";
    QTest::newRow("touch cancelled") << "cancel";
}

// Each row ends a held Up in a different way and checks that the repeat stops and that a late
// release sends nothing.
void tst_ViewController::heldArrowStopsWhenTheTouchIsCancelled()
{
    QFETCH(QString, how);
    Button *up = button("upButton");
    // Ours to delete (LeakSanitizer reported one device per call).
    const std::unique_ptr<QPointingDevice> touchscreen(QTest::createTouchDevice());
    QPointingDevice *const device = touchscreen.get();
    const QPoint at = zktest::centreInWindow(up);
    // The "cancel" row holds the button with a real touch, since only a touch can be cancelled.
    // The other rows use a pointer press.
    if (how == QLatin1String("cancel"))
        QTest::touchEvent(window(), device).press(0, at);
    else
        press(up);
    QTest::qWait(300);
    // Two requests, the press and at least one repeat, show that the repeat is running before it
    // is cut off.
    QVERIFY(m_server.waitForRequests(2));

    // For the "deactivate" row this widget takes the active window from the remote's window.
    QWidget other;
    if (how == QLatin1String("hide")) {
        up->hide();
    } else if (how == QLatin1String("disable")) {
        up->setEnabled(false);
    } else if (how == QLatin1String("deactivate")) {
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!window()->isActiveWindow());
    } else {
        QTouchEvent cancel(QEvent::TouchCancel, device);
        QApplication::sendEvent(window()->windowHandle(), &cancel);
    }
    // The count is taken after 50 ms, so a send already in flight is counted before the stop is
    // checked.
    runEventLoop(50);
    const int afterCancel = int(m_server.requests().size());
    runEventLoop(400);
    QCOMPARE(int(m_server.requests().size()), afterCancel); // the repeat stopped
    // The button no longer shows as pressed, so no stale pressed state stays on screen.
    QVERIFY(!up->isDown());

    // the release that may still come is ignored
    if (how == QLatin1String("cancel"))
        QTest::touchEvent(window(), device).release(0, at);
    else
        QTest::mouseRelease(window()->windowHandle(), Qt::LeftButton, {}, at);
    runEventLoop(300);
    QCOMPARE(int(m_server.requests().size()), afterCancel);
}

void tst_ViewController::discoveryDeliversToTheScreen()
{
    ScriptedBrowser *browser = m_screen.browser();
    QVERIFY(browser);
    QCOMPARE(vc()->deviceController()->delegate(), vc());
    // Opening the screen starts exactly one browse on the scripted browser, and the controller is
    // its device controller's delegate.
    QCOMPARE(browser->searches, QStringList{"_zelkoran._tcp.|"});
    auto living = browser->find("Living Room");
    // Resolution starts asynchronously after the service is found, so the test retries until it
    // does before scripting the answer.
    QTRY_VERIFY(living->resolveStarts > 0);
    living->succeed({ipv4Address("127.0.0.1", m_second.port())},
                    txtRecord({"apiversion=2", "osversion=17.1", "osbuild=21K69"}),
                    "living-room.local.", m_second.port());
    // The delivery reaches the controller through the event loop, so the count is retried until it
    // arrives.
    QTRY_COMPARE(vc()->services().size(), 1);
    QCOMPARE(vc()->selectedATV()->title(), QString("living-room.local."));
    QCOMPARE(vc()->ipAddressLabel()->text(), m_second.hostAndPort());
    QCOMPARE(vc()->iosVLabel()->text(), QString("17.1 (21K69)"));
    tap(button("selectButton"));
    QCOMPARE(waitForPaths(m_second, 1), QStringList{"remoteCommand=select"});
    QVERIFY(m_server.paths().isEmpty());
}

void tst_ViewController::versionLabel()
{
    const QString shortVersion = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
        QStringLiteral("CFBundleShortVersionString"));
    const QString build = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
        QStringLiteral("CFBundleVersion"));
    QVERIFY(!shortVersion.isEmpty());
    // The label joins the short version, a "v" and the build: "1.2" and "34" give "1.2v34".
    QCOMPARE(vc()->zkVersion()->text(), shortVersion + QLatin1Char('v') + build);
}

void tst_ViewController::outletsReadEmptyOnceTheirControlIsGone()
{
    // The outlets read null once their control is deleted, so the controller holds them without
    // keeping them alive.
    QVERIFY(vc()->selectedATV() && vc()->apiVLabel());
    delete vc()->apiVLabel();
    delete vc()->selectedATV();
    QVERIFY(!vc()->apiVLabel());
    QVERIFY(!vc()->selectedATV());
    // updates of the missing outlets are skipped; the rest still show
    vc()->servicesFound({device("X", "10.0.0.7:9", "4", "5", "6")});
    QCOMPARE(vc()->ipAddressLabel()->text(), QStringLiteral("10.0.0.7:9"));
    QCOMPARE(vc()->iosVLabel()->text(), QStringLiteral("5 (6)"));
}

QTEST_MAIN(tst_ViewController)
#include "tst_ViewController.moc"
