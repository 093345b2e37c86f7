// A loaded layout follows its root's shape: widgets change grid cells between portrait and
// landscape (and back), a square stays the largest square its parent holds within its limits,
// corner radii follow the size, the root's minimum lets either shape be reached, and values that
// cannot be read are refused with a logged line and change nothing.

#include "platform/shell/LayoutLoader.h"

#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QTest>

namespace {

QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// A root grid of three widgets: the card at (0,0), the pad at (1,0) that moves to the given
// landscape cell, the bar at (2,0). The pad holds a square; extra properties go on the pad.
QByteArray screen(const QByteArray &padProperties, const QByteArray &rootProperties = {})
{
    return R"(<?xml version="1.0"?><ui version="4.0">
<widget class="QWidget" name="root">)" +
           rootProperties + R"(
 <layout class="QGridLayout" name="grid" rowstretch="0,1,0">
  <property name="leftMargin"><number>0</number></property>
  <property name="topMargin"><number>0</number></property>
  <property name="rightMargin"><number>0</number></property>
  <property name="bottomMargin"><number>0</number></property>
  <property name="spacing"><number>10</number></property>
  <item row="0" column="0"><widget class="QFrame" name="card">
   <property name="minimumSize"><size><width>100</width><height>50</height></size></property>
   <property name="maximumSize"><size><width>16777215</width><height>50</height></size></property>
  </widget></item>
  <item row="1" column="0"><widget class="QWidget" name="pad">
   <property name="minimumSize"><size><width>60</width><height>60</height></size></property>
   <property name="sizePolicy"><sizepolicy hsizetype="Expanding" vsizetype="Expanding">
    <horstretch>0</horstretch><verstretch>0</verstretch></sizepolicy></property>)" +
           padProperties + R"(
   <widget class="QFrame" name="square">
    <property name="minimumSize"><size><width>60</width><height>60</height></size></property>
    <property name="maximumSize"><size><width>150</width><height>150</height></size></property>
    <property name="fitSquare" stdset="0"><bool>true</bool></property>
    <property name="cornerRadius" stdset="0"><double>0.5</double></property>
    <property name="styleSheet"><string>#square { background: #ff0000; border: 1px solid #ff0000; }</string></property>
   </widget>
  </widget></item>
  <item row="2" column="0"><widget class="QFrame" name="bar">
   <property name="minimumSize"><size><width>80</width><height>30</height></size></property>
   <property name="maximumSize"><size><width>16777215</width><height>30</height></size></property>
  </widget></item>
 </layout>
</widget></ui>)";
}

const QByteArray kLandscapePad =
    R"(<property name="landscapeCell" stdset="0"><string>0,1,3,1</string></property>)";

struct Loaded
{
    std::unique_ptr<QWidget> root;
    QWidget *card = nullptr, *pad = nullptr, *bar = nullptr, *square = nullptr;
};

Loaded load(const QByteArray &document)
{
    Loaded l;
    l.root = platform::loadLayout(document);
    if (l.root) {
        l.card = l.root->findChild<QWidget *>("card");
        l.pad = l.root->findChild<QWidget *>("pad");
        l.bar = l.root->findChild<QWidget *>("bar");
        l.square = l.root->findChild<QWidget *>("square");
    }
    return l;
}

QRect inRoot(const Loaded &l, QWidget *w)
{
    return QRect(w->mapTo(l.root.get(), QPoint(0, 0)), w->size());
}

void resizeAndSettle(QWidget *root, QSize size)
{
    root->resize(size);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

} // namespace

class tst_AdaptiveLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cellsFollowTheShape();
    void rootMinimumAllowsEitherShape();
    void squareFitsItsParent_data();
    void squareFitsItsParent();
    void cornersFollowTheSize();
    void unreadableValuesAreRefused_data();
    void unreadableValuesAreRefused();
};

void tst_AdaptiveLayout::cellsFollowTheShape()
{
    Loaded l = load(screen(kLandscapePad));
    QVERIFY(l.root && l.card && l.pad && l.bar);
    l.root->show();
    // portrait, landscape, a square (portrait), landscape, portrait again
    const QList<QSize> sizes = {{300, 500}, {500, 300}, {400, 400}, {600, 320}, {300, 500}};
    for (const QSize size : sizes) {
        resizeAndSettle(l.root.get(), size);
        const QRect card = inRoot(l, l.card), pad = inRoot(l, l.pad), bar = inRoot(l, l.bar);
        const QByteArray where =
            QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        if (size.width() > size.height()) {
            // beside: the pad fills the right column from top to bottom
            QVERIFY2(pad.left() > card.right() && pad.left() > bar.right(), where);
            QCOMPARE(pad.top(), 0);
            QCOMPARE(pad.bottom(), size.height() - 1);
            QCOMPARE(card.top(), 0);
            QCOMPARE(bar.bottom(), size.height() - 1);
        } else {
            // stacked: card, pad, bar, each the full width
            QVERIFY2(card.bottom() < pad.top() && pad.bottom() < bar.top(), where);
            QCOMPARE(pad.width(), size.width());
            QCOMPARE(bar.bottom(), size.height() - 1);
        }
        // the square is centred in the pad whatever its cell
        const QPoint off = inRoot(l, l.square).center() - pad.center();
        QVERIFY2(off.manhattanLength() <= 1, where);
    }
}

void tst_AdaptiveLayout::rootMinimumAllowsEitherShape()
{
    // Portrait needs 50 + 60 + 30 high and 100 wide; landscape 100 + 60 wide and 50 + 30 high,
    // plus the spacing (around the empty middle row too): the smaller of each lets the window
    // take either shape.
    Loaded l = load(screen(kLandscapePad));
    QVERIFY(l.root);
    QCOMPARE(l.root->minimumSize(), QSize(100, 50 + 10 + 10 + 30));

    // A minimum of the document's own is kept.
    const QByteArray own =
        R"(<property name="minimumSize"><size><width>320</width><height>480</height></size></property>)";
    Loaded fixed = load(screen(kLandscapePad, own));
    QVERIFY(fixed.root);
    QCOMPARE(fixed.root->minimumSize(), QSize(320, 480));

    // Without a landscape cell nothing is set.
    Loaded plain = load(screen({}));
    QVERIFY(plain.root);
    QCOMPARE(plain.root->minimumSize(), QSize(0, 0));
}

void tst_AdaptiveLayout::squareFitsItsParent_data()
{
    QTest::addColumn<QSize>("pad");
    QTest::addColumn<QRect>("square");
    // limits 60 to 150
    QTest::newRow("wide") << QSize(140, 100) << QRect(20, 0, 100, 100);
    QTest::newRow("tall") << QSize(90, 130) << QRect(0, 20, 90, 90);
    QTest::newRow("larger than the maximum") << QSize(400, 300) << QRect(125, 75, 150, 150);
    QTest::newRow("smaller than the minimum: cut, centred")
        << QSize(50, 70) << QRect(-5, 5, 60, 60);
}

void tst_AdaptiveLayout::squareFitsItsParent()
{
    QFETCH(QSize, pad);
    QFETCH(QRect, square);
    Loaded l = load(screen({}));
    QVERIFY(l.pad && l.square);
    // the pad on its own, sized by hand; the adaptation made by the loader still holds
    std::unique_ptr<QWidget> alone(l.pad);
    alone->setParent(nullptr);
    alone->setMinimumSize(0, 0);
    alone->show();
    alone->resize(pad);
    QCOMPARE(l.square->geometry(), square);
    alone.reset(); // the adaptation forgets a parent and a square that are gone
    resizeAndSettle(l.root.get(), QSize(500, 500));
}

void tst_AdaptiveLayout::cornersFollowTheSize()
{
    Loaded l = load(screen({}));
    QVERIFY(l.square);
    // Rounded when first shown, at the size its layout gives it, not only on later resizes.
    l.root->show();
    const int shown = qMin(l.square->width(), l.square->height());
    QVERIFY2(l.square->styleSheet().endsWith(
                 QStringLiteral("#square { border-radius: %1px; }").arg(shown / 2)),
             qPrintable(l.square->styleSheet()));
    for (const int side : {150, 101, 60}) {
        l.pad->resize(side, side);
        QVERIFY2(l.square->styleSheet().endsWith(
                     QStringLiteral("#square { border-radius: %1px; }").arg(side / 2)),
                 qPrintable(l.square->styleSheet()));
        QVERIFY(l.square->styleSheet().startsWith("#square { background: #ff0000;"));
        for (const qreal ratio : {1.0, 3.0}) {
            QImage image(l.pad->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            // through its parent: a widget rendered on its own is filled with its palette's
            // window colour first, which the style sheet's background sets
            l.pad->render(&image);
            const auto red = [&](int x, int y) {
                const QRgb pixel = image.pixel(int(x * ratio), int(y * ratio));
                return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
            };
            const QByteArray where =
                QByteArray::number(side) + " at ratio " + QByteArray::number(ratio);
            // a circle: the middle and the middles of the edges are filled, the corners not
            QVERIFY2(red(side / 2, side / 2) && red(side / 2, 1) && red(1, side / 2), where);
            QVERIFY2(!red(1, 1) && !red(side - 2, side - 2), where);
        }
    }
}

void tst_AdaptiveLayout::unreadableValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("logged");
    const auto cell = [](const char *value) {
        return QByteArray(R"(<property name="landscapeCell" stdset="0"><string>)") + value +
               "</string></property>";
    };
    QTest::newRow("cell: words") << cell("a,b") << "landscapeCell of pad ignored: not a cell";
    QTest::newRow("cell: one number") << cell("1") << "not a cell";
    QTest::newRow("cell: three numbers") << cell("0,1,1") << "not a cell";
    QTest::newRow("cell: negative") << cell("-1,0") << "not a cell";
    QTest::newRow("cell: empty span") << cell("0,1,0,1") << "not a cell";
    QTest::newRow("cell: far away") << cell("0,99,1,2") << "not a cell";
    QTest::newRow("cell: huge") << cell("2147483647,0") << "not a cell";
    QTest::newRow("radius: over a half")
        << QByteArray(R"(<property name="cornerRadius" stdset="0"><double>0.7</double></property>)")
        << "cornerRadius of pad ignored";
    QTest::newRow("radius: words")
        << QByteArray(
               R"(<property name="cornerRadius" stdset="0"><string>round</string></property>)")
        << "cornerRadius of pad ignored";
    QTest::newRow("square in a grid")
        << QByteArray(R"(<property name="fitSquare" stdset="0"><bool>true</bool></property>)")
        << "fitSquare of pad ignored";
}

void tst_AdaptiveLayout::unreadableValuesAreRefused()
{
    QFETCH(QByteArray, properties);
    QFETCH(QString, logged);
    g_messages.clear();
    const auto previous = qInstallMessageHandler(collect);
    Loaded l = load(screen(properties));
    qInstallMessageHandler(previous);
    QVERIFY(l.root && l.pad);
    QCOMPARE(g_messages.size(), 1);
    QVERIFY2(g_messages.first().contains(logged), qPrintable(g_messages.first()));
    // nothing moved, nothing else changed
    QCOMPARE(l.root->minimumSize(), QSize(0, 0));
    l.root->show();
    resizeAndSettle(l.root.get(), QSize(600, 300));
    QVERIFY(inRoot(l, l.pad).top() > inRoot(l, l.card).bottom());
    QCOMPARE(l.pad->styleSheet(), QString());
}

QTEST_MAIN(tst_AdaptiveLayout)
#include "tst_AdaptiveLayout.moc"
