/*
 * Draws nothing except while held down, when the highlight image is stretched over the whole
 * button; without focus or background fill it stays otherwise transparent.
 */
#include "menu/QzMenuRowButton.h"

#include <QPainter>

QzMenuRowButton::QzMenuRowButton(int tag, const QImage &highlight, QWidget *parent)
    : QAbstractButton(parent), m_tag(tag), m_highlight(highlight)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void QzMenuRowButton::paintEvent(QPaintEvent *)
{
    if (!isDown() || m_highlight.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_highlight);
}
