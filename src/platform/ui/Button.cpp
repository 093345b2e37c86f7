#include "platform/ui/Button.h"

#include "platform/core/TargetAction.h"
#include "platform/ui/LongPressGestureRecognizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSet>

Q_LOGGING_CATEGORY(lcButton, "zk.views.button")

namespace platform {

namespace {

// Every live button, so that a system touch cancellation (delivered to whichever widget or
// window had the touch) can end the touch of the button that tracks it.
QSet<Button *> &liveButtons()
{
    static QSet<Button *> buttons;
    return buttons;
}

class TouchCancelFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::TouchCancel) {
            const auto buttons = liveButtons();
            for (Button *b : buttons) {
                if (liveButtons().contains(b))
                    b->cancelTouch();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QString mnemonicFree(QString title)
{
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

Button::Button(QWidget *parent) : QPushButton(parent)
{
    installCancelFilter();
    liveButtons().insert(this);
    connect(this, &QAbstractButton::pressed, this, &Button::onPressed);
    connect(this, &QAbstractButton::released, this, &Button::onReleased);
    connect(this, &QAbstractButton::clicked, this, &Button::onClicked);
}

Button::~Button()
{
    liveButtons().remove(this);
}

void Button::installCancelFilter()
{
    static QPointer<QObject> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TouchCancelFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

bool Button::addTarget(QObject *target, const QByteArray &actionName, ControlEvents events)
{
    if (!target)
        return false;
    const QMetaMethod found = actionMethod(target, actionName);
    if (!found.isValid()) {
        qCWarning(lcButton) << "no action" << actionName << "on"
                            << target->metaObject()->className();
        return false;
    }
    Pair p;
    p.target = target;
    p.method = found;
    p.events = events;
    m_pairs.append(p);
    return true;
}

void Button::addAction(QObject *context, std::function<void(Button *)> action, ControlEvents events)
{
    Pair p;
    p.target = context;
    p.hasContext = context != nullptr;
    p.action = std::move(action);
    p.events = events;
    m_pairs.append(p);
}

void Button::removeTarget(QObject *target)
{
    m_pairs.removeIf([target](const Pair &p) { return p.target == target; });
}

QList<QByteArray> Button::actionsForTarget(QObject *target, ControlEvent event) const
{
    QList<QByteArray> names;
    for (const Pair &p : m_pairs) {
        if (p.target == target && (p.events & event) && p.method.isValid())
            names.append(p.method.name());
    }
    return names;
}

void Button::setTitle(const QString &title, ControlState state)
{
    const int i = int(state);
    if (i < 0 || i > 2)
        return;
    m_titles[i] = title;
    m_titleSet[i] = true;
    if (state == Normal)
        setText(mnemonicFree(title));
}

QString Button::title(ControlState state) const
{
    const int i = int(state);
    if (i >= 0 && i <= 2 && m_titleSet[i])
        return m_titles[i];
    if (state != Normal)
        return title(Normal);
    QString shown = text();
    return shown.replace(QLatin1String("&&"), QLatin1String("&"));
}

void Button::beginTouch()
{
    if (m_tracking || !isEnabled() || !isVisible())
        return;
    m_programmatic = true;
    setDown(true);
    startTouch();
}

void Button::endTouch(bool inside)
{
    if (!m_tracking || !m_programmatic)
        return;
    setDown(false);
    QPointer<Button> self(this);
    if (inside) {
        sendActions(TouchUpInside);
        if (!self)
            return;
    }
    if (m_tracking)
        finishTouch(false);
}

void Button::cancelTouch()
{
    if (!m_tracking)
        return;
    if (m_pointerDown)
        m_cancelled = true;
    // setDown(false) also keeps QAbstractButton from reporting a click for this touch.
    setDown(false);
    finishTouch(true);
}

void Button::addGestureRecognizer(LongPressGestureRecognizer *recognizer)
{
    if (recognizer)
        recognizer->attachToView(this);
}

QList<LongPressGestureRecognizer *> Button::gestureRecognizers() const
{
    return findChildren<LongPressGestureRecognizer *>(Qt::FindDirectChildrenOnly);
}

void Button::startTouch()
{
    m_tracking = true;
    ++m_touchId;
    QPointer<Button> self(this);
    Q_EMIT touchBegan();
    if (!self)
        return;
    sendActions(TouchDown);
}

void Button::finishTouch(bool cancelled)
{
    m_tracking = false;
    m_programmatic = false;
    QPointer<Button> self(this);
    Q_EMIT touchEnded(cancelled);
    if (!self)
        return;
    sendActions(TouchEnd);
}

void Button::sendActions(ControlEvent event)
{
    const QList<Pair> pairs = m_pairs; // an action may add or remove pairs
    QPointer<Button> self(this);
    for (const Pair &p : pairs) {
        if (!(p.events & event))
            continue;
        if (p.action) {
            if (p.hasContext && !p.target)
                continue;
            p.action(this);
        } else {
            if (!p.target)
                continue;
            invokeAction(p.method, p.target.data(), this);
        }
        if (!self)
            return;
    }
}

void Button::onPressed()
{
    if (m_cancelled || m_tracking)
        return; // dragging back into the held button is not a new touch
    m_programmatic = false;
    startTouch();
}

void Button::onReleased()
{
    if (m_inPointerRelease || m_pointerDown || !m_tracking || m_programmatic)
        return; // the pointer's own release, or a drag out of the held button
    // Released without the pointer (an accessibility press, a focused button losing focus):
    // the click, if one comes, follows at once; end the touch after it.
    const int id = m_touchId;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_tracking && m_touchId == id && !m_pointerDown && !m_programmatic)
                finishTouch(false);
        },
        Qt::QueuedConnection);
}

void Button::onClicked()
{
    if (!m_tracking || m_programmatic)
        return;
    sendActions(TouchUpInside);
}

void Button::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    m_cancelled = false;
    if (m_tracking) {
        event->accept(); // a keyboard touch is under way; the pointer waits for its end
        return;
    }
    m_pointerDown = true;
    if (hitButton(event->position().toPoint())) {
        // The touch-down actions run before the pressed state is painted: a command sent at the
        // press leaves without waiting for the repaint (which QAbstractButton does
        // synchronously). pressed() then finds the touch already begun.
        QPointer<Button> self(this);
        startTouch();
        if (!self)
            return;
        if (!m_tracking) { // an action ended the touch (hid or disabled the button)
            event->accept();
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}

void Button::mouseMoveEvent(QMouseEvent *event)
{
    if (m_cancelled || (m_tracking && m_programmatic)) {
        event->accept();
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

void Button::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    if (m_cancelled || !m_pointerDown) {
        m_cancelled = false;
        m_pointerDown = false;
        event->accept();
        return;
    }
    m_pointerDown = false;
    QPointer<Button> self(this);
    m_inPointerRelease = true;
    QPushButton::mouseReleaseEvent(event); // clicked() -> TouchUpInside when inside
    if (!self)
        return;
    m_inPointerRelease = false;
    if (m_tracking && !m_programmatic)
        finishTouch(false);
}

void Button::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelTouch();
    else if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        cancelTouch();
    QPushButton::changeEvent(event);
}

void Button::hideEvent(QHideEvent *event)
{
    cancelTouch();
    QPushButton::hideEvent(event);
}

bool Button::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        cancelTouch();
    return QPushButton::event(event);
}

} // namespace platform
