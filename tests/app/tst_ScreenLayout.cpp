// The remote screen's layout (Main.ui) at phone sizes in both orientations and in a desktop
// window, with a server of typical values chosen, in English and in German: every control and
// label lies inside the window, shows its whole text, and every button keeps its touch size; the
// d-pad is beside the card in landscape and below it in portrait.

#include "support/RemoteScreen.h"

#include <QLabel>
#include <QTest>
#include <QTranslator>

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
    QTest::addColumn<QString>("language"); // the translation installed, if any
    const QString ipv4 = QStringLiteral("192.168.178.20:8080");
    const struct
    {
        const char *name;
        QSize size;
    } sizes[] = {{"phone portrait", {360, 720}}, {"phone landscape", {720, 360}},
                 {"small portrait", {320, 568}}, {"small landscape", {568, 320}},
                 {"desktop", {1280, 860}},       {"desktop portrait", {700, 900}}};
    for (const QString &language : {QString(), QStringLiteral("de")}) {
        for (const auto &size : sizes) {
            QTest::addRow("%s%s", size.name, language.isEmpty() ? "" : ", de")
                << size.size << ipv4 << language;
        }
    }
    // a long address is cut rather than pushing anything out of the window
    QTest::newRow("small portrait, IPv6")
        << QSize(320, 568) << QStringLiteral("[fd77:77:124::11]:8080") << QString();
}

void tst_ScreenLayout::fitsTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(QString, address);
    QFETCH(QString, language);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language, QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&translator);
    }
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

    if (!language.isEmpty()) // the layout was loaded in that language
        QCOMPARE(screen.button("menuButton")->text(), QStringLiteral("MENÜ"));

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
