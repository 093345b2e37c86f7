#include "menu/QzMenuContentView.h"

#include "menu/QzMenuAccessible.h"
#include "menu/QzMenuView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// The single-line size of text in a font, rounded up to whole points; 0 x 0 for no text.
QSizeF singleLineSize(const QString &text, const QFontMetricsF &metrics)
{
    if (text.isNull())
        return {0, 0};
    return {std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height())};
}

QSizeF pointSize(const QImage &image)
{
    return image.isNull() ? QSizeF(0, 0) : image.deviceIndependentSize();
}
} // namespace

QzMenuContentView::QzMenuContentView(const QFont &font, qreal ratio, QWidget *parent)
    : QWidget(parent), m_font(font), m_ratio(ratio > 0 ? ratio : 1.0)
{
    // Nothing but paintEvent draws here: no background from a palette or a style sheet.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

QzMenuContentView::~QzMenuContentView()
{
    for (QAccessible::Id id : std::as_const(m_accessibleRows)) {
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
}

void QzMenuContentView::layOut(const QzMenuItemList &items)
{
    const QFontMetricsF metrics(m_font);

    // The image column: the widest image plus 10, or nothing when no item has an image.
    qreal wi = 0;
    for (const auto &item : items) {
        const qreal w = item ? pointSize(item->image()).width() : 0;
        if (w > wi)
            wi = w;
    }
    if (wi != 0)
        wi += 10;

    // Every row gets the width and height of the largest item.
    qreal W = 0, H = 0;
    QList<QSizeF> titles;
    titles.reserve(items.size());
    for (const auto &item : items) {
        const QSizeF title = item ? singleLineSize(item->title(), metrics) : QSizeF(0, 0);
        titles.append(title);
        if (!item)
            continue;
        const QSizeF image = pointSize(item->image());
        const qreal height = std::max(title.height(), image.height()) + 10;
        qreal width = title.width() + 40;
        if (item->enabled() || !item->image().isNull())
            width += wi;
        H = std::max(H, height);
        W = std::max(W, width);
    }
    W = std::max<qreal>(W, 32);
    H = std::max<qreal>(H, 32);
    const qreal xt = 20 + wi;
    const qreal wt = W - xt - 20;

    m_rows.clear();
    m_rows.reserve(items.size());
    qreal y = 10;
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        const QzMenuItemPtr &item = items.at(i);
        Row row;
        row.item = item;
        row.enabled = item && item->enabled();
        row.frame = QRectF(0, y, W, H);
        if (row.enabled)
            row.buttonFrame = QRectF(0, 0, W, H);
        const bool hasImage = item && !item->image().isNull();
        if (item && !item->title().isEmpty()) {
            row.title = item->title();
            row.titleFrame = (!row.enabled && !hasImage) ? QRectF(20, 5, W - 40, H - 10)
                                                         : QRectF(xt, 5, wt, H - 10);
            row.titleColor = item->foreColor().isValid() ? item->foreColor() : QColor(Qt::white);
            Qt::Alignment alignment = item->alignment();
            if (!(alignment & Qt::AlignHorizontal_Mask))
                alignment |= Qt::AlignLeft;
            if (!(alignment & Qt::AlignVertical_Mask))
                alignment |= Qt::AlignVCenter;
            row.alignment = alignment;
        }
        if (hasImage) {
            row.image = item->image();
            row.imageFrame = QRectF(20, 5, wi, H - 10);
        }
        if (i < count - 1) {
            row.separatorFrame = QRectF(20, H + 1, W - 40, 1);
            y += 2;
        }
        y += H;
        m_rows.append(row);
    }
    m_size = QSizeF(W, y + 10);
    m_highlightSize = QSizeF(W, H + 2);
    m_separatorSize = QSizeF(W - 40, 1);
    renderImages(m_ratio);
    m_accessibleRows = QList<QAccessible::Id>(m_rows.size(), 0);
    m_pressed = -1;
    m_pressedInside = false;
    m_highlighted = -1;
    resize(QSizeF(std::ceil(m_size.width()), std::ceil(m_size.height())).toSize());
    update();
}

void QzMenuContentView::renderImages(qreal ratio)
{
    m_ratio = ratio;
    m_highlight = QzMenuView::selectedImage(m_highlightSize, ratio);
    m_separator = QzMenuView::gradientLine(m_separatorSize, ratio);
}

int QzMenuContentView::enabledRowAt(QPointF point) const
{
    // Rows are sorted top to bottom and do not overlap: find the first that ends below point.
    auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), point.y(),
                               [](const Row &row, qreal y) { return row.frame.bottom() <= y; });
    if (it == m_rows.cend() || !it->enabled)
        return -1;
    const QRectF button = it->buttonFrame.translated(it->frame.topLeft());
    return button.contains(point) ? int(it - m_rows.cbegin()) : -1;
}

QRectF QzMenuContentView::rowRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row &r = m_rows.at(row);
    // The row and its separator below it.
    return r.frame.adjusted(0, 0, 0, 2);
}

void QzMenuContentView::updateRow(int row)
{
    if (row >= 0)
        update(rowRect(row).toAlignedRect());
}

bool QzMenuContentView::isRowHighlighted(int row) const
{
    return row >= 0 && (row == m_highlighted || row == pressedRow());
}

void QzMenuContentView::setHighlightedRow(int row)
{
    if (row < -1 || row >= m_rows.size() || row == m_highlighted)
        return;
    const int old = m_highlighted;
    m_highlighted = row;
    updateRow(old);
    updateRow(row);
    Q_EMIT highlightChanged(row);
}

int QzMenuContentView::nextEnabledRow(int from, bool forward) const
{
    const int count = int(m_rows.size());
    if (count == 0)
        return -1;
    int at = from;
    if (at < 0 || at >= count)
        at = forward ? -1 : count;
    for (int step = 0; step < count; ++step) {
        at = forward ? at + 1 : at - 1;
        if (at >= count)
            at = 0;
        if (at < 0)
            at = count - 1;
        if (m_rows.at(at).enabled)
            return at;
    }
    return -1;
}

void QzMenuContentView::cancelPress()
{
    const int old = m_pressed;
    m_pressed = -1;
    m_pressedInside = false;
    updateRow(old);
}

QAccessibleInterface *QzMenuContentView::accessibleRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    QAccessible::Id &id = m_accessibleRows[row];
    if (!id)
        id = QAccessible::registerAccessibleInterface(new QzMenuRowAccessible(this, row));
    return QAccessible::accessibleInterface(id);
}

void QzMenuContentView::mousePressEvent(QMouseEvent *event)
{
    const int row = event->button() == Qt::LeftButton ? enabledRowAt(event->position()) : -1;
    if (row < 0) {
        // Not on a row's button: the menu view and the overlay below decide (a tap closes).
        event->ignore();
        return;
    }
    event->accept();
    m_pressed = row;
    m_pressedInside = true;
    updateRow(row);
}

void QzMenuContentView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0) {
        event->ignore();
        return;
    }
    event->accept();
    // As a button: the highlight goes while the pointer is outside the row, and comes back.
    const bool inside = enabledRowAt(event->position()) == m_pressed;
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        updateRow(m_pressed);
    }
}

void QzMenuContentView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed < 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const int row = m_pressed;
    const bool inside = enabledRowAt(event->position()) == row;
    cancelPress();
    if (inside)
        Q_EMIT picked(row);
}

void QzMenuContentView::changeEvent(QEvent *event)
{
    // A hidden or disabled view loses its press, as a button would, without a pick.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelPress();
    QWidget::changeEvent(event);
}

void QzMenuContentView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The ratio this painting lands on (a grab or a render may differ from the screen's).
    const qreal ratio = std::abs(painter.deviceTransform().m22());
    if (ratio > 0 && std::abs(ratio - m_ratio) > 1e-6)
        renderImages(ratio);
    const QRectF exposed = QRectF(event->rect());
    painter.setFont(m_font);
    const int count = int(m_rows.size());
    // Only the rows that the exposed area reaches (with their separators below them).
    auto first =
        std::lower_bound(m_rows.cbegin(), m_rows.cend(), exposed.top(),
                         [](const Row &row, qreal y) { return row.frame.bottom() + 2 <= y; });
    for (int i = int(first - m_rows.cbegin()); i < count; ++i) {
        const Row &row = m_rows.at(i);
        if (row.frame.top() >= exposed.bottom())
            break;
        const QPointF origin = row.frame.topLeft();
        if (row.enabled && isRowHighlighted(i) && !m_highlight.isNull()) {
            // The highlight image is 2 points taller than the row; it is scaled into the row.
            painter.drawImage(row.buttonFrame.translated(origin), m_highlight);
        }
        if (!row.title.isEmpty()) {
            painter.setPen(row.titleColor);
            painter.drawText(row.titleFrame.translated(origin),
                             int(row.alignment) | Qt::TextSingleLine, row.title);
        }
        if (!row.image.isNull()) {
            // The image at its own size, centred in the image column and cut to it.
            const QRectF column = row.imageFrame.translated(origin);
            QRectF at(QPointF(0, 0), row.image.deviceIndependentSize());
            at.moveCenter(column.center());
            painter.save();
            painter.setClipRect(column);
            painter.drawImage(at.topLeft(), row.image);
            painter.restore();
        }
        if (!row.separatorFrame.isNull() && !m_separator.isNull())
            painter.drawImage(row.separatorFrame.topLeft() + origin, m_separator);
    }
}
