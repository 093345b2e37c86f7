#include "menu/QzMenu.h"
#include "menu/QzMenuContentView.h"
#include "menu/QzMenuView.h"
#include "support/MenuFixture.h"

#include <QtTest>

using zktest::measuredTitle;
using zktest::PickRecorder;
using zktest::pictureOf;

namespace {
using Row = QzMenuContentView::Row;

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
    void untitledRowsAndZeroWidthSeparator();
    void titleFontSetting();

private:
    QzMenuItemPtr enabledItem(const QString &title, QImage image = {}, qint64 index = 0)
    {
        return QzMenuItem::menuItem(title, image, &client, "menuItemAction", index);
    }
    QzMenuItemPtr disabledItem(const QString &title, QImage image = {})
    {
        return QzMenuItem::menuItem(title, image, nullptr, "menuItemAction", 0);
    }
    std::unique_ptr<QzMenuContentView> layout(QzMenuView &view, const QzMenuItemList &items)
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
    const auto &rows = content->rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].frame, QRectF(0, 10, W, H));
    QCOMPARE(rows[1].frame, QRectF(0, 44, W, H));
    for (const Row &row : rows) {
        QCOMPARE(row.titleFrame, QRectF(20, 5, W - 40, H - 10));
        QCOMPARE(row.buttonFrame, QRectF(0, 0, W, H));
        QVERIFY(row.imageFrame.isNull());
    }
    QCOMPARE(content->highlightImage().deviceIndependentSize(), QSizeF(W, H + 2));
    QCOMPARE(rows[0].separatorFrame, QRectF(20, 33, W - 40, 1));
    QVERIFY(rows[1].separatorFrame.isNull()); // none under the last row
    // The separator lies in the gap below its row, inside the content view.
    QVERIFY(rows[0].frame.top() + rows[0].separatorFrame.bottom() <= content->height());
    QCOMPARE(content->separatorImage().deviceIndependentSize(), QSizeF(W - 40, 1));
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
    const auto &rows = content->rows();
    QCOMPARE(rows[0].imageFrame, QRectF(20, 5, 40, H - 10));
    QVERIFY(rows[1].imageFrame.isNull());
    for (const Row &row : rows)
        QCOMPARE(row.titleFrame, QRectF(60, 5, W - 80, H - 10));

    // An image taller than a title line sets the row height: image height + 10.
    QzMenuView tall;
    auto tallContent = layout(tall, {enabledItem(t1, pictureOf(QSizeF(24, 40)))});
    QCOMPARE(tallContent->rows()[0].frame.height(), 50.0);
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
    const auto &rows = content->rows();
    QVERIFY(rows[1].buttonFrame.isNull());
    QVERIFY(!rows[1].enabled);
    // Without an image the disabled item is measured without the image column.
    const qreal W =
        std::max(wl + 40 + (withImage ? 40 : 0), measuredTitle(shortTitle).width() + 80);
    QCOMPARE(frameOf(content.get()).width(), W);
    const QRectF label = rows[1].titleFrame;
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
    const auto &rows = content->rows();
    QCOMPARE(rows.size(), 4);
    // The row at position k is the item at position k; the disabled one has no button.
    const QList<bool> enabled = {true, false, true, true};
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(rows[k].item, view.menuItems()[k]);
        QCOMPARE(rows[k].enabled, enabled[k]);
        QCOMPARE(rows[k].buttonFrame.isNull(), !enabled[k]);
        QCOMPARE(content->enabledRowAt(rows[k].frame.center()), enabled[k] ? k : -1);
    }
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
    QCOMPARE(one->rows().size(), 1);
    QCOMPARE(one->rows()[0].frame.top(), 10.0);
    QVERIFY(one->rows()[0].separatorFrame.isNull());
    QCOMPARE(frameOf(one.get()).height(), 52.0);
}

void tst_QzMenuViewLayout::titleColourAndAlignment()
{
    // (What these look like on screen, in styled hosts: tst_QzMenuViewRendering.)
    auto plain = enabledItem(QStringLiteral("plain"));
    auto coloured = enabledItem(QStringLiteral("coloured"));
    coloured->setForeColor(QColor(10, 200, 30));
    coloured->setAlignment(Qt::AlignRight);
    QzMenuView view;
    auto content = layout(view, {plain, coloured});
    const auto &rows = content->rows();
    QCOMPARE(rows[0].titleColor, QColor(Qt::white));
    QCOMPARE(rows[1].titleColor, QColor(10, 200, 30));
    QCOMPARE(rows[0].alignment, Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(rows[1].alignment, Qt::AlignRight | Qt::AlignVCenter);
    // A host name is shown as written, never interpreted as markup.
    QCOMPARE(rows[0].title, QStringLiteral("plain"));
}

void tst_QzMenuViewLayout::untitledRowsAndZeroWidthSeparator()
{
    // Every title empty and no image: W = 40, and the separator is asked for at width 0.
    QzMenuView view;
    auto content = layout(view, {enabledItem(QString()), enabledItem(QStringLiteral(""))});
    QVERIFY(content);
    QCOMPARE(frameOf(content.get()).width(), 40.0);
    const auto &rows = content->rows();
    QVERIFY(rows[0].enabled);
    QVERIFY(rows[0].titleFrame.isNull());
    QCOMPARE(rows[0].separatorFrame, QRectF(20, 33, 0, 1));
    QVERIFY(content->separatorImage().isNull()); // draws nothing
}

void tst_QzMenuViewLayout::titleFontSetting()
{
    QFont big = QApplication::font();
    big.setPixelSize(40);
    QzMenu::setTitleFont(big);
    const QFontMetricsF metrics(big);
    QzMenuView view;
    auto content = layout(view, {enabledItem(QStringLiteral("Big"))});
    QCOMPARE(content->rows()[0].frame.height(), std::ceil(metrics.height()) + 10);
    QCOMPARE(content->titleFont(), big);
}

QTEST_MAIN(tst_QzMenuViewLayout)
#include "tst_QzMenuViewLayout.moc"
