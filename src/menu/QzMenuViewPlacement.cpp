// QzMenuView: where the panel goes, its life on screen, and the pick of a row.
#include "menu/QzMenuContentView.h"
#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuView.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <utility>

Q_LOGGING_CATEGORY(lcMenu, "zk.menu")

namespace {
// Smallest gap kept between the panel and the host's edges along the arrow's axis.
constexpr qreal kMenuEdgeMargin = 5.0;
constexpr int kAnimationMs = 200;

QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}
} // namespace

void QzMenuView::setupFrameInView(QWidget *view, const QRectF &rect)
{
    const QSizeF content = _contentView ? viewFrame(_contentView).size() : QSizeF(0, 0);
    const qreal W = content.width(), H = content.height();
    const qreal VW = view ? view->width() : 0, VH = view ? view->height() : 0;
    const qreal rx = rect.x(), ry = rect.y();
    const qreal midX = rx + rect.width() * 0.5, midY = ry + rect.height() * 0.5;
    const qreal maxX = rx + rect.width(), maxY = ry + rect.height();

    // Strict tests: exactly enough room is not enough. Below, then above, then right, then left.
    QzMenuViewArrowDirection direction = QzMenuViewArrowDirectionNone;
    if (H + kArrowSize < VH - maxY)
        direction = QzMenuViewArrowDirectionUp;
    else if (H + kArrowSize < ry)
        direction = QzMenuViewArrowDirectionDown;
    else if (W + kArrowSize < VW - maxX)
        direction = QzMenuViewArrowDirectionLeft;
    else if (W + kArrowSize < rx)
        direction = QzMenuViewArrowDirectionRight;
    _arrowDirection = direction;

    // The far-edge rule is applied last and wins: a panel wider than the host overhangs the
    // near edge rather than the far one.
    auto slide = [](qreal mid, qreal extent, qreal room) {
        qreal v = mid - extent * 0.5;
        if (v < kMenuEdgeMargin)
            v = kMenuEdgeMargin;
        if (extent + v + kMenuEdgeMargin > room)
            v = room - extent - kMenuEdgeMargin;
        return v;
    };

    switch (direction) {
    case QzMenuViewArrowDirectionUp:
    case QzMenuViewArrowDirectionDown: {
        const qreal x = slide(midX, W, VW);
        _arrowPosition = midX - x;
        if (direction == QzMenuViewArrowDirectionUp) {
            if (_contentView)
                setViewFrame(_contentView, QRectF(0, kArrowSize, W, H), _paintOffset);
            setFrame(QRectF(x, maxY, W, H + kArrowSize));
        } else {
            if (_contentView)
                setViewFrame(_contentView, QRectF(0, 0, W, H), _paintOffset);
            setFrame(QRectF(x, ry - (H + kArrowSize), W, H + kArrowSize));
        }
        break;
    }
    case QzMenuViewArrowDirectionLeft:
    case QzMenuViewArrowDirectionRight: {
        const qreal y = slide(midY, H, VH);
        _arrowPosition = midY - y;
        if (direction == QzMenuViewArrowDirectionLeft) {
            if (_contentView)
                setViewFrame(_contentView, QRectF(kArrowSize, 0, W, H), _paintOffset);
            setFrame(QRectF(maxX, y, W + kArrowSize, H));
        } else {
            if (_contentView)
                setViewFrame(_contentView, QRectF(0, 0, W, H), _paintOffset);
            setFrame(QRectF(rx - (W + kArrowSize), y, W + kArrowSize, H));
        }
        break;
    }
    default:
        setFrame(QRectF((VW - W) * 0.5, (VH - H) * 0.5, W, H));
        break;
    }
    update();
}

void QzMenuView::showMenuInView(QWidget *view, const QRectF &rect, const QzMenuItemList &menuItems)
{
    if (!view) {
        qCWarning(lcMenu) << "showMenuInView: no host view; the menu is not shown";
        return;
    }
    _host = view;
    _menuItems = menuItems;
    setContentView(mkContentView());
    setupFrameInView(view, rect);

    auto *overlay = new QzMenuOverlay(QRectF(view->rect()), view);
    setParent(overlay);
    overlay->raise();
    QWidget::show();
    overlay->show();
    takeOverHost(view);

    if (_contentView) {
        _contentView->hide();
    }
    const QRectF finalFrame = frame();
    const QPointF tip = arrowPoint();
    setPresentationFrame(QRectF(tip, QSizeF(1.0, 1.0)));
    QPointer<QzMenuView> guard(this);
    animate(finalFrame, 1.0, [guard] {
        if (guard && guard->_contentView)
            guard->_contentView->show();
    });
    announce(QAccessible::PopupMenuStart);
}

void QzMenuView::takeOverHost(QWidget *host)
{
    // The keyboard: every key comes to the menu from now on (keyPressEvent); where the focus was
    // is where it goes back.
    QWidget *focus = QApplication::focusWidget();
    _focusBefore = (focus && focus->window() == host->window()) ? focus : nullptr;
    setFocus(Qt::PopupFocusReason);
    // The controls under the menu: none can be operated while it is shown, whatever the input.
    _disabledInHost.clear();
    const auto children = host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child == parentWidget() || child->isWindow() || !child->isEnabledTo(host) ||
            qobject_cast<QzMenuOverlay *>(child))
            continue;
        child->setEnabled(false);
        _disabledInHost.append(child);
    }
}

void QzMenuView::releaseHost(bool restoreFocus)
{
    const auto disabled = std::exchange(_disabledInHost, {});
    for (const QPointer<QWidget> &child : disabled) {
        if (child)
            child->setEnabled(true);
    }
    const bool hadFocus = hasFocus() || (focusWidget() && isAncestorOf(focusWidget()));
    if (restoreFocus && hadFocus) {
        QWidget *back = _focusBefore.data();
        if (back && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::PopupFocusReason);
        else
            clearFocus();
    }
    _focusBefore = nullptr;
}

void QzMenuView::dismissMenu(bool animated)
{
    if (!parentWidget())
        return;
    if (!animated) {
        // A running animation ends here, its completion included, before the removal.
        finishAnimation();
        removeFromScreen();
        return;
    }
    // Already closing (a second tap while it shrinks): let that close run its course.
    if (_animation && _closing)
        return;
    finishAnimation();
    if (_contentView)
        _contentView->hide();
    // Into the arrow tip of the menu's frame, from wherever the panel is shown now (an opening
    // cut short shrinks from its half-grown frame).
    const QPointF tip = arrowPoint();
    QPointer<QzMenuView> guard(this);
    animate(QRectF(tip, QSizeF(1.0, 1.0)), 0.0, [guard] {
        if (guard)
            guard->removeFromScreen();
    });
    _closing = true;
}

void QzMenuView::removeFromScreen()
{
    if (parentWidget())
        announce(QAccessible::PopupMenuEnd);
    releaseHost();
    // The overlay leaves the host first, then the menu leaves the overlay.
    if (auto *overlay = qobject_cast<QzMenuOverlay *>(parentWidget())) {
        overlay->hide();
        overlay->setParent(nullptr);
        overlay->deleteLater();
    }
    if (parentWidget()) {
        hide();
        setParent(nullptr);
    }
    _closing = false;
}

void QzMenuView::performAction(int tag)
{
    if (!parentWidget() || _closing)
        return;
    dismissMenu(true);
    if (tag < 0 || tag >= _menuItems.size())
        return;
    // Hold the item: the action may replace this menu, and with it the item list.
    const QzMenuItemPtr item = _menuItems.at(tag);
    if (item)
        item->performAction();
}

bool QzMenuView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // No shortcut of the window fires while the menu is shown: the key comes here instead.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Before QWidget::event, which would move the focus on Tab and Shift+Tab.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void QzMenuView::keyPressEvent(QKeyEvent *event)
{
    // Every key is taken: none reaches the screen behind the menu.
    event->accept();
    if (!parentWidget() || _closing)
        return;
    QzMenuContentView *rows = rowsView();
    switch (event->key()) {
    case Qt::Key_Down:
        moveHighlight(true);
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        moveHighlight(false);
        break;
    case Qt::Key_Tab:
        moveHighlight(!(event->modifiers() & Qt::ShiftModifier));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key's repeats do not choose again (the menu is closing by then anyway).
        if (!event->isAutoRepeat() && rows && rows->highlightedRow() >= 0)
            performAction(rows->highlightedRow());
        break;
    case Qt::Key_Escape:
        if (!event->isAutoRepeat()) {
            if (auto *overlay = qobject_cast<QzMenuOverlay *>(parentWidget()))
                overlay->singleTap(); // exactly as a tap outside the menu
            else
                dismissMenu(true);
        }
        break;
    default:
        break;
    }
}

void QzMenuView::keyReleaseEvent(QKeyEvent *event)
{
    // Releases pass on: a key held before the menu opened is released where it was pressed.
    event->ignore();
}

void QzMenuView::moveHighlight(bool forward)
{
    QzMenuContentView *rows = rowsView();
    if (!rows)
        return;
    const int next = rows->nextEnabledRow(rows->highlightedRow(), forward);
    if (next >= 0)
        rows->setHighlightedRow(next);
}

void QzMenuView::announce(int event)
{
    if (!QAccessible::isActive())
        return;
    if (event == QAccessible::Focus) {
        QzMenuContentView *rows = rowsView();
        QAccessibleInterface *row = rows ? rows->accessibleRow(rows->highlightedRow()) : nullptr;
        if (!row)
            return;
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
        QAccessibleStateChangeEvent selected(row, [] {
            QAccessible::State changed;
            changed.selected = true;
            changed.focused = true;
            return changed;
        }());
        QAccessible::updateAccessibility(&selected);
        return;
    }
    QAccessibleEvent popup(this, QAccessible::Event(event));
    QAccessible::updateAccessibility(&popup);
}

void QzMenuView::animate(const QRectF &toFrame, qreal toAlpha, std::function<void()> completion)
{
    // One animation at a time: a new one cuts the running one short and runs its completion
    // first, so the steps of an opening and a closing never interleave.
    finishAnimation();
    auto *group = new QParallelAnimationGroup(this);
    auto *frameAnimation = new QPropertyAnimation(this, "presentationFrame", group);
    frameAnimation->setDuration(kAnimationMs);
    frameAnimation->setEasingCurve(easeInEaseOut());
    frameAnimation->setEndValue(toFrame);
    auto *alphaAnimation = new QPropertyAnimation(this, "alpha", group);
    alphaAnimation->setDuration(kAnimationMs);
    alphaAnimation->setEasingCurve(easeInEaseOut());
    alphaAnimation->setEndValue(toAlpha);
    // The frame the panel has from now on; the animation shows it growing or shrinking there.
    _frame = toFrame;
    _animation = group;
    _closing = false;
    _completion = std::move(completion);
    connect(group, &QAbstractAnimation::finished, this, [this, group] {
        if (_animation == group)
            finishAnimation();
    });
    group->start();
}

void QzMenuView::finishAnimation()
{
    if (!_animation)
        return;
    QParallelAnimationGroup *group = _animation;
    _animation = nullptr;
    auto completion = std::move(_completion);
    _completion = nullptr;
    group->stop();
    group->deleteLater();
    if (completion)
        completion();
}
