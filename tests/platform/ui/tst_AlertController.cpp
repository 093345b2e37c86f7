// The dialog: shown inside its window, no way out but its actions (Escape chooses a Cancel-style
// one), Return chooses the preferred one, an action may refuse to close with a message under the
// field, the handler runs after it has closed and can still read the field; freed on every path,
// shown or not.

#include "platform/shell/ScreenController.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using platform::AlertAction;
using platform::AlertController;
using platform::TextField;

class tst_AlertController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noWayOutButItsActions();
    void escapeChoosesTheCancelAction();
    void returnChoosesThePreferredAction();
    void actionThatRefusesToClose();
    void handlerRunsAfterClosing();
    void freedOnEveryPath_data();
    void freedOnEveryPath();

private:
    // An "Enter text"-like dialog: one field, "Done" (default style) and, withLater, "Later"
    // (cancel style) first.
    AlertController *makeDialog(QStringList *log, bool withLater = true);
    // The window every dialog is shown in. freedOnEveryPath destroys it partway through to check
    // that a shown dialog is freed when its view goes.
    std::unique_ptr<QWidget> m_view;
    // Presents dialogs into m_view. presentedViewController() tells which dialog, if any, is
    // showing at the moment.
    std::unique_ptr<platform::ScreenController> m_screen;
};

void tst_AlertController::init()
{
    m_view = std::make_unique<QWidget>();
    m_view->resize(390, 700);
    m_screen = std::make_unique<platform::ScreenController>();
    m_screen->setView(m_view.get());
    m_view->show();
    QApplication::setActiveWindow(m_view.get());
    // Key clicks in these tests are sent to the window handle, so nothing can go on until the
    // window is active and able to receive them.
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
}

void tst_AlertController::cleanup()
{
    // The screen is destroyed first, then the view it was given in init(), so the screen never
    // holds a pointer to a view that is already gone.
    m_screen.reset();
    m_view.reset();
}

AlertController *tst_AlertController::makeDialog(QStringList *log, bool withLater)
{
    // The unique_ptr is handed to the screen at the end of this function. The raw pointer kept
    // here is what callers and the Done handler use afterwards.
    std::unique_ptr<AlertController> alert =
        AlertController::alertControllerWithTitle("Enter text", QString(), AlertController::Alert);
    AlertController *dialog = alert.get();
    int configured = 0;
    // The lambda captures configured by reference. That only holds because the check below expects
    // it to run during this call, before configured goes out of scope.
    dialog->addTextFieldWithConfigurationHandler([&](platform::TextField *field) {
        ++configured; // runs once, right away
        field->setReturnKeyType(Qt::EnterKeyDone);
    });
    // A wrong count only warns. QVERIFY returns with no value, so it cannot be used in a function
    // that returns a pointer.
    if (configured != 1)
        qWarning("configuration handler ran %d times", configured);
    // Later is added before Done, so the Return test shows that the choice goes by style and not
    // by the order the actions were added.
    if (withLater)
        dialog->addAction(AlertAction::actionWithTitle(
            "Later", AlertAction::Cancel, [log](const AlertAction &) { *log << "Later"; }));
    // Logs the title and the field's text. For example, typing hi and pressing Return logs
    // "Done:hi", read through dialog after the dialog has closed.
    dialog->addAction(AlertAction::actionWithTitle(
        "Done", AlertAction::Default, [log, dialog](const AlertAction &a) {
            *log << a.title() + ":" + dialog->textFields()[0]->text();
        }));
    // From here the screen owns the dialog, and callers only watch it through QPointer.
    m_screen->showViewController(std::move(alert), nullptr);
    return dialog;
}

void tst_AlertController::noWayOutButItsActions()
{
    QStringList log;
    // Built without Later, so there is no Cancel-style action for Escape to choose.
    QPointer<AlertController> alert = makeDialog(&log, false);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->parentWidget(), m_view.get()); // the view owns it while shown
    QCOMPARE(alert->geometry(), m_view->rect());   // covers the screen
    QCOMPARE(m_screen->presentedViewController(), alert.data());
    // The Done return key set by the configuration handler is what the field reports to input
    // methods.
    QCOMPARE(alert->textFields()[0]->inputMethodQuery(Qt::ImEnterKeyType).toInt(),
             int(Qt::EnterKeyDone));
    // Escape with no Cancel action, Backspace, a refused close() and a click on the backdrop at
    // (3, 3) all leave the dialog shown, and no handler runs.
    QTest::keyClick(m_view->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(m_view->windowHandle(), Qt::Key_Backspace);
    QVERIFY(!alert->close());
    QTest::mouseClick(m_view->windowHandle(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(alert && alert->isVisible());
    QVERIFY(log.isEmpty());
}

void tst_AlertController::escapeChoosesTheCancelAction()
{
    QStringList log;
    QPointer<AlertController> alert = makeDialog(&log);
    // Backspace comes first, to show that other keys do not dismiss the dialog even when a Cancel
    // action exists.
    QTest::keyClick(m_view->windowHandle(), Qt::Key_Backspace);
    QVERIFY(log.isEmpty());
    QTest::keyClick(m_view->windowHandle(), Qt::Key_Escape);
    QCOMPARE(log, QStringList{"Later"});
    QVERIFY(!m_screen->presentedViewController());
    // The screen has already let go, but the dialog may be deleted on a later pass of the event
    // loop, so this waits for it.
    QTRY_VERIFY(!alert);
}

void tst_AlertController::returnChoosesThePreferredAction()
{
    QStringList log;
    QPointer<AlertController> alert = makeDialog(&log);
    // Focus reaches the field only after the dialog is shown. Return goes to the window and must
    // land in the focused field.
    QTRY_VERIFY(alert->textFields()[0]->hasFocus());
    QTest::keyClicks(alert->textFields()[0], "hi");
    QTest::keyClick(m_view->windowHandle(), Qt::Key_Return);
    QCOMPARE(log, QStringList{"Done:hi"}); // the first default-style action, not "Later"
    QVERIFY(!m_screen->presentedViewController());
    QTRY_VERIFY(!alert); // deleted once done
}

// A check that says no keeps the dialog as it is, with its message under the field; the message
// goes with the next edit; a check that says yes closes the dialog and then runs the handler.
void tst_AlertController::actionThatRefusesToClose()
{
    QStringList log;
    std::unique_ptr<AlertController> alert =
        AlertController::alertControllerWithTitle("Connect", QString(), AlertController::Alert);
    AlertController *dialog = alert.get();
    dialog->addTextFieldWithConfigurationHandler({});
    // The first callable is the check. It logs, sets a message when the text is not "ok", and
    // returns whether to close. The second callable is the handler, and it runs only after a yes.
    dialog->addAction(AlertAction::actionWithTitle(
        "Go", AlertAction::Default,
        [&](const AlertAction &) {
            const QString text = dialog->textFields()[0]->text();
            log << "check:" + text;
            if (text != "ok")
                dialog->setMessageForTextField(0, "not ok: " + text);
            return text == "ok";
        },
        [&](const AlertAction &) { log << "handler:" + dialog->textFields()[0]->text(); }));
    QPointer<AlertController> watch = dialog;
    m_screen->showViewController(std::move(alert));
    TextField *field = dialog->textFields()[0];
    // The message label is found by its object name, which carries the field index 0. It starts
    // hidden.
    auto *message = dialog->findChild<QLabel *>("alertFieldMessage0");
    QVERIFY(message && !message->isVisible());

    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, "no");
    // Return with "no" runs the check, which refuses. So no handler line appears, and the dialog
    // stays presented with focus still in the field.
    QTest::keyClick(m_view->windowHandle(), Qt::Key_Return);
    QCOMPARE(log, QStringList{"check:no"});
    QVERIFY(watch && dialog->isVisible() && dialog->isPresented());
    QCOMPARE(m_screen->presentedViewController(), dialog);
    QVERIFY(message->isVisible());
    QCOMPARE(dialog->messageForTextField(0), QString("not ok: no"));
    // The same message is set as the field's accessible description.
    QCOMPARE(field->accessibleDescription(), QString("not ok: no"));
    QVERIFY(field->hasFocus());
    // The card grew to hold the message inside the dialog.
    QVERIFY(message->geometry().bottom() < dialog->findChild<QWidget *>("alertCard")->height());

    // Deleting both typed characters empties the field, so the check later sees "ok" and not
    // "nook".
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!message->isVisible());
    QCOMPARE(field->accessibleDescription(), QString());
    QTest::keyClicks(field, "ok");
    // alertAction0 is the first action added, here Go. The click goes through the window at the
    // button's centre, mapped into view coordinates.
    auto *go = dialog->findChild<QPushButton *>("alertAction0");
    QTest::mouseClick(m_view->windowHandle(), Qt::LeftButton, {},
                      go->mapTo(m_view.get(), go->rect().center()));
    // The handler's line comes after the check's, and it still reads "ok" from the field of the
    // closed dialog.
    QCOMPARE(log, (QStringList{"check:no", "check:ok", "handler:ok"}));
    QVERIFY(!m_screen->presentedViewController());
    QTRY_VERIFY(!watch);
}

void tst_AlertController::handlerRunsAfterClosing()
{
    // Starts as true, so the test also fails if the handler never runs.
    bool visibleInHandler = true;
    std::unique_ptr<AlertController> alert =
        AlertController::alertControllerWithTitle("T", "message", AlertController::Alert);
    AlertController *dialog = alert.get();
    dialog->addTextFieldWithConfigurationHandler({});
    dialog->addAction(
        AlertAction::actionWithTitle("Done", AlertAction::Default, [&](const AlertAction &) {
            visibleInHandler = dialog->isVisible();
        }));
    m_screen->showViewController(std::move(alert));
    auto *done = dialog->findChild<QPushButton *>("alertAction0");
    QVERIFY(done);
    QTest::mouseClick(m_view->windowHandle(), Qt::LeftButton, {},
                      done->mapTo(m_view.get(), done->rect().center()));
    QVERIFY(!visibleInHandler);
}

// A dialog is freed whatever becomes of it, and never twice (the sanitizer build checks both).
void tst_AlertController::freedOnEveryPath_data()
{
    // Each row names a way the dialog can end without any action being chosen.
    QTest::addColumn<QString>("path");
    QTest::newRow("never shown") << "drop";
    QTest::newRow("shown on a screen without a view") << "no view";
    QTest::newRow("shown, then the view goes before any choice") << "view goes";
}

void tst_AlertController::freedOnEveryPath()
{
    QFETCH(QString, path);
    int handlerRuns = 0;
    std::unique_ptr<AlertController> alert =
        AlertController::alertControllerWithTitle("T", QString(), AlertController::Alert);
    alert->addTextFieldWithConfigurationHandler({});
    alert->addAction(AlertAction::actionWithTitle("Done", AlertAction::Default,
                                                  [&](const AlertAction &) { ++handlerRuns; }));
    QPointer<AlertController> watch = alert.get();
    int destroyed = 0;
    // watch going null shows that the dialog went. The count shows that destroyed fired exactly
    // once.
    connect(alert.get(), &QObject::destroyed, this, [&] { ++destroyed; });

    if (path == "drop") {
        alert.reset();
    } else if (path == "no view") {
        // With no view the screen warns and refuses. alert has been moved from, so only the screen
        // can free the dialog.
        m_screen->setView(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "cannot show a dialog: the screen has no view");
        m_screen->showViewController(std::move(alert));
        QVERIFY(!m_screen->presentedViewController());
    } else {
        m_screen->showViewController(std::move(alert));
        QCOMPARE(m_screen->presentedViewController(), watch.data());
        // The view is the dialog's parent while it is shown. Once the view is destroyed, the
        // screen must stop reporting the dialog as presented.
        m_view.reset();
        QVERIFY(!m_screen->presentedViewController());
    }
    QTRY_VERIFY(!watch);
    // Flushes any deferred deletes still queued, so a second destruction would be counted before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed, 1);
    QCOMPARE(handlerRuns, 0); // going away is not choosing
}

QTEST_MAIN(tst_AlertController)
#include "tst_AlertController.moc"
