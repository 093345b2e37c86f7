#pragma once

#include "platform/ui/AlertAction.h"
#include "platform/ui/TextField.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace platform {

// A modal dialog drawn inside the window that presents it, over the window's content (a child
// widget, not a window of its own: a phone's compositor does not let an application place its
// own top-level windows).
//
// While shown it covers the presenting view and takes every pointer press and key, so nothing
// behind it can be used. Its actions are its only ways out: Backspace on an empty field and
// clicks beside the card do nothing, and so does Escape unless the dialog has a Cancel-style
// action, which Escape then chooses. Return in a text field chooses the preferred action (the
// first Default-style action). Choosing an action runs its check, if it has one (an action whose
// check says no leaves the dialog as it is; see AlertAction), then hides the dialog, runs the
// action's handler (the text fields are still readable there) and then deletes the dialog.
//
// Ownership: a new dialog belongs to whoever holds the std::unique_ptr it comes in; dropped
// without being shown, it is freed with the pointer. Showing it (presentIn(), which the screen
// controller's showViewController() calls) hands it to the view it covers: from then on it is a
// child of that view, deletes itself once an action has been chosen, and goes with the view if
// the view goes first. Hold a shown dialog only through a QPointer.
// Main thread only.
class AlertController : public QWidget
{
    Q_OBJECT
public:
    enum Style { ActionSheet = 0, Alert = 1 };

    static std::unique_ptr<AlertController>
    alertControllerWithTitle(const QString &title, const QString &message, Style style);

    // The handler runs once, right away, with the new field.
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField *)> &handler);
    void addAction(const AlertAction &action);
    QList<TextField *> textFields() const;
    // A message shown under the text field at index (what is wrong with its text), also given
    // to screen readers as the field's description; cleared when the field's text is edited.
    // An empty message hides it.
    void setMessageForTextField(int index, const QString &message);
    QString messageForTextField(int index) const;
    QStringList actionTitles() const;
    QString title() const;
    QString message() const;
    Style preferredStyle() const { return m_style; }
    bool isPresented() const { return m_presented; }

    // Shows dialog over view (covering it), focuses its first text field and hands it to view
    // (see Ownership above); returns it. Without a view nothing is shown and the dialog is
    // deleted on the next pass of the event loop (the caller may be inside one of its text
    // field handlers); returns null.
    static AlertController *presentIn(std::unique_ptr<AlertController> dialog, QWidget *view);
    // Chooses the action at index as the user would (tests, accessibility).
    void chooseAction(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AlertController(const QString &title, const QString &message, Style style);
    void chooseDefault();
    void chooseCancel();
    void fitToHost();

    Style m_style;
    QWidget *m_card = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QVBoxLayout *m_fieldsLayout = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QList<TextField *> m_fields;
    QList<QLabel *> m_fieldMessages; // one per field, hidden while empty
    QList<AlertAction> m_actions;
    QPointer<QWidget> m_host;
    bool m_presented = false;
    bool m_choosing = false;
};

} // namespace platform
