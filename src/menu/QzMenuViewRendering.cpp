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

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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
// The shadow is the panel's silhouette (body and arrow), moved by the offset, blurred with a
// Gaussian of standard deviation kShadowSigma, at kShadowOpacity.

// The share of a unit Gaussian below x.
double normalBelow(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Blurs a coverage map of w x h values in place, separably, each pixel weighted by the share of
// the Gaussian that falls on it; what lies beyond the map counts as empty.
void gaussianBlur(std::vector<float> &map, int w, int h, qreal sigmaPixels)
{
    const int r = int(std::ceil(3 * sigmaPixels));
    std::vector<float> kernel(size_t(2 * r + 1));
    double total = 0;
    for (int i = -r; i <= r; ++i) {
        const double share =
            normalBelow((i + 0.5) / sigmaPixels) - normalBelow((i - 0.5) / sigmaPixels);
        kernel[size_t(i + r)] = float(share);
        total += share;
    }
    for (float &k : kernel)
        k = float(k / total);
    std::vector<float> pass(map.size());
    for (int y = 0; y < h; ++y) {
        const float *row = map.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            const int from = std::max(-r, -x), to = std::min(r, w - 1 - x);
            for (int i = from; i <= to; ++i)
                sum += row[x + i] * kernel[size_t(i + r)];
            pass[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            const int from = std::max(-r, -y), to = std::min(r, h - 1 - y);
            for (int i = from; i <= to; ++i)
                sum += pass[size_t(y + i) * size_t(w) + size_t(x)] * kernel[size_t(i + r)];
            map[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
    }
}

// The shadow of a silhouette over a window (points), as an image at dpr: the silhouette filled
// (antialiased) into a coverage map reaching kShadowReach beyond the window, blurred, cut to the
// window, black at kShadowOpacity times the blurred coverage.
QImage shadowImage(const QPainterPath &silhouette, const QRectF &window, qreal dpr)
{
    const int margin = int(std::ceil(kShadowReach * dpr));
    const int w = int(std::lround(window.width() * dpr)),
              h = int(std::lround(window.height() * dpr));
    if (w <= 0 || h <= 0)
        return {};
    const int mw = w + 2 * margin, mh = h + 2 * margin;
    QImage coverage(mw, mh, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(margin, margin);
        painter.scale(dpr, dpr);
        painter.translate(-window.topLeft());
        painter.fillPath(silhouette, QColor(0, 0, 0, 255));
    }
    std::vector<float> map(size_t(mw) * size_t(mh));
    for (int y = 0; y < mh; ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < mw; ++x)
            map[size_t(y) * size_t(mw) + size_t(x)] = line[x] / 255.0f;
    }
    gaussianBlur(map, mw, mh, kShadowSigma * dpr);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float v = map[size_t(y + margin) * size_t(mw) + size_t(x + margin)];
            const int alpha = std::clamp(int(std::lround(255.0 * kShadowOpacity * v)), 0, 255);
            line[x] = qRgba(0, 0, 0, alpha); // black: premultiplied as it is
        }
    }
    return image;
}

QPainterPath roundedBody(const QRectF &body)
{
    QPainterPath path;
    if (body.width() > 0 && body.height() > 0)
        path.addRoundedRect(body, kMenuCornerRadius, kMenuCornerRadius);
    return path;
}

// The shadow of a rounded rectangle, made once per pixel ratio and cut into nine pieces: corners
// of `corner` pixels, and a middle row and column one pixel thick along which the shadow does not
// change, so that they stretch along a panel's sides without any error. The rectangle lies
// kShadowReach inside the tile's edges.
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
    // The corner's curve and the blur's reach on both sides of it lie within this many pixels of
    // the tile's corner; beyond, the shadow of a straight side is the same along it.
    tile.corner = int(std::ceil((kMenuCornerRadius + 2 * kShadowReach) * dpr)) + 1;
    tile.dpr = dpr;
    const qreal side = (2 * tile.corner + 1) / dpr; // points
    const QRectF window(0, 0, side, side);
    tile.image = shadowImage(
        roundedBody(window.adjusted(kShadowReach, kShadowReach, -kShadowReach, -kShadowReach)),
        window, dpr);
    return tile;
}
} // namespace

void QzMenuView::paintShadow(QPainter *painter, const QRectF &frame, qreal dpr) const
{
    // The shadow of the body comes from pieces of a small tile (its corners as they are, its
    // middle stretched along the sides); the arrow's, where the arrow and the body cast a shadow
    // together, from an image of that area made once per panel. Blurring the whole panel on
    // every frame, or filling its shadow as paths, cost more than the rest of a frame at high
    // pixel ratios. Inside the body the shadow is hidden by the opaque body and is not painted.
    // A panel too small for the tile's corners gets one image of its whole shadow.
    const PanelShape s = panelShape(frame, _arrowDirection, _arrowPosition, kDefaultStartColor);
    const QPointF offset(kShadowOffset, kShadowOffset);
    const QRectF body = s.body.translated(offset);
    const ShadowTile &tile = shadowTile(dpr > 0 ? dpr : 1.0);
    const qreal k = tile.corner / tile.dpr; // a corner piece, in points
    const QRectF outer = body.adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
    const QTransform toDevice = painter->deviceTransform();
    const bool axisAligned =
        toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    const bool pieces = axisAligned && outer.width() >= 2 * k && outer.height() >= 2 * k;

    // The image of the arrow's area (or of the whole shadow, without pieces), kept while the
    // panel keeps its size, its arrow and the ratio.
    ArrowShadow &cached = _arrowShadow;
    const int kind = pieces ? int(_arrowDirection) : -2;
    if (cached.size != frame.size() || cached.direction != kind ||
        cached.position != _arrowPosition || cached.dpr != tile.dpr) {
        cached = ArrowShadow{frame.size(), kind, _arrowPosition, tile.dpr, {}, {}};
        QPainterPath silhouette = roundedBody(s.body);
        silhouette.addPath(s.arrow);
        silhouette.setFillRule(Qt::WindingFill);
        silhouette.translate(offset);
        QRectF window;
        if (!pieces)
            window = outer;
        else if (!s.arrow.isEmpty())
            window = s.arrow.boundingRect().translated(offset).adjusted(
                -kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
        if (!window.isEmpty()) {
            // On whole pixels of the panel's own grid.
            const qreal px = 1 / tile.dpr;
            window = QRectF(
                QPointF(std::floor(window.left() / px) * px, std::floor(window.top() / px) * px),
                QPointF(std::ceil(window.right() / px) * px, std::ceil(window.bottom() / px) * px));
            cached.window = window;
            cached.image = shadowImage(silhouette.simplified(), window, tile.dpr);
        }
    }

    painter->save();
    if (pieces) {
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
        // The arrow's area is the image's: a piece that reaches into it is drawn around it.
        const QRectF hole = cached.window;
        auto piece = [&](int col, int row, const QRectF &source) {
            const QRectF target(QPointF(x[col], y[row]), QPointF(x[col + 1], y[row + 1]));
            if (target.width() <= 0 || target.height() <= 0)
                return;
            const QRectF cut = target.intersected(hole);
            if (cut.isEmpty()) {
                painter->drawImage(target, image, source);
                return;
            }
            const qreal sx = source.width() / target.width();
            const qreal sy = source.height() / target.height();
            const QRectF parts[] = {
                {target.topLeft(), QPointF(target.right(), cut.top())},
                {QPointF(target.left(), cut.bottom()), target.bottomRight()},
                {QPointF(target.left(), cut.top()), cut.bottomLeft()},
                {cut.topRight(), QPointF(target.right(), cut.bottom())},
            };
            for (const QRectF &part : parts) {
                if (part.width() <= 0 || part.height() <= 0)
                    continue;
                painter->drawImage(part, image,
                                   QRectF(source.left() + (part.left() - target.left()) * sx,
                                          source.top() + (part.top() - target.top()) * sy,
                                          part.width() * sx, part.height() * sy));
            }
        };
        piece(0, 0, QRectF(0, 0, c, c));
        piece(2, 0, QRectF(m, 0, c, c));
        piece(0, 2, QRectF(0, m, c, c));
        piece(2, 2, QRectF(m, m, c, c));
        piece(1, 0, QRectF(c, 0, 1, c));
        piece(1, 2, QRectF(c, m, 1, c));
        piece(0, 1, QRectF(0, c, c, 1));
        piece(2, 1, QRectF(m, c, c, 1));
    }
    if (!cached.image.isNull())
        painter->drawImage(cached.window, cached.image);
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
