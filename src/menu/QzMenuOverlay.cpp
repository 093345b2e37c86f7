#include "menu/QzMenuOverlay.h"

#include "menu/QzMenuRowButton.h"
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

bool QzMenuOverlay::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::TouchCancel)
        cancelTouch();
    return false;
}

void QzMenuOverlay::cancelTouch()
{
    // Qt follows a cancelled touch with a synthesised release, which would tap the overlay or
    // click a held row button. Forget the press, and lift held buttons without a click
    // (setDown(false) suppresses both released() and clicked()).
    m_pressed = false;
    const auto buttons = findChildren<QzMenuRowButton *>();
    for (QzMenuRowButton *button : buttons) {
        if (button->isDown())
            button->setDown(false);
    }
}
