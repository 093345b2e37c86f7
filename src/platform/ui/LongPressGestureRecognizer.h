#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QTimer;

namespace platform {

class Button;

// Recognises a press held for minimumPressDuration (0.5 s by default) on the button it is
// attached to.
//
// States follow the touch: Possible while nothing is recognised; Began (1) once the press has
// lasted the minimum duration; Ended when that press is released; Cancelled when the touch is
// cancelled after Began (button hidden or disabled, window deactivated, system cancel); Failed
// when the press ends early or moves more than allowableMovement (10 px) before it is recognised.
// After Ended, Cancelled or Failed the recogniser returns to Possible for the next touch.
//
// The action runs synchronously on the main thread at each change to Began, Ended and Cancelled
// (never for Failed or Possible), with the recogniser as its argument; read state() there. It does
// not cancel the button's own touch: the release that ends a long press still reports
// TouchUpInside/TouchEnd to the button's actions. The duration is measured by a precise
// single-shot timer started at the press.
//
// Owned by the button it is attached to; the target is held weakly.
class LongPressGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum State { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
    Q_ENUM(State)

    // Target/action by name: a slot or Q_INVOKABLE method of target taking one QObject* or
    // nothing ("choose" or "choose:"). An unknown name logs one warning; the recogniser then
    // still tracks its state but calls nothing.
    LongPressGestureRecognizer(QObject *target, const QByteArray &actionName,
                               QObject *parent = nullptr);
    LongPressGestureRecognizer(QObject *context,
                               std::function<void(LongPressGestureRecognizer *)> action,
                               QObject *parent = nullptr);
    ~LongPressGestureRecognizer() override;

    void setMinimumPressDuration(double seconds);
    double minimumPressDuration() const { return m_duration; }
    void setAllowableMovement(int pixels) { m_allowableMovement = pixels; }
    int allowableMovement() const { return m_allowableMovement; }

    State state() const { return m_state; }
    Button *view() const { return m_view; }

    // Called by Button::addGestureRecognizer(); moves the recogniser to the button.
    void attachToView(Button *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void touchBegan();
    void touchEnded(bool cancelled);
    void recognise();
    void setState(State state);
    void reset();

    QPointer<Button> m_view;
    QPointer<QObject> m_target;
    QMetaMethod m_method;
    std::function<void(LongPressGestureRecognizer *)> m_action;
    bool m_hasContext = false;
    QTimer *m_timer = nullptr;
    double m_duration = 0.5;
    int m_allowableMovement = 10;
    QPoint m_pressPosition;
    bool m_haveCurrentPosition = false;
    State m_state = Possible;
};

} // namespace platform
