/*
 * Implements the popup menu's test helpers. The recorder counts each pick, keeps the item and then
 * passes it to the optional callback. Titles are measured in a bold 16-pixel copy of the
 * application font. Pictures are solid-colour images. Row taps are sent through the menu's window
 * handle at the row's centre.
 */
#include "support/MenuFixture.h"

#include "menu/QzMenuContentView.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

namespace zktest {

void PickRecorder::menuItemAction(QzMenuItem *item)
{
    ++picks;
    lastItem = item;
    if (onPick)
        onPick(item);
}

QSizeF measuredTitle(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(16);
    const QFontMetricsF metrics(font);
    // Each side is rounded up, so an advance of 37.2 with a height of 18.4 gives a size of 38 by
    // 19.
    return {std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height())};
}

QImage pictureOf(QSizeF points, qreal dpr, QColor color)
{
    QImage image(int(points.width() * dpr), int(points.height() * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(color);
    return image;
}

QPoint rowCentreInWindow(const QzMenuView *menu, int row)
{
    const QzMenuContentView *rows = menu ? menu->rowsView() : nullptr;
    // A null menu, a missing rows view or an out-of-range row all give (-1, -1), and tapRow still
    // clicks at that point.
    if (!rows || row < 0 || row >= rows->rows().size())
        return {-1, -1};
    return rows->mapTo(rows->window(), rows->rows().at(row).frame.center().toPoint());
}

void tapRow(const QzMenuView *menu, int row)
{
    QWidget *window = menu ? menu->window() : nullptr;
    if (!window || !window->windowHandle())
        return;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, rowCentreInWindow(menu, row));
}

} // namespace zktest
