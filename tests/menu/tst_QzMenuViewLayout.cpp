#include "menu/QzMenu.h"
#include "menu/QzMenuRowButton.h"
#include "menu/QzMenuView.h"
#include "support/MenuFixture.h"

#include <QLabel>
#include <QtTest>

using zktest::measuredTitle;
using zktest::PickRecorder;
using zktest::pictureOf;

namespace {
QList<QWidget *> rowsOf(QWidget *content)
{
    QList<QWidget *> rows;
    for (QObject *o : content->children())
        if (o->objectName() == QLatin1String("row"))
            rows.append(static_cast<QWidget *>(o));
    return rows;
}

template<class T = QLabel> T *part(QWidget *row, const char *name)
{
    return row->findChild<T *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

QzMenuRowButton *buttonOf(QWidget *row)
{
    return row->findChild<QzMenuRowButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QRectF frameOf(const QWidget *w)
{
    return QzMenuView::viewFrame(w);
}
} // namespace

class tst_QzMenuViewLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void twoTitles();
    void imageColumn();
    void disabledItems_data();
    void disabledItems();
    void tagsArePositions();
    void emptyListRemovesEarlierChildren();
    void titleColourAndAlignment();
    void titlesArePlainText();
    void untitledRowsAndZeroWidthSeparator();
    void titleFontSetting();
    void labelsLetPressesThrough();

private:
    QzMenuItemPtr enabledItem(const QString &title, QImage image = {}, qint64 index = 0)
    {
        return QzMenuItem::menuItem(title, image, &client, "menuItemAction", index);
    }
    QzMenuItemPtr disabledItem(const QString &title, QImage image = {})
    {
        return QzMenuItem::menuItem(title, image, nullptr, "menuItemAction", 0);
    }
    std::unique_ptr<QWidget> layout(QzMenuView &view, const QzMenuItemList &items)
    {
        view.setMenuItems(items);
        return view.mkContentView();
    }
    PickRecorder client;
};

void tst_QzMenuViewLayout::init()
{
    QzMenu::setTitleFont(std::nullopt);
}

// Two enabled items without images (in the worked example they measure 100 x 19 and
// 150 x 19, giving W = 190 and H = 32): all expectations follow from the measured titles.
void tst_QzMenuViewLayout::twoTitles()
{
    const QString a = QStringLiteral("Den"), b = QStringLiteral("Living room box");
    const QSizeF sa = measuredTitle(a), sb = measuredTitle(b);
    QVERIFY(sb.width() > sa.width());
    QVERIFY(sb.height() <= 22); // so the minimum row height applies
    const qreal W = sb.width() + 40, H = 32;

    QzMenuView view;
    auto content = layout(view, {enabledItem(a), enabledItem(b)});
    QVERIFY(content);
    QCOMPARE(frameOf(content.get()), QRectF(0, 0, W, 2 * H + 22)); // 86 for H = 32
    const auto rows = rowsOf(content.get());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(frameOf(rows[0]), QRectF(0, 10, W, H));
    QCOMPARE(frameOf(rows[1]), QRectF(0, 44, W, H));
    for (QWidget *row : rows) {
        QCOMPARE(frameOf(part(row, "title")), QRectF(20, 5, W - 40, H - 10));
        QCOMPARE(frameOf(buttonOf(row)), QRectF(0, 0, W, H));
        QCOMPARE(buttonOf(row)->highlightImage().deviceIndependentSize(), QSizeF(W, H + 2));
        QVERIFY(!part(row, "image"));
    }
    QCOMPARE(frameOf(part(rows[0], "separator")), QRectF(20, 33, W - 40, 1));
    QVERIFY(!part(rows[1], "separator")); // none under the last row
    // The separator lies in the gap below its row, and must still be visible there.
    QVERIFY(rows[0]->geometry().bottom() >= part(rows[0], "separator")->geometry().bottom());
    // All rows share one highlight image.
    QCOMPARE(buttonOf(rows[0])->highlightImage().cacheKey(),
             buttonOf(rows[1])->highlightImage().cacheKey());
}

void tst_QzMenuViewLayout::imageColumn()
{
    const QString t1 = QStringLiteral("Kitchen"), t2 = QStringLiteral("Bedroom upstairs");
    const QSizeF s2 = measuredTitle(t2);
    QzMenuView view;
    // A 30-point image (at ratio 2) in the first row only: Wi = 40.
    auto content = layout(view, {enabledItem(t1, pictureOf(QSizeF(30, 20), 2)), enabledItem(t2)});
    const qreal W = s2.width() + 80, H = 32;
    QCOMPARE(frameOf(content.get()).width(), W);
    const auto rows = rowsOf(content.get());
    QCOMPARE(frameOf(part(rows[0], "image")), QRectF(20, 5, 40, H - 10));
    QVERIFY(!part(rows[1], "image"));
    for (QWidget *row : rows)
        QCOMPARE(frameOf(part(row, "title")), QRectF(60, 5, W - 80, H - 10));
    // Centred at its own size.
    QCOMPARE(part(rows[0], "image")->alignment(), Qt::AlignCenter);

    // An image taller than a title line sets the row height: image height + 10.
    QzMenuView tall;
    auto tallContent = layout(tall, {enabledItem(t1, pictureOf(QSizeF(24, 40)))});
    QCOMPARE(frameOf(rowsOf(tallContent.get())[0]).height(), 50.0);
}

void tst_QzMenuViewLayout::disabledItems_data()
{
    QTest::addColumn<bool>("withImage");
    QTest::newRow("disabled, no image") << false;
    QTest::newRow("disabled, with image") << true;
}

void tst_QzMenuViewLayout::disabledItems()
{
    QFETCH(bool, withImage);
    const QString shortTitle = QStringLiteral("TV"), longTitle = QStringLiteral("Upstairs den box");
    const qreal wl = measuredTitle(longTitle).width();
    QzMenuView view;
    // The long title is disabled; an enabled item carries a 30-point image, so Wi = 40.
    auto content =
        layout(view, {enabledItem(shortTitle, pictureOf(QSizeF(30, 10))),
                      disabledItem(longTitle, withImage ? pictureOf(QSizeF(12, 12)) : QImage())});
    const auto rows = rowsOf(content.get());
    QVERIFY(!buttonOf(rows[1]));
    // Without an image the disabled item is measured without the image column.
    const qreal W =
        std::max(wl + 40 + (withImage ? 40 : 0), measuredTitle(shortTitle).width() + 80);
    QCOMPARE(frameOf(content.get()).width(), W);
    const QRectF label = frameOf(part(rows[1], "title"));
    if (withImage)
        QCOMPARE(label, QRectF(60, 5, W - 80, 22));
    else
        QCOMPARE(label, QRectF(20, 5, W - 40, 22));
}

void tst_QzMenuViewLayout::tagsArePositions()
{
    QzMenuView view;
    auto content = layout(
        view, {enabledItem(QStringLiteral("a"), {}, 40), disabledItem(QStringLiteral("b")),
               enabledItem(QStringLiteral("c"), {}, 7), enabledItem(QStringLiteral("d"), {}, 7)});
    const auto rows = rowsOf(content.get());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(buttonOf(rows[0])->tag(), 0);
    QVERIFY(!buttonOf(rows[1]));
    QCOMPARE(buttonOf(rows[2])->tag(), 2);
    QCOMPARE(buttonOf(rows[3])->tag(), 3);
    // Four rows: total height 4H + 6 + 20.
    QCOMPARE(frameOf(content.get()).height(), 4 * 32.0 + 26);
}

void tst_QzMenuViewLayout::emptyListRemovesEarlierChildren()
{
    QzMenuView view;
    QPointer<QWidget> earlier = new QWidget(&view);
    auto content = layout(view, {});
    QVERIFY(!content);
    QVERIFY(view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
    QTRY_VERIFY(earlier.isNull());

    // One item: one row at y = 10, no separator, height H + 20.
    auto one = layout(view, {enabledItem(QStringLiteral("solo"))});
    QCOMPARE(rowsOf(one.get()).size(), 1);
    QCOMPARE(frameOf(rowsOf(one.get())[0]).top(), 10.0);
    QVERIFY(!part(rowsOf(one.get())[0], "separator"));
    QCOMPARE(frameOf(one.get()).height(), 52.0);
}

void tst_QzMenuViewLayout::titleColourAndAlignment()
{
    auto plain = enabledItem(QStringLiteral("plain"));
    auto coloured = enabledItem(QStringLiteral("coloured"));
    coloured->setForeColor(QColor(10, 200, 30));
    coloured->setAlignment(Qt::AlignRight);
    QzMenuView view;
    auto content = layout(view, {plain, coloured});
    const auto rows = rowsOf(content.get());
    QLabel *l0 = part(rows[0], "title");
    QLabel *l1 = part(rows[1], "title");
    QCOMPARE(l0->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(l1->palette().color(QPalette::WindowText), QColor(10, 200, 30));
    QCOMPARE(l0->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(l1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(l1->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
    QVERIFY(!l0->wordWrap());
}

void tst_QzMenuViewLayout::titlesArePlainText()
{
    // A host name is shown as written, never interpreted as markup.
    const QString title = QStringLiteral("<b>tv</b> & <img src=x>");
    QzMenuView view;
    auto content = layout(view, {enabledItem(title)});
    QLabel *label = part(rowsOf(content.get())[0], "title");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), title);
}

void tst_QzMenuViewLayout::untitledRowsAndZeroWidthSeparator()
{
    // Every title empty and no image: W = 40, and the separator is asked for at width 0.
    QzMenuView view;
    auto content = layout(view, {enabledItem(QString()), enabledItem(QStringLiteral(""))});
    QVERIFY(content);
    QCOMPARE(frameOf(content.get()).width(), 40.0);
    const auto rows = rowsOf(content.get());
    QVERIFY(buttonOf(rows[0]));
    QVERIFY(!part(rows[0], "title"));
    QCOMPARE(frameOf(part(rows[0], "separator")), QRectF(20, 33, 0, 1));
}

void tst_QzMenuViewLayout::titleFontSetting()
{
    QFont big = QApplication::font();
    big.setPixelSize(40);
    QzMenu::setTitleFont(big);
    const QFontMetricsF metrics(big);
    QzMenuView view;
    auto content = layout(view, {enabledItem(QStringLiteral("Big"))});
    QCOMPARE(frameOf(rowsOf(content.get())[0]).height(), std::ceil(metrics.height()) + 10);
    QCOMPARE(part(rowsOf(content.get())[0], "title")->font(), big);
}

void tst_QzMenuViewLayout::labelsLetPressesThrough()
{
    QzMenuView view;
    auto content = layout(view, {enabledItem(QStringLiteral("a"), pictureOf(QSizeF(8, 8))),
                                 enabledItem(QStringLiteral("b"))});
    const auto rows = rowsOf(content.get());
    for (const char *name : {"title", "image", "separator"})
        QVERIFY2(part(rows[0], name)->testAttribute(Qt::WA_TransparentForMouseEvents), name);
}

QTEST_MAIN(tst_QzMenuViewLayout)
#include "tst_QzMenuViewLayout.moc"
