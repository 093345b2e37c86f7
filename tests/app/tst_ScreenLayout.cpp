// The remote screen's layout (Main.ui) at phone sizes in both orientations and in a desktop
// window, with a server of typical values chosen: every control and label lies inside the window,
// shows its whole text, and every button keeps its touch size; the d-pad is beside the card in
// landscape and below it in portrait.

#include "support/RemoteScreen.h"

#include <QLabel>
#include <QTest>

namespace {
constexpr int kTouch = 44;

QRect inWindow(QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}
} // namespace

class tst_ScreenLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitsTheWindow_data();
    void fitsTheWindow();
};

void tst_ScreenLayout::fitsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("address");
    const QString ipv4 = QStringLiteral("192.168.178.20:8080");
    QTest::newRow("phone portrait") << QSize(360, 720) << ipv4;
    QTest::newRow("phone landscape") << QSize(720, 360) << ipv4;
    QTest::newRow("small portrait") << QSize(320, 568) << ipv4;
    QTest::newRow("small landscape") << QSize(568, 320) << ipv4;
    QTest::newRow("desktop") << QSize(1280, 860) << ipv4;
    QTest::newRow("desktop portrait") << QSize(700, 900) << ipv4;
    // a long address is cut rather than pushing anything out of the window
    QTest::newRow("small portrait, IPv6")
        << QSize(320, 568) << QStringLiteral("[fd77:77:124::11]:8080");
}

void tst_ScreenLayout::fitsTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(QString, address);
    zktest::RemoteScreen screen;
    QVERIFY(screen.open(zktest::RemoteScreen::Until::Exposed));
    screen.controller()->servicesFound(DeviceList{
        DeviceDictionary{{QStringLiteral("apiversion"), QStringLiteral("2")},
                         {QStringLiteral("osversion"), QStringLiteral("17.1")},
                         {QStringLiteral("osbuild"), QStringLiteral("21K69")},
                         {QStringLiteral("fullIP"), address},
                         {QStringLiteral("hostname"), QStringLiteral("living-room.local")}}});
    QWidget *window = screen.window();
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    const bool longValue = address.startsWith(u'[');
    QList<QWidget *> widgets;
    for (QLabel *label : window->findChildren<QLabel *>())
        widgets << label;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        widgets << button;
    QVERIFY(widgets.size() >= 17);
    for (QWidget *widget : std::as_const(widgets)) {
        const QByteArray what = widget->objectName().toUtf8();
        QVERIFY2(widget->isVisibleTo(window), what);
        QVERIFY2(window->rect().contains(inWindow(widget)), what);
        if (!(longValue && widget->objectName() == QLatin1String("ipAddressLabel")))
            QVERIFY2(widget->width() >= widget->sizeHint().width(), what + " cuts its text");
        if (qobject_cast<QPushButton *>(widget))
            QVERIFY2(widget->width() >= kTouch && widget->height() >= kTouch, what);
    }

    const QRect card = inWindow(window->findChild<QWidget *>(QStringLiteral("serverCard")));
    const QRect dpad = inWindow(window->findChild<QWidget *>(QStringLiteral("dpad")));
    const QRect menu = inWindow(screen.button("menuButton"));
    QVERIFY(window->rect().contains(dpad));
    QCOMPARE(dpad.width(), dpad.height());
    if (size.width() > size.height()) {
        QVERIFY(dpad.left() > card.right() && dpad.left() > menu.right());
    } else {
        QVERIFY(card.bottom() < dpad.top() && dpad.bottom() < menu.top());
    }
}

QTEST_MAIN(tst_ScreenLayout)
#include "tst_ScreenLayout.moc"
