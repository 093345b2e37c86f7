/*
 * Reads colours at logical points by scaling each point with the image's own device pixel ratio
 * and flooring it to the covering device pixel. mix gives the expected colour between two stops,
 * and near compares each channel within a tolerance. QCOMPARE_COLOR wraps near so that a failure
 * names the expression and both colours. canvas makes a transparent image to render into before
 * reading from it.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cmath>

// Pixel reads at logical points of an image rendered at some device pixel ratio, and colour
// comparison with a small tolerance (gradients differ by a unit or two between ratios).
namespace pixel {

// Flooring picks the pixel that covers the point: at ratio 2, (1.3, 0.7) falls in pixel (2, 1),
// and at ratio 1.5, (1, 1) falls in pixel (1, 1).
inline QPoint devicePixel(const QImage &image, QPointF at)
{
    const qreal dpr = image.devicePixelRatio();
    return QPoint(int(std::floor(at.x() * dpr)), int(std::floor(at.y() * dpr)));
}

// The logical coordinate of the centre of the device pixel that holds at.
inline QPointF pixelCentre(const QImage &image, QPointF at)
{
    const qreal dpr = image.devicePixelRatio();
    const QPoint p = devicePixel(image, at);
    // At ratio 2, the point (1.3, 0.7) maps to pixel (2, 1), whose centre is (1.25, 0.75).
    return QPointF((p.x() + 0.5) / dpr, (p.y() + 0.5) / dpr);
}

inline QColor at(const QImage &image, QPointF point)
{
    return image.pixelColor(devicePixel(image, point));
}

inline QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Linear in floating point on every channel including alpha: t 0 gives a, t 1 gives b, and t
    // 0.5 between red 0.0 and 1.0 gives 0.5.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

inline bool near(const QColor &actual, const QColor &expected, int tolerance = 4)
{
    // Every channel, alpha too, must be within tolerance, counted in 0–255 units.
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

inline QString describe(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

inline QImage canvas(QSizeF size, qreal dpr)
{
    // Rounding up covers a partial pixel: 10.5 points at ratio 1.5 is 15.75 pixels, so the image
    // is 16 wide.
    QImage image(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

} // namespace pixel

// The do/while(false) makes the macro a single statement, so it works after an unbraced if;
// QVERIFY2 returns from the test function when the check fails.
#define QCOMPARE_COLOR(actual, expected)                                                           \
    do {                                                                                           \
        const QColor a_ = (actual), e_ = (expected);                                               \
        QVERIFY2(pixel::near(a_, e_),                                                              \
                 qPrintable(QStringLiteral("%1 is %2, expected %3")                                \
                                .arg(QStringLiteral(#actual), pixel::describe(a_),                 \
                                     pixel::describe(e_))));                                       \
    } while (false)
