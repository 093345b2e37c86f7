#include "support/MenuFixture.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>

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

} // namespace zktest
