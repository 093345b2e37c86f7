#include "menu/QzMenuOverlay.h"

#include "menu/QzMenuContentView.h"
#include "menu/QzMenuView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

namespace {
// How far a press may move before its release no longer counts as a tap, in points.
constexpr qreal kTapSlop = 10.0;
} // namespace

QzMenuOverlay::QzMenuOverlay(const QRectF &frame, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());
    QCoreApplication::instance()->installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
}

void QzMenuOverlay::singleTap()
{
    QPointer<QzMenuOverlay> guard(this);
    const auto kids = children();
    for (QObject *child : kids) {
        if (auto *menu = qobject_cast<QzMenuView *>(child))
            menu->dismissMenu(true);
        if (!guard)
            return;
    }
}

void QzMenuOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPosition = event->position();
    }
    event->accept();
}

void QzMenuOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A finger that moved away is a drag, not a tap.
    if ((event->position() - m_pressPosition).manhattanLength() > kTapSlop)
        return;
    singleTap();
}

bool QzMenuOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::TouchCancel)
        cancelTouch();
    else if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return false;
}

void QzMenuOverlay::cancelTouch()
{
    // Qt follows a cancelled touch with a synthesised release, which would tap the overlay or
    // pick a held row. Forget the press, and the rows' presses, so that the release does nothing.
    m_pressed = false;
    const auto rows = findChildren<QzMenuContentView *>();
    for (QzMenuContentView *content : rows)
        content->cancelPress();
}
