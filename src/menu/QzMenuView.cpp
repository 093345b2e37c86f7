#include "menu/QzMenuView.h"

#include "menu/QzMenuAccessible.h"
#include "menu/QzMenuContentView.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QVariant>

#include <cmath>

namespace {
// The exact frame of a view made by the layout, kept beside Qt's integer geometry.
constexpr char kFrameProperty[] = "qzFrame";
} // namespace

QzMenuView::QzMenuView(QWidget *parent) : QWidget(parent)
{
    // Clear background: nothing is filled behind what paintEvent draws.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Takes the keyboard only when shown (showMenuInView), never by a click or Tab.
    setFocusPolicy(Qt::NoFocus);
    qzInstallMenuAccessibility();
    // Alpha fades the view and everything in it, the shadow included: one opacity effect on the
    // view; the shadow is painted by the view itself, so it needs no effect of its own. See
    // updateFade() for when the effect is switched on.
    _opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(_opacity);
    setAlpha(0.0);
    setFrame(QRectF());
}

QzMenuView::~QzMenuView()
{
    // A running animation must not call back into a half-destroyed view.
    if (_animation)
        _animation->stop();
    // Destroyed while shown: the host's controls are given back all the same (the focus is
    // not moved from a destructor: the host may be going too).
    releaseHost(false);
}

void QzMenuView::setArrow(QzMenuViewArrowDirection direction, qreal position)
{
    _arrowDirection = direction;
    _arrowPosition = position;
    update();
}

void QzMenuView::setContentView(std::unique_ptr<QWidget> view)
{
    if (_contentView && _contentView != view.get()) {
        _contentView->hide();
        _contentView->setParent(nullptr);
        _contentView->deleteLater();
    }
    _contentView = view.release();
    if (_contentView) {
        _contentView->setParent(this);
        setViewFrame(_contentView, viewFrame(_contentView), _paintOffset);
        _contentView->show();
    }
}

QzMenuContentView *QzMenuView::rowsView() const
{
    return qobject_cast<QzMenuContentView *>(_contentView.data());
}

void QzMenuView::setFrame(const QRectF &frame)
{
    _frame = frame;
    _presentationFrame = frame;
    _drawnSize = frame.size();
    applyGeometry();
}

void QzMenuView::setPresentationFrame(const QRectF &frame)
{
    _presentationFrame = frame;
    applyGeometry();
}

void QzMenuView::applyGeometry()
{
    // The widget starts at the whole point at or before the frame's origin and reaches far
    // enough right and down for the shadow; painting is shifted by the fraction left over.
    const QRectF shown = _presentationFrame;
    const QRectF outer(shown.x(), shown.y(), std::max<qreal>(shown.width(), 0) + kShadowExtent,
                       std::max<qreal>(shown.height(), 0) + kShadowExtent);
    const QRect geometry = outer.toAlignedRect();
    _paintOffset = shown.topLeft() - QPointF(geometry.topLeft());
    setGeometry(geometry);
    if (_contentView)
        setViewFrame(_contentView, viewFrame(_contentView), _paintOffset);
    update();
}

void QzMenuView::setAlpha(qreal alpha)
{
    _alpha = alpha;
    _opacity->setOpacity(alpha);
    updateFade();
    update();
}

void QzMenuView::updateFade()
{
    // The effect renders the view and its children offscreen on every frame, which is costly at
    // high pixel ratios. While no child is visible (the rows are hidden during both animations)
    // the view fades its own painting instead (paintEvent), which looks the same.
    if (!_opacity)
        return; // still being built
    bool childShown = false;
    for (QObject *child : children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isHidden()) {
            childShown = true;
            break;
        }
    }
    _opacity->setEnabled(_alpha < 1.0 && childShown);
}

void QzMenuView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    updateFade();
}

bool QzMenuView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->parent() == this &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        updateFade();
    return QWidget::eventFilter(watched, event);
}

QPointF QzMenuView::arrowPoint() const
{
    const QRectF f = _frame;
    switch (_arrowDirection) {
    case QzMenuViewArrowDirectionUp:
        return {f.left() + _arrowPosition, f.top()};
    case QzMenuViewArrowDirectionDown:
        return {f.left() + _arrowPosition, f.bottom()};
    case QzMenuViewArrowDirectionLeft:
        return {f.left(), f.top() + _arrowPosition};
    case QzMenuViewArrowDirectionRight:
        return {f.right(), f.top() + _arrowPosition};
    default:
        return f.center();
    }
}

QRectF QzMenuView::viewFrame(const QWidget *view)
{
    if (!view)
        return {};
    const QVariant v = view->property(kFrameProperty);
    return v.isValid() ? v.toRectF() : QRectF(view->geometry());
}

qreal QzMenuView::screenRatio() const
{
    const QWidget *on = _host ? _host.data() : this;
    return on->devicePixelRatioF();
}

void QzMenuView::setViewFrame(QWidget *view, const QRectF &frame, QPointF offset)
{
    view->setProperty(kFrameProperty, frame);
    view->setGeometry(frame.translated(offset).toRect());
}
