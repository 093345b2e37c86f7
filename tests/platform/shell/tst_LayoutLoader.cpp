// Loading screen layouts: the application's own layout loads and connects completely; bad
// documents are refused with one logged line and never crash, including damaged copies of the
// real layout.

#include "platform/shell/LayoutLoader.h"
#include "platform/ui/Button.h"

#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTest>

using platform::Button;

// Checks that screen layouts load, connect to a controller and refuse bad input. `connectLayout`
// fills `Controller`'s `Q_PROPERTY` outlets and wires its slots as actions by name, matching them
// against the widgets of the application's own `Main.ui`. The touch tests then check the order of
// the recorded calls. Each bad document must return null, give a non-empty error containing the
// expected reason, and log exactly one "layout refused:" line. Damaged copies of the real layout
// come from a fixed seed, so every run feeds the loader the same inputs. While installed,
// `collect` captures every logged line into `g_messages`, so each test clears it first and
// restores the previous handler afterwards.
class Controller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(platform::Button *selectButton MEMBER selectButton)
    Q_PROPERTY(QLabel *zkVersion MEMBER zkVersion)
    Q_PROPERTY(QLabel *menuButton MEMBER wrongType) // the layout has a button there
    Q_PROPERTY(QLabel *notInLayout MEMBER notInLayout)
public:
    // The fields are reached through the `MEMBER` properties above, so an outlet's name in the
    // layout is the property name, not the field name. `wrongType` sits behind `menuButton` and
    // must stay null because that widget is a `Button`; `notInLayout` must stay null because no
    // widget has that name.
    Button *selectButton = nullptr;
    QLabel *zkVersion = nullptr;
    QLabel *wrongType = nullptr;
    QLabel *notInLayout = nullptr;
    // Each slot appends a word here, so the test can compare the order in which press and end of
    // touch reached the controller.
    QStringList calls;
public Q_SLOTS:
    // Slots take the sending object; `upAction` is expected on the up button's press and `touchUp`
    // on the end of an arrow's touch.
    void upAction(QObject *) { calls << "up"; }
    void touchUp(QObject *) { calls << "touchUp"; }
    void selectAction(QObject *) { calls << "select"; }
};

namespace {
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}
QByteArray mainLayout()
{
    // Returns an empty array when the file cannot be opened; `applicationLayoutLoadsAndConnects`
    // checks for that first, so a missing file fails loudly rather than as a refusal.
    QFile f(qEnvironmentVariable("ZK_SOURCE_DIR") + "/src/app/Main.ui");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QByteArray ui(const QByteArray &body)
{
    // Wraps a body in the XML declaration and the `ui` root, so each bad-document row differs only
    // in the part under test.
    return "<?xml version=\"1.0\"?><ui version=\"4.0\">" + body + "</ui>";
}
} // namespace

class tst_LayoutLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void applicationLayoutLoadsAndConnects();
    void everyControlHasAnAccessibleName();
    void badDocumentsAreRefused_data();
    void badDocumentsAreRefused();
    void damagedLayoutsNeverCrash();
    void loadsNoDesignerPlugins();
};

void tst_LayoutLoader::applicationLayoutLoadsAndConnects()
{
    const QByteArray content = mainLayout();
    QVERIFY(!content.isEmpty());
    QString error;
    // On failure `error` carries the reason, which `QVERIFY2` prints.
    std::unique_ptr<QWidget> root = platform::loadLayout(content, &error);
    QVERIFY2(root, qPrintable(error));
    QCOMPARE(platform::layoutControllerClass(root.get()), QString("ViewController"));

    Controller c;
    g_messages.clear();
    const auto previous = qInstallMessageHandler(collect);
    // The handler is installed only around the connection, so the count below covers the reports
    // made while connecting.
    const platform::LayoutConnections result = platform::connectLayout(root.get(), &c);
    qInstallMessageHandler(previous);
    // Two outlets: `selectButton` and `zkVersion`; `menuButton` has the wrong type and
    // `notInLayout` matches no widget.
    QCOMPARE(result.outlets, 2);
    QVERIFY(c.selectButton && c.zkVersion && !c.wrongType && !c.notInLayout);
    // this controller has only some of the actions: those are connected, the rest reported
    QCOMPARE(result.actions, 6); // up's press, the four arrows' end of touch, select
    QVERIFY(result.problems.contains("outlet menuButton wants a QLabel, the layout has a "
                                     "platform::Button"));
    QVERIFY(!result.problems.filter("has no action downAction").isEmpty());
    // At least one line per problem; more may be logged, hence `>=`.
    QVERIFY(g_messages.size() >= result.problems.size()); // each one logged

    Button *up = root->findChild<Button *>("upButton");
    QVERIFY(up);
    root->show(); // hidden controls take no touches
    // A complete touch: for `upButton` the press gives "up" and the end gives "touchUp", so
    // together with the select button the calls read up, touchUp, select.
    up->beginTouch();
    up->endTouch(true);
    c.selectButton->beginTouch();
    c.selectButton->endTouch(true);
    QCOMPARE(c.calls, (QStringList{"up", "touchUp", "select"}));
}

void tst_LayoutLoader::everyControlHasAnAccessibleName()
{
    std::unique_ptr<QWidget> root = platform::loadLayout(mainLayout());
    QVERIFY(root);
    const auto buttons = root->findChildren<Button *>();
    // The layout is expected to hold ten buttons; each needs an accessible name, no focus and a
    // non-empty `keys` property.
    QCOMPARE(buttons.size(), 10);
    for (Button *b : buttons) {
        QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus); // keys go to the window, not to a button
        QVERIFY2(!b->property("keys").toString().isEmpty(), qPrintable(b->objectName()));
    }
    for (QLabel *l : root->findChildren<QLabel *>())
        QVERIFY2(!l->accessibleName().isEmpty(), qPrintable(l->objectName()));
}

void tst_LayoutLoader::badDocumentsAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray w = "<widget class=\"QWidget\" name=\"root\"/>";
    // An empty reason is contained in any string, so these rows only require some error and one
    // refusal line.
    QTest::newRow("empty") << QByteArray() << "";
    // The explicit length keeps the leading NUL byte, which a plain C-string constructor would
    // stop at.
    QTest::newRow("not XML") << QByteArray("\x00\xff garbage", 10) << "not well-formed";
    QTest::newRow("truncated") << mainLayout().left(2000) << "not well-formed";
    QTest::newRow("other root") << QByteArray("<html/>") << "root element";
    QTest::newRow("no widget") << ui("") << "";
    QTest::newRow("unknown class")
        << ui("<widget class=\"QTextBrowser\" name=\"x\"/>") << "widget class";
    QTest::newRow("dialog") << ui("<widget class=\"QFileDialog\" name=\"x\"/>") << "widget class";
    QTest::newRow("layout class") << ui("<widget class=\"QWidget\" name=\"x\"><layout "
                                        "class=\"QStackedLayout\" name=\"l\"/></widget>")
                                  << "layout class";
    QTest::newRow("connections") << ui(w + "<connections><connection/></connections>")
                                 << "<connections>";
    QTest::newRow("pixmap") << ui("<widget class=\"QLabel\" name=\"x\"><property "
                                  "name=\"pixmap\"><pixmap>/etc/passwd</pixmap></property>"
                                  "</widget>")
                            << "<pixmap>";
    QTest::newRow("entity") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ui [<!ENTITY a "
                                          "\"aaaaaaaa\">]><ui>&a;</ui>")
                            << "document type";
    // A hundred widgets nested inside one another must be refused as too deep.
    QTest::newRow("deep") << ui(QByteArray("<widget class=\"QWidget\" name=\"x\">").repeated(100) +
                                QByteArray("</widget>").repeated(100))
                          << "nested";
    QTest::newRow("huge font") << ui("<widget class=\"QLabel\" name=\"x\"><property name=\"font\">"
                                     "<font><pointsize>100000</pointsize></font></property>"
                                     "</widget>")
                               << "font size";
    QTest::newRow("huge minimum")
        << ui("<widget class=\"QWidget\" name=\"x\"><property name=\"minimumSize\"><size>"
              "<width>20000</width><height>20000</height></size></property></widget>")
        << "minimum size";
    QTest::newRow("unknown custom widget")
        << ui(w + "<customwidgets><customwidget><class>Evil</class><extends>QWidget</extends>"
                  "</customwidget></customwidgets>")
        << "custom widget";
    // 1,100,000 spaces put the document above 1 MiB (1,048,576 bytes).
    QTest::newRow("over 1 MiB") << ui(w + QByteArray(1100000, ' ')) << "over the limit";
}

void tst_LayoutLoader::badDocumentsAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    g_messages.clear();
    const auto previous = qInstallMessageHandler(collect);
    QString error;
    std::unique_ptr<QWidget> root = platform::loadLayout(content, &error);
    qInstallMessageHandler(previous);
    QVERIFY(!root);
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Exactly one refusal line per document, whatever else is logged.
    const QStringList refusals = g_messages.filter("layout refused:");
    QCOMPARE(refusals.size(), 1);
}

void tst_LayoutLoader::damagedLayoutsNeverCrash()
{
    // Cut and corrupted copies of the real layout: each either loads or is refused.
    const QByteArray good = mainLayout();
    // A fixed seed makes the corrupted documents the same on every run.
    QRandomGenerator random(4242);
    const auto previous = qInstallMessageHandler(collect);
    int loaded = 0, refused = 0;
    for (int i = 0; i < 160; ++i) {
        QByteArray bad = good;
        if (i < 40) {
            // The first 40 documents are cut to `i/40` of the original: `i = 0` gives an empty
            // document, `i = 10` a quarter, `i = 20` half.
            bad.truncate(int(good.size()) * i / 40);
        } else {
            // The other 120 overwrite 1 to 7 random bytes, as `1 + i % 7`; for example `i = 40`
            // overwrites 6. Positions may repeat.
            for (int flips = 0; flips < 1 + i % 7; ++flips)
                bad[random.bounded(int(bad.size()))] = char(random.bounded(256));
        }
        QString error;
        std::unique_ptr<QWidget> root = platform::loadLayout(bad, &error);
        (root ? loaded : refused)++;
        if (!root)
            QVERIFY(!error.isEmpty());
    }
    qInstallMessageHandler(previous);
    // At least one document must be refused; none has to load.
    QVERIFY(refused > 0);
    qInfo("damaged layouts: %d loaded, %d refused", loaded, refused);
}

void tst_LayoutLoader::loadsNoDesignerPlugins()
{
    // QUiLoader would load every installed Designer plugin (Qt Quick among them): time, memory
    // and foreign code at start-up.
    QVERIFY(platform::loadLayout(mainLayout()));
    // `/proc/self/maps` lists every file mapped into this process, so any plugin the loader pulled
    // in would appear there.
    QFile maps("/proc/self/maps");
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains("/designer/"));
    QVERIFY(!mapped.contains("libQt6Quick"));
    // The loader must leave the library paths non-empty for later code.
    QVERIFY(!QCoreApplication::libraryPaths().isEmpty()); // restored for everyone else
}

QTEST_MAIN(tst_LayoutLoader)
#include "tst_LayoutLoader.moc"
