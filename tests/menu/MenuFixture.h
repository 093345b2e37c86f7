#pragma once

#include "menu/QzMenuItem.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QObject>

#include <cmath>

// A client whose action counts picks and remembers the picked item.
class PickRecorder : public QObject
{
    Q_OBJECT
public:
    int picks = 0;
    QzMenuItem *lastItem = nullptr;
    std::function<void(QzMenuItem *)> onPick;

    Q_INVOKABLE void menuItemAction(QzMenuItem *item)
    {
        ++picks;
        lastItem = item;
        if (onPick)
            onPick(item);
    }
};

// The single-line size of a title in the menu's default title font, measured the way the layout
// measures it (whole points, rounded up).
inline QSizeF measuredTitle(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(16);
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height())};
}

// An image of the given size in points at device pixel ratio dpr.
inline QImage pictureOf(QSizeF points, qreal dpr = 1, QColor color = Qt::red)
{
    QImage image(int(points.width() * dpr), int(points.height() * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(color);
    return image;
}
