// QzMenuView: drawing the panel, its shadow, and the shared gradient images.
#include "menu/QzMenu.h"
#include "menu/QzMenuView.h"

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <array>
#include <cmath>

namespace {
constexpr qreal kArrowOverlap = 3.0;
constexpr qreal kMenuCornerRadius = 8.0;

struct Rgb
{
    qreal r, g, b;
};
constexpr Rgb kDefaultStartColor{0.267, 0.303, 0.335};
constexpr Rgb kEndColor{0.04, 0.04, 0.04};

QColor opaque(Rgb c)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.0f);
}

// The body and arrow of a panel drawn in frame, as drawBackground lays them out.
struct PanelShape
{
    QPainterPath arrow; // empty for no arrow
    QColor arrowColor;
    QRectF body;
    QPointF gradientStart, gradientEnd;
};

PanelShape panelShape(const QRectF &frame, QzMenuViewArrowDirection direction, qreal p, Rgb start)
{
    qreal minX = frame.left(), maxX = frame.left() + frame.width();
    qreal minY = frame.top(), maxY = frame.top() + frame.height();
    const qreal depth = kArrowSize + kArrowOverlap;
    PanelShape s;
    auto triangle = [&s](QPointF tip, QPointF a, QPointF b) {
        s.arrow.moveTo(tip);
        s.arrow.lineTo(a);
        s.arrow.lineTo(b);
        s.arrow.lineTo(tip);
    };
    switch (direction) {
    case QzMenuViewArrowDirectionUp:
        triangle({p, minY}, {p + kArrowSize, minY + depth}, {p - kArrowSize, minY + depth});
        s.arrowColor = opaque(start);
        minY += kArrowSize;
        break;
    case QzMenuViewArrowDirectionDown:
        triangle({p, maxY}, {p + kArrowSize, maxY - depth}, {p - kArrowSize, maxY - depth});
        s.arrowColor = opaque(kEndColor);
        maxY -= kArrowSize;
        break;
    case QzMenuViewArrowDirectionLeft:
        triangle({minX, p}, {minX + depth, p - kArrowSize}, {minX + depth, p + kArrowSize});
        s.arrowColor = opaque(start);
        minX += kArrowSize;
        break;
    case QzMenuViewArrowDirectionRight:
        triangle({maxX, p}, {maxX - depth, p - kArrowSize}, {maxX - depth, p + kArrowSize});
        s.arrowColor = opaque(kEndColor);
        maxX -= kArrowSize;
        break;
    default:
        break;
    }
    s.body = QRectF(minX, minY, maxX - minX, maxY - minY);
    s.gradientStart = {minX, minY};
    const bool horizontal =
        direction == QzMenuViewArrowDirectionLeft || direction == QzMenuViewArrowDirectionRight;
    s.gradientEnd = horizontal ? QPointF(maxX, minY) : QPointF(minX, maxY);
    return s;
}

Rgb startColor()
{
    Rgb start = kDefaultStartColor;
    const QColor tint = QzMenu::tintColor();
    if (tint.isValid()) {
        // Only the tint's red, green and blue count: the body stays opaque whatever its alpha.
        const QColor rgb = tint.toRgb();
        start = {rgb.redF(), rgb.greenF(), rgb.blueF()};
    }
    return start;
}

qreal defaultRatio(qreal dpr)
{
    if (dpr > 0)
        return dpr;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}
} // namespace

void QzMenuView::drawBackground(const QRectF &frame, QPainter *context) const
{
    const PanelShape s = panelShape(frame, _arrowDirection, _arrowPosition, startColor());
    context->save();
    context->setRenderHint(QPainter::Antialiasing);
    if (!s.arrow.isEmpty())
        context->fillPath(s.arrow, s.arrowColor);
    // The body goes over the arrow's 3-point overlap. Filling the rounded path with the gradient
    // is the clipped gradient fill, with antialiased edges.
    QPainterPath body;
    body.addRoundedRect(s.body, kMenuCornerRadius, kMenuCornerRadius);
    QLinearGradient gradient(s.gradientStart, s.gradientEnd);
    gradient.setColorAt(0.0, opaque(startColor()));
    gradient.setColorAt(1.0, opaque(kEndColor));
    context->fillPath(body, gradient);
    context->restore();
}

namespace {
// The shadow's rings around a rounded rectangle: from the outside in, [+r, +r/2], [+r/2, 0],
// [0, -r/2], [-r/2, -r] around its edge, their opacity rising towards the inside.
void fillShadowRings(QPainter *painter, const QRectF &body)
{
    static constexpr qreal share[] = {0.12, 0.35, 0.65, 0.88};
    const qreal step = kShadowRadius / 2;
    for (int i = 0; i < 4; ++i) {
        const qreal outer = kShadowRadius - i * step, inner = outer - step;
        auto rounded = [&](qreal grow) {
            QPainterPath p;
            const QRectF r = body.adjusted(-grow, -grow, grow, grow);
            if (r.width() > 0 && r.height() > 0) {
                const qreal radius = std::max<qreal>(kMenuCornerRadius + grow, 0);
                p.addRoundedRect(r, radius, radius);
            }
            return p;
        };
        QPainterPath ring = rounded(outer);
        ring.addPath(rounded(inner));
        ring.setFillRule(Qt::OddEvenFill);
        QColor c(0, 0, 0);
        c.setAlphaF(float(kShadowOpacity * share[i]));
        painter->fillPath(ring, c);
    }
}

// The rings of a small rounded rectangle, drawn once per pixel ratio and cut into nine pieces:
// corners of `corner` pixels, and a middle row and column one pixel thick along which the rings
// do not change, so that they stretch along a panel's sides without any error.
struct ShadowTile
{
    QImage image;
    int corner = 0; // pixels
    qreal dpr = 0;
};

const ShadowTile &shadowTile(qreal dpr)
{
    static ShadowTile tile;
    if (tile.dpr == dpr && !tile.image.isNull())
        return tile;
    // Every curve of the rings lies within kMenuCornerRadius + kShadowRadius of the outer edge.
    tile.corner = int(std::ceil((kMenuCornerRadius + kShadowRadius) * dpr));
    tile.dpr = dpr;
    const int side = 2 * tile.corner + 1;
    tile.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.image.fill(Qt::transparent);
    QPainter painter(&tile.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(dpr, dpr);
    const qreal points = side / dpr;
    fillShadowRings(&painter, QRectF(kShadowRadius, kShadowRadius, points - 2 * kShadowRadius,
                                     points - 2 * kShadowRadius));
    return tile;
}
} // namespace

void QzMenuView::paintShadow(QPainter *painter, const QRectF &frame, qreal dpr) const
{
    // A soft shadow without an offscreen blur: the body's outline, offset, as nested rings whose
    // opacity falls off over the blur radius, plus the arrow's offset triangle. Inside the rings
    // the shadow would lie under the opaque body, so it is not painted at all.
    //
    // The rings come from a small tile, drawn as images: its corners as they are, its middle
    // stretched along the sides. Filling the rings as paths on every animation frame cost more
    // than the rest of the frame at high pixel ratios: Qt's raster engine hands translucent fills
    // of tall shapes to its thread pool in slices, and on a small machine the hand-offs cost more
    // than the pixels. A panel too small for the tile's corners gets the paths.
    const PanelShape s = panelShape(frame, _arrowDirection, _arrowPosition, kDefaultStartColor);
    const QPointF offset(kShadowOffset, kShadowOffset);
    const QRectF body = s.body.translated(offset);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const ShadowTile &tile = shadowTile(dpr > 0 ? dpr : 1.0);
    const qreal k = tile.corner / tile.dpr; // a corner piece, in points
    const QRectF outer =
        body.adjusted(-kShadowRadius, -kShadowRadius, kShadowRadius, kShadowRadius);
    const QTransform toDevice = painter->deviceTransform();
    const bool axisAligned =
        toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    if (axisAligned && outer.width() >= 2 * k && outer.height() >= 2 * k) {
        // The edges of the pieces, in device pixels, on whole pixels: no seam between pieces,
        // and at the ratio the tile was drawn for each piece is copied pixel for pixel. The
        // shadow moves by less than half a device pixel for it.
        auto edges = [k](qreal from, qreal to, qreal scale, qreal shift) {
            const qreal d0 = from * scale + shift, d3 = to * scale + shift;
            const qreal e0 = std::round(d0), e3 = std::round(d3);
            const qreal piece = std::round(k * scale);
            std::array<qreal, 4> e{e0, e0 + piece, e3 - piece, e3};
            for (qreal &v : e)
                v = (v - shift) / scale; // back to points
            return e;
        };
        const auto x = edges(outer.left(), outer.right(), toDevice.m11(), toDevice.dx());
        const auto y = edges(outer.top(), outer.bottom(), toDevice.m22(), toDevice.dy());
        const qreal c = tile.corner, m = c + 1; // m: where the far corners start in the tile
        const QImage &image = tile.image;
        auto piece = [&](int col, int row, const QRectF &source) {
            const QRectF target(QPointF(x[col], y[row]), QPointF(x[col + 1], y[row + 1]));
            if (target.width() > 0 && target.height() > 0)
                painter->drawImage(target, image, source);
        };
        piece(0, 0, QRectF(0, 0, c, c));
        piece(2, 0, QRectF(m, 0, c, c));
        piece(0, 2, QRectF(0, m, c, c));
        piece(2, 2, QRectF(m, m, c, c));
        piece(1, 0, QRectF(c, 0, 1, c));
        piece(1, 2, QRectF(c, m, 1, c));
        piece(0, 1, QRectF(0, c, c, 1));
        piece(2, 1, QRectF(m, c, c, 1));
    } else {
        fillShadowRings(painter, body);
    }
    if (!s.arrow.isEmpty()) {
        QColor c(0, 0, 0);
        c.setAlphaF(float(kShadowOpacity * 0.6));
        painter->fillPath(s.arrow.translated(offset), c);
    }
    painter->restore();
}

void QzMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Device pixels per point where this painting lands (a grab or a render into an image may
    // have another ratio than the window).
    const qreal dpr = std::abs(painter.deviceTransform().m22());
    if (!graphicsEffect() || !graphicsEffect()->isEnabled()) {
        if (_alpha <= 0)
            return;
        painter.setOpacity(_alpha);
    }
    painter.translate(_paintOffset);
    // The panel is drawn for drawnSize(); while an animation shows it at another size the
    // drawing is scaled into the frame shown, so the panel grows and shrinks as a whole.
    QRectF bounds(QPointF(0, 0), _drawnSize);
    if (_drawnSize.width() > 0 && _drawnSize.height() > 0) {
        if (_presentationFrame.size() != _drawnSize)
            painter.scale(_presentationFrame.width() / _drawnSize.width(),
                          _presentationFrame.height() / _drawnSize.height());
    } else {
        bounds = QRectF(QPointF(0, 0), _presentationFrame.size());
    }
    paintShadow(&painter, bounds, dpr);
    drawBackground(bounds, &painter);
}

QImage QzMenuView::gradientImageWithSize(QSizeF size, const qreal *locations,
                                         const qreal *components, size_t count, qreal dpr)
{
    dpr = defaultRatio(dpr);
    const QSize pixels(int(std::ceil(size.width() * dpr - 1e-9)),
                       int(std::ceil(size.height() * dpr - 1e-9)));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), 0));
    for (size_t i = 0; i < count; ++i) {
        const qreal *c = components + 4 * i;
        gradient.setColorAt(locations[i],
                            QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
    }
    QPainter painter(&image);
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
    return image;
}

QImage QzMenuView::selectedImage(QSizeF size, qreal dpr)
{
    static constexpr qreal locations[] = {0.0, 1.0};
    static constexpr qreal components[] = {0.216, 0.471, 0.871, 1.0, //
                                           0.059, 0.353, 0.839, 1.0};
    return gradientImageWithSize(size, locations, components, 2, dpr);
}

QImage QzMenuView::gradientLine(QSizeF size, qreal dpr)
{
    static constexpr qreal g = qreal(0.44f); // the grey is a single-precision 0.44
    static constexpr qreal locations[] = {0.0, 0.2, 0.5, 0.8, 1.0};
    static constexpr qreal components[] = {g, g,   g, 0.1, g, g,   g, 0.4, g, g,
                                           g, 0.7, g, g,   g, 0.4, g, g,   g, 0.1};
    return gradientImageWithSize(size, locations, components, 5, dpr);
}
