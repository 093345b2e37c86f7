/*
 * Shows the root screen controller's view as the window's only content and turns keys into Button
 * touches. A press finds the Button naming that key, begins its touch and records it in
 * m_heldKeys; the release takes it out and ends the touch inside, and deactivation cancels
 * whatever is still held. A one-shot filter on the native window turns its first expose into
 * firstFramePainted.
 */
#include "platform/shell/Window.h"

#include "platform/shell/ScreenController.h"
#include "platform/ui/Button.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace platform {

Window::Window(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // No margins or spacing, so the root view fills the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

Window::~Window() = default;

void Window::setRootViewController(ScreenController *controller)
{
    if (m_root == controller)
        return;
    if (m_root) {
        // Deferred deletion, so a swap requested from inside the old controller's own action does
        // not delete that controller under itself.
        if (QWidget *old = m_root->view())
            old->deleteLater();
        m_root->deleteLater();
    }
    m_root = controller;
    if (!controller)
        return;
    controller->setParent(this);
    if (QWidget *view = controller->view()) {
        view->setParent(this);
        layout()->addWidget(view);
        if (windowTitle().isEmpty())
            setWindowTitle(view->windowTitle());
    }
}

Button *Window::controlForKey(int key) const
{
    if (!m_root || !m_root->view())
        return nullptr;
    const auto buttons = m_root->view()->findChildren<Button *>();
    for (Button *button : buttons) {
        const QString keys = button->property("keys").toString();
        if (keys.isEmpty())
            continue;
        // Example: "Escape,Backspace" gives two names, and each must parse to exactly one key with
        // no modifiers, so "Ctrl+S" never matches; if two buttons name the same key, the first one
        // found wins.
        for (const QString &name : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QKeySequence sequence = QKeySequence::fromString(name.trimmed());
            if (sequence.count() == 1 && sequence[0].key() == Qt::Key(key) &&
                sequence[0].keyboardModifiers() == Qt::NoModifier)
                return button;
        }
    }
    return nullptr;
}

bool Window::dialogShown() const
{
    return m_root && m_root->presentedViewController();
}

void Window::keyPressEvent(QKeyEvent *event)
{
    const auto blocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event->modifiers() & blocking) || dialogShown()) {
        QWidget::keyPressEvent(event);
        return;
    }
    Button *button = controlForKey(event->key());
    if (!button) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Already accepted, so auto-repeats and a second press of a key still held are swallowed
    // rather than passed to the base class.
    if (event->isAutoRepeat() || m_heldKeys.contains(event->key()))
        return;
    m_heldKeys.insert(event->key(), button);
    button->beginTouch();
}

void Window::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat() || !m_heldKeys.contains(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // A QPointer, since the button may have been deleted while its key was held.
    const QPointer<Button> button = m_heldKeys.take(event->key());
    if (button)
        button->endTouch(true);
}

void Window::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // The releases of these keys will not come here; the controls end their touches
        // themselves on deactivation.
        const auto held = m_heldKeys;
        // Cleared before any control is cancelled, because cancelling runs that control's actions;
        // the loop walks the copy.
        m_heldKeys.clear();
        for (const QPointer<Button> &button : held) {
            if (button)
                button->cancelTouch();
        }
    }
    QWidget::changeEvent(event);
}

void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_painted stops a later show from filtering again; windowHandle() is checked because a
    // widget may have no native window yet.
    if (!m_painted && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool Window::eventFilter(QObject *watched, QEvent *event)
{
    // The widget window paints and flushes synchronously while it handles the expose event that
    // this filter sees first; a zero timer fires once that is done.
    if (!m_painted && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        m_painted = true;
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this, &Window::firstFramePainted);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
