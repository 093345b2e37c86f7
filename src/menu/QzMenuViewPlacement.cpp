// QzMenuView: where the panel goes, its life on screen, and the pick of a row.
#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuRowButton.h"
#include "menu/QzMenuView.h"

#include <QEasingCurve>
#include <QLoggingCategory>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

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
    _menuItems = menuItems;
    setContentView(mkContentView());
    setupFrameInView(view, rect);

    auto *overlay = new QzMenuOverlay(QRectF(view->rect()), view);
    setParent(overlay);
    overlay->raise();
    QWidget::show();
    overlay->show();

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
}

void QzMenuView::performAction(QObject *sender)
{
    auto *button = qobject_cast<QzMenuRowButton *>(sender);
    dismissMenu(true);
    if (!button || button->tag() < 0 || button->tag() >= _menuItems.size())
        return;
    // Hold the item: the action may replace this menu, and with it the item list.
    const QzMenuItemPtr item = _menuItems.at(button->tag());
    if (item)
        item->performAction();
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
