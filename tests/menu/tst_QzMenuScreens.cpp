// The menu on a desktop with two screens of different pixel ratios (1 and 3): the highlight and
// separator images are rendered for the screen the menu is on, not for the primary screen.

#include "menu/QzMenuContentView.h"
#include "menu/QzMenuView.h"
#include "support/AnimationClock.h"
#include "support/MenuFixture.h"

#include <QScreen>
#include <QTemporaryFile>
#include <QtTest>

class tst_QzMenuScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void imagesAtTheRatioOfTheMenusScreen_data();
    void imagesAtTheRatioOfTheMenusScreen();
};

void tst_QzMenuScreens::imagesAtTheRatioOfTheMenusScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("primary screen, ratio 1") << 0 << 1.0;
    QTest::newRow("second screen, ratio 3") << 1 << 3.0;
}

void tst_QzMenuScreens::imagesAtTheRatioOfTheMenusScreen()
{
    QFETCH(int, screen);
    QFETCH(qreal, ratio);
    const auto screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);

    zktest::AnimationClock clock;
    zktest::PickRecorder client;
    QWidget host;
    host.resize(320, 480);
    host.move(screens[screen]->geometry().topLeft() + QPoint(20, 20));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(host.screen(), screens[screen]);
    QCOMPARE(host.devicePixelRatioF(), ratio);

    QzMenuView view;
    view.showMenuInView(&host, QRectF(100, 20, 100, 40),
                        {QzMenuItem::menuItem(QStringLiteral("one"), {}, &client, "a", 0),
                         QzMenuItem::menuItem(QStringLiteral("two"), {}, &client, "a", 1)});
    // Made for that screen when the rows are built, before anything is painted.
    QzMenuContentView *rows = view.rowsView();
    QCOMPARE(rows->highlightImage().devicePixelRatio(), ratio);
    QCOMPARE(rows->separatorImage().devicePixelRatio(), ratio);
    QCOMPARE(rows->highlightImage().width(), qRound(rows->contentSize().width() * ratio));
    clock.advanceBy(250);
    (void)host.grab();
    QCOMPARE(rows->highlightImage().devicePixelRatio(), ratio);
}

int main(int argc, char **argv)
{
    // Two offscreen screens side by side, before the application starts.
    QTemporaryFile config;
    if (!config.open())
        return 1;
    config.write(R"({"screens": [
        {"name": "one", "x": 0, "y": 0, "width": 800, "height": 800, "logicalDpi": 96,
         "logicalBaseDpi": 96, "dpr": 1},
        {"name": "three", "x": 800, "y": 0, "width": 800, "height": 800, "logicalDpi": 96,
         "logicalBaseDpi": 96, "dpr": 3}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    qunsetenv("QT_SCALE_FACTOR");
    QApplication app(argc, argv);
    tst_QzMenuScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QzMenuScreens.moc"
