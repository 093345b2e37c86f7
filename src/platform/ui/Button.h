#pragma once

#include <QFlags>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace platform {

class LongPressGestureRecognizer;

// A push button with target/action pairs for the control events a remote needs.
//
// A "touch" starts with a press (pointer or keyboard, see beginTouch()) and ends exactly once:
// - TouchDown      at the start of the touch;
// - TouchUpInside  when the touch ends with a release inside the button (before TouchEnd);
// - TouchEnd       at every end of the touch, whatever ended it: a release inside or outside,
//                  or a cancellation. Cancelled are a touch whose button is hidden or disabled,
//                  whose window is deactivated, or whose touch the system cancels
//                  (QEvent::TouchCancel); a cancelled touch never reports TouchUpInside, and the
//                  release that may still follow it is ignored.
// Dragging out of the held button and back in does not start another touch.
//
// TouchDown actions of a pointer press run before the pressed state is painted, so that a command
// sent at the press does not wait for the repaint.
// Actions run synchronously on the main thread, in the order they were added, each with this
// button as its argument. Targets are held weakly: a destroyed target is skipped. An action may
// delete the button; no further action of that event runs then.
class Button : public QPushButton
{
    Q_OBJECT
public:
    enum ControlEvent {
        TouchDown = 0x1,
        TouchUpInside = 0x2,
        TouchEnd = 0x4,
    };
    Q_DECLARE_FLAGS(ControlEvents, ControlEvent)
    Q_FLAG(ControlEvents)

    enum ControlState { Normal = 0, Highlighted = 1, Disabled = 2 };

    explicit Button(QWidget *parent = nullptr);
    ~Button() override;

    // Adds a target/action pair by the action's name ("upAction" or "upAction:"). The action is
    // a slot or Q_INVOKABLE method of target taking one QObject* (the sender) or nothing.
    // Returns false, and adds nothing, when target has no such method.
    bool addTarget(QObject *target, const QByteArray &actionName, ControlEvents events);
    // Adds an action as a callable; it runs while context lives.
    void addAction(QObject *context, std::function<void(Button *)> action, ControlEvents events);
    // Removes every pair of target (all events).
    void removeTarget(QObject *target);
    // The names of the actions of target for the given event (tests, diagnostics).
    QList<QByteArray> actionsForTarget(QObject *target, ControlEvent event) const;

    // The title for a state. Titles are plain text: "&" shows as "&", never as a mnemonic.
    void setTitle(const QString &title, ControlState state = Normal);
    QString title(ControlState state = Normal) const;

    bool isTracking() const { return m_tracking; }

    // Programmatic (keyboard) touch: beginTouch() presses the button as a pointer would, shows
    // it pressed and reports TouchDown; endTouch() releases it, reporting TouchUpInside when
    // inside is true, then TouchEnd. Both do nothing when they do not apply (already tracking,
    // hidden or disabled; not tracking).
    void beginTouch();
    void endTouch(bool inside = true);
    // Ends the current touch as cancelled (TouchEnd only). Nothing when not tracking.
    void cancelTouch();

    void addGestureRecognizer(LongPressGestureRecognizer *recognizer);
    QList<LongPressGestureRecognizer *> gestureRecognizers() const;

Q_SIGNALS:
    // Emitted before the actions of the same event.
    void touchBegan();
    void touchEnded(bool cancelled);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Pair
    {
        QPointer<QObject> target;
        QMetaMethod method;                   // when added by name
        std::function<void(Button *)> action; // when added as a callable
        bool hasContext = false;
        ControlEvents events;
    };
    void startTouch();
    void finishTouch(bool cancelled);
    void sendActions(ControlEvent event);
    void onPressed();
    void onReleased();
    void onClicked();
    static void installCancelFilter();

    QList<Pair> m_pairs;
    QString m_titles[3];
    bool m_titleSet[3] = {false, false, false};
    int m_touchId = 0;
    bool m_tracking = false;
    bool m_inPointerRelease = false;
    bool m_pointerDown = false;  // a pointer press on this button has not been released yet
    bool m_cancelled = false;    // the pointer's touch was cancelled; ignore it until released
    bool m_programmatic = false; // the touch was begun by beginTouch()
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Button::ControlEvents)

} // namespace platform
