/*
 * Turns the attached button's touch signals into long-press states and calls one action when a
 * state is reached. Button::touchBegan starts a single-shot timer, and its expiry moves the state
 * to Began. Button::touchEnded reports Ended or Cancelled, and only after Began. The event filter
 * on the button records where the pointer was pressed and stops the timer once the pointer has
 * moved too far. Each state change that is reported goes through setState(), which runs either the
 * callable or the method found by name.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include "platform/core/TargetAction.h"
#include "platform/ui/Button.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTimer>

Q_LOGGING_CATEGORY(lcLongPress, "zk.views.longpress")

namespace platform {

LongPressGestureRecognizer::LongPressGestureRecognizer(QObject *target,
                                                       const QByteArray &actionName,
                                                       QObject *parent)
    : QObject(parent), m_target(target)
{
    // With a null target (the callable constructor), no warning is logged, because the warning
    // needs a target to name.
    m_method = actionMethod(target, actionName);
    if (target && !m_method.isValid())
        qCWarning(lcLongPress) << "no action" << actionName << "on"
                               << target->metaObject()->className();
    // The timer is a child of this recogniser, so it moves with it when attachToView() reparents
    // it to a button.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LongPressGestureRecognizer::recognise);
}

LongPressGestureRecognizer::LongPressGestureRecognizer(
    QObject *context, std::function<void(LongPressGestureRecognizer *)> action, QObject *parent)
    : LongPressGestureRecognizer(nullptr, QByteArray(), parent)
{
    // m_target is reused as the callable's context. m_hasContext tells a context that has since
    // been destroyed apart from one that was never given.
    m_target = context;
    m_hasContext = context != nullptr;
    m_action = std::move(action);
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

void LongPressGestureRecognizer::setMinimumPressDuration(double seconds)
{
    // A negative duration is clamped to zero, so the press is recognised on the next timer run.
    m_duration = seconds < 0 ? 0 : seconds;
}

void LongPressGestureRecognizer::attachToView(Button *button)
{
    // Attaching to the current view again, or to null, changes nothing.
    if (!button || button == m_view)
        return;
    // The old view's signals and event filter are detached first, so a touch on it can no longer
    // drive this recogniser.
    if (m_view) {
        disconnect(m_view, nullptr, this, nullptr);
        m_view->removeEventFilter(this);
    }
    // Stops a pending timer so that a press on the old view cannot reach Began on the new one.
    reset();
    m_view = button;
    // The button becomes the owner, so deleting the button deletes the recogniser.
    setParent(button);
    connect(button, &Button::touchBegan, this, &LongPressGestureRecognizer::touchBegan);
    connect(button, &Button::touchEnded, this, &LongPressGestureRecognizer::touchEnded);
    button->installEventFilter(this);
}

bool LongPressGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Event filters see the press before the button handles it, so the position is stored
            // before touchBegan() starts the timer.
            m_pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_haveCurrentPosition = true;
        } else if (event->type() == QEvent::MouseMove && m_timer->isActive() &&
                   m_haveCurrentPosition) {
            const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
            // For example, a press at (10,10) that moves to (16,15) has a Manhattan distance of
            // 11, which exceeds the default of 10 and fails the gesture.
            if ((p - m_pressPosition).manhattanLength() > m_allowableMovement) {
                m_timer->stop();
                m_state = Failed; // no action for a failed gesture
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void LongPressGestureRecognizer::touchBegan()
{
    // The duration is rounded to the nearest millisecond: 0.5 s gives 500 ms, and 0.0004 s gives 0
    // ms.
    m_state = Possible;
    // A keyboard touch has no pointer position (the press filter did not run): movement is
    // not checked then.
    m_timer->start(int(m_duration * 1000.0 + 0.5));
}

void LongPressGestureRecognizer::touchEnded(bool cancelled)
{
    // A timer that is still running means the press ended before it was recognised.
    const bool wasPending = m_timer->isActive();
    m_timer->stop();
    m_haveCurrentPosition = false;
    if (m_state == Began || m_state == Changed) {
        // The action may delete this recogniser, and then nothing here may touch it again.
        QPointer<LongPressGestureRecognizer> self(this);
        setState(cancelled ? Cancelled : Ended);
        if (!self)
            return;
    } else if (wasPending) {
        m_state = Failed;
    }
    // Every ended touch leaves the recogniser ready for the next press.
    m_state = Possible;
}

void LongPressGestureRecognizer::recognise()
{
    // A gesture that failed by moving, or one already in Began, is not started again.
    if (m_state != Possible)
        return;
    setState(Began);
}

void LongPressGestureRecognizer::setState(State state)
{
    m_state = state;
    if (m_action) {
        // A callable whose context is gone is skipped, but the new state is still recorded.
        if (m_hasContext && !m_target)
            return;
        m_action(this);
        return;
    }
    invokeAction(m_method, m_target.data(), this);
}

void LongPressGestureRecognizer::reset()
{
    m_timer->stop();
    m_state = Possible;
}

} // namespace platform
