// The application entry: the delegate made from its class name, the screen built from a layout
// with outlets and actions connected before viewDidLoad(), and the real executable refusing a
// bad layout with a logged line and exit status 1.

#include "app/AppDelegate.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"
#include "platform/shell/ScreenController.h"
#include "platform/shell/Window.h"
#include "platform/ui/Button.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A screen controller that a layout can name by class, once registered; its log records what it
// saw when viewDidLoad ran and each action it received, so the test can check both the order of
// setup and the wiring of actions.
class TestScreen : public platform::ScreenController
{
    Q_OBJECT
    Q_PROPERTY(QLabel *title MEMBER title)
public:
    Q_INVOKABLE explicit TestScreen(QObject *parent = nullptr) : ScreenController(parent) {}
    // The outlet the layout fills through the MEMBER property of the same name; as a QPointer it
    // reads null, not dangling, if the label is destroyed.
    QPointer<QLabel> title;
    QStringList log;
    // Logs the title's text as it stands at load time, or "none" when the outlet is still unset;
    // an entry reading "title=hello" therefore proves the outlet was connected before this ran.
    void viewDidLoad() override
    {
        ScreenController::viewDidLoad();
        log << QStringLiteral("viewDidLoad title=%1").arg(title ? title->text() : "none");
    }
public Q_SLOTS:
    // The action the layout names "go:"; the sender is the button, logged by its object name.
    void go(QObject *sender) { log << "go " + sender->objectName(); }
};

class tst_AppDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void delegateFromItsClassName();
    void unknownClassIsRefused();
    void screenIsBuiltFromTheLayout();
    void executableRefusesABadLayout_data();
    void executableRefusesABadLayout();

private:
    QTemporaryDir m_dir;
};

// The delegate is created from its class name string alone, and its window is held weakly: once
// the widget is destroyed, window() reads null instead of pointing at freed memory.
void tst_AppDelegate::delegateFromItsClassName()
{
    const QString name = platform::stringFromClass<AppDelegate>();
    QCOMPARE(name, QString("AppDelegate"));
    std::unique_ptr<QObject> object(platform::newInstanceOfClass(name));
    auto *delegate = qobject_cast<platform::ApplicationDelegate *>(object.get());
    QVERIFY(delegate);
    QVERIFY(delegate->didFinishLaunchingWithOptions({}));
    QVERIFY(!delegate->window());
    auto window = std::make_unique<QWidget>();
    delegate->setWindow(window.get());
    QCOMPARE(delegate->window(), window.get());
    window.reset();
    QVERIFY(!delegate->window()); // weak
}

void tst_AppDelegate::unknownClassIsRefused()
{
    // The warning is required as well as silenced: QTest fails the test if no matching message
    // arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown class NoSuchDelegate"));
    QVERIFY(!platform::newInstanceOfClass("NoSuchDelegate"));
}

void tst_AppDelegate::screenIsBuiltFromTheLayout()
{
    // Registration has to come before the layout is built, because the layout names TestScreen as
    // its viewController.
    platform::registerClass(TestScreen::staticMetaObject);
    const QString path = m_dir.filePath("screen.ui");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The label's name "title" matches the controller's property, and the button's properties name
    // the action "go:" and the key G.
    f.write(R"(<?xml version="1.0"?><ui version="4.0">
<widget class="QWidget" name="root">
 <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>500</height></rect></property>
 <property name="windowTitle"><string>Test</string></property>
 <property name="viewController" stdset="0"><string>TestScreen</string></property>
 <layout class="QVBoxLayout" name="l">
  <item><widget class="QLabel" name="title"><property name="text"><string>hello</string></property></widget></item>
  <item><widget class="platform::Button" name="goButton">
   <property name="actionTouchUpInside" stdset="0"><string>go:</string></property>
   <property name="keys" stdset="0"><string>G</string></property></widget></item>
 </layout>
</widget>
<customwidgets><customwidget><class>platform::Button</class><extends>QPushButton</extends></customwidget></customwidgets>
</ui>)");
    f.close();
    std::unique_ptr<platform::Window> window = platform::makeWindowFromLayout(path);
    QVERIFY(window);
    auto *screen = qobject_cast<TestScreen *>(window->rootViewController());
    QVERIFY(screen);
    QCOMPARE(screen->parent(), window.get());                      // the window owns its screen
    // A single entry shows viewDidLoad ran exactly once and only after the outlet was set.
    QCOMPARE(screen->log, QStringList{"viewDidLoad title=hello"}); // outlets before viewDidLoad
    QCOMPARE(window->windowTitle(), QString("Test"));
    QCOMPARE(window->size(), QSize(300, 500));
    window->show();
    // The key click needs an exposed window; G, the button's key, must reach the go: action with
    // the button as sender.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_G);
    QCOMPARE(screen->log.last(), QString("go goButton"));
}

void tst_AppDelegate::executableRefusesABadLayout_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");
    QTest::newRow("garbage") << QByteArray("\x01\x02not a layout") << "layout refused";
    QTest::newRow("unknown controller")
        << QByteArray("<ui><widget class=\"QWidget\" name=\"r\"><property name=\"viewController\" "
                      "stdset=\"0\"><string>Nope</string></property></widget></ui>")
        << "unknown class Nope";
    QTest::newRow("no controller") << QByteArray("<ui><widget class=\"QWidget\" name=\"r\"/></ui>")
                                   << "names no viewController";
}

// Runs the real executable with ZK_MAIN_LAYOUT pointing at the bad file and preferences kept in
// the temporary directory; ZK_BUILD_DIR must name the build tree.
void tst_AppDelegate::executableRefusesABadLayout()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    const QString path = m_dir.filePath("bad.ui");
    QFile f(path);
    // Every row writes the same path, so Truncate keeps a shorter row from ending with bytes of a
    // longer earlier one.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZK_MAIN_LAYOUT", path);
    env.insert("ZK_PREFERENCES_DIR", m_dir.path());
    app.setProcessEnvironment(env);
    app.start(qEnvironmentVariable("ZK_BUILD_DIR") + "/src/app/zelkoran-remote", {});
    QVERIFY(app.waitForFinished(10000));
    // A normal exit with status 1 separates a refused layout from a crash.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(err.contains(logged), qPrintable(err));
    // Each row must log both its own reason and the common line naming the file.
    QVERIFY2(err.contains("cannot build the screen from " + path), qPrintable(err));
}

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
