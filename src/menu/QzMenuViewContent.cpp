// QzMenuView: building the rows of the content view.
#include "menu/QzMenu.h"
#include "menu/QzMenuRowButton.h"
#include "menu/QzMenuView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {
QFont defaultTitleFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(16);
    return font;
}

// The size of text drawn on one line in font, rounded up to whole points.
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

// The title, image and separator labels lie over the row's button and must let presses through
// to it.
void letPressesThrough(QWidget *w)
{
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}
} // namespace

std::unique_ptr<QWidget> QzMenuView::mkContentView()
{
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    if (_menuItems.isEmpty())
        return nullptr;

    const QFont font = QzMenu::titleFont().value_or(defaultTitleFont());
    const QFontMetricsF metrics(font);

    qreal wi = 0;
    for (const auto &item : _menuItems) {
        const qreal w = item ? pointSize(item->image()).width() : 0;
        if (w > wi)
            wi = w;
    }
    if (wi != 0)
        wi += 10;

    qreal W = 0, H = 0;
    for (const auto &item : _menuItems) {
        if (!item)
            continue;
        const QSizeF title = singleLineSize(item->title(), metrics);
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

    const QImage highlight = selectedImage(QSizeF(W, H + 2));
    const QSizeF separatorSize(W - 40, 1);
    const QImage separator = gradientLine(separatorSize);
    const QPixmap separatorPixmap = QPixmap::fromImage(separator);

    auto content = std::make_unique<QWidget>();
    content->setAttribute(Qt::WA_NoSystemBackground);
    setViewFrame(content.get(), QRectF());

    qreal y = 10;
    const int count = int(_menuItems.size());
    for (int i = 0; i < count; ++i) {
        const QzMenuItemPtr &item = _menuItems.at(i);
        const bool enabled = item && item->enabled();
        const bool hasImage = item && !item->image().isNull();

        auto *row = new QWidget(content.get());
        row->setObjectName(QStringLiteral("row"));
        row->setAttribute(Qt::WA_NoSystemBackground);
        const bool separated = i < count - 1;
        setViewFrame(row, QRectF(0, y, W, H));
        // Qt clips children to their parent: the row widget reaches 2 points further down, over
        // the gap where its separator lies. Its frame stays the row.
        row->resize(row->width(), int(std::lround(H + 2)));

        if (enabled) {
            auto *button = new QzMenuRowButton(i, highlight, row);
            setViewFrame(button, QRectF(0, 0, W, H));
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { performAction(button); });
        }
        if (item && !item->title().isEmpty()) {
            auto *label = new QLabel(row);
            label->setObjectName(QStringLiteral("title"));
            label->setTextFormat(Qt::PlainText);
            label->setText(item->title());
            label->setFont(font);
            Qt::Alignment alignment = item->alignment();
            if (!(alignment & Qt::AlignHorizontal_Mask))
                alignment |= Qt::AlignLeft;
            if (!(alignment & Qt::AlignVertical_Mask))
                alignment |= Qt::AlignVCenter;
            label->setAlignment(alignment);
            QPalette palette = label->palette();
            const QColor color =
                item->foreColor().isValid() ? item->foreColor() : QColor(Qt::white);
            palette.setColor(QPalette::WindowText, color);
            label->setPalette(palette);
            letPressesThrough(label);
            setViewFrame(label, (!enabled && !hasImage) ? QRectF(20, 5, W - 40, H - 10)
                                                        : QRectF(xt, 5, wt, H - 10));
        }
        if (hasImage) {
            // The image at its own size, centred in the image column and cut to it.
            auto *imageView = new QLabel(row);
            imageView->setObjectName(QStringLiteral("image"));
            imageView->setPixmap(QPixmap::fromImage(item->image()));
            imageView->setAlignment(Qt::AlignCenter);
            letPressesThrough(imageView);
            setViewFrame(imageView, QRectF(20, 5, wi, H - 10));
        }
        if (separated) {
            auto *line = new QLabel(row);
            line->setObjectName(QStringLiteral("separator"));
            line->setPixmap(separatorPixmap);
            line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            letPressesThrough(line);
            setViewFrame(line, QRectF(QPointF(20, H + 1), separatorSize));
            y += 2;
        }
        y += H;
    }
    setViewFrame(content.get(), QRectF(0, 0, W, y + 10));
    return content;
}
