#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace platform {

class Button;
class ScreenController;

// The application's one window. It shows its root screen controller's view, owns that
// controller, and turns keys into presses of the screen's controls: a platform::Button whose
// dynamic property "keys" names a key ("Up", "Return", "Escape,Backspace") is pressed while the
// key is down and released (a release inside) when it comes up. Auto-repeated key events are
// ignored, and keys with Ctrl, Alt or Meta held are left alone. While a dialog is shown over the
// screen, keys go to the dialog only. When the window is deactivated every held key is dropped
// (its control ends its touch as cancelled).
class Window : public QWidget
{
    Q_OBJECT
public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // Takes ownership of controller and shows its view as the window's content.
    void setRootViewController(ScreenController *controller);
    ScreenController *rootViewController() const { return m_root; }

    // The control that a key presses, or null.
    Button *controlForKey(int key) const;

Q_SIGNALS:
    // Emitted once, on the next loop pass after the window was first exposed (and so painted
    // and flushed to the screen).
    void firstFramePainted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool dialogShown() const;

    QPointer<ScreenController> m_root;
    QHash<int, QPointer<Button>> m_heldKeys;
    bool m_painted = false;
};

} // namespace platform
