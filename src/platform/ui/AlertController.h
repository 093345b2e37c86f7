#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace platform {

// A text field whose return key type (the label an on-screen keyboard shows on its return key)
// can be chosen; Return itself chooses the dialog's preferred action.
class TextField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setReturnKeyType(Qt::EnterKeyType type) { m_returnKeyType = type; }
    Qt::EnterKeyType returnKeyType() const { return m_returnKeyType; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    Qt::EnterKeyType m_returnKeyType = Qt::EnterKeyDefault;
};

class AlertController;

// One button of an AlertController: a title, a style and a handler that runs after the dialog
// has closed.
class AlertAction
{
public:
    enum Style { Default = 0, Cancel = 1, Destructive = 2 };
    static AlertAction actionWithTitle(const QString &title, Style style,
                                       std::function<void(const AlertAction &)> handler);
    QString title() const { return m_title; }
    Style style() const { return m_style; }

private:
    friend class AlertController;
    QString m_title;
    Style m_style = Default;
    std::function<void(const AlertAction &)> m_handler;
};

// A modal dialog shown as a sheet inside the window that presents it (kept a child widget: a
// phone's compositor does not let an application place its own top-level windows).
//
// While shown it covers the presenting view and takes every pointer press and key, so nothing
// behind it can be used. Its actions are its only ways out: Escape, Backspace on an empty field
// and clicks beside the card do nothing. Return in a text field chooses the preferred action (the
// first Default-style action). Choosing an action hides the dialog, runs the action's handler
// (the text fields are still readable there) and then deletes the dialog.
// Main thread only. Owned by the view it is shown in.
class AlertController : public QWidget
{
    Q_OBJECT
public:
    enum Style { ActionSheet = 0, Alert = 1 };

    static AlertController *alertControllerWithTitle(const QString &title, const QString &message,
                                                     Style style);

    // The handler runs once, right away, with the new field.
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField *)> &handler);
    void addAction(const AlertAction &action);
    QList<TextField *> textFields() const;
    QStringList actionTitles() const;
    QString title() const;
    QString message() const;
    Style preferredStyle() const { return m_style; }
    bool isPresented() const { return m_presented; }

    // Shows the dialog over view (covering it) and focuses the first text field. Called by the
    // screen controller's showViewController(); presenting twice does nothing.
    void presentIn(QWidget *view);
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
    void fitToHost();

    Style m_style;
    QWidget *m_card = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QVBoxLayout *m_fieldsLayout = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QList<TextField *> m_fields;
    QList<AlertAction> m_actions;
    QPointer<QWidget> m_host;
    bool m_presented = false;
    bool m_choosing = false;
};

} // namespace platform
