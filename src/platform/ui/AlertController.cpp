/*
 * Builds the dialog: a dimmed backdrop the size of its host holding a styled card with title,
 * message, text fields with message labels, and a row of action buttons. presentIn() parents it to
 * a host view and watches that view's resizes so fitToHost() keeps the card placed. Every way out
 * goes through chooseAction(), which runs the check, hides the dialog, runs the handler and
 * schedules deletion; Return and Escape reach it through chooseDefault() and chooseCancel().
 */
#include "platform/ui/AlertController.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

std::unique_ptr<AlertController>
AlertController::alertControllerWithTitle(const QString &title, const QString &message, Style style)
{
    return std::unique_ptr<AlertController>(new AlertController(title, message, style));
}

AlertController::AlertController(const QString &title, const QString &message, Style style)
    : m_style(style)
{
    setObjectName(QStringLiteral("alertController"));
    setAccessibleName(title);
    // Together with the accepting mouse handlers below, this keeps presses on the dialog from
    // reaching the host view.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("alertCard"));
    // Set on the card, so it styles only the card's descendants; the alertStyle and alertRole
    // dynamic properties select cancel buttons and field messages.
    m_card->setStyleSheet(QStringLiteral(
        "#alertCard { background: #2b2f36; border: 1px solid #3d434d; border-radius: 16px; }"
        "#alertTitle { color: #f2f4f7; font-size: 17px; font-weight: 600; }"
        "#alertMessage { color: #b8bec8; font-size: 14px; }"
        "QLineEdit { background: #1c1f24; color: #f2f4f7; border: 1px solid #4a515c;"
        "  border-radius: 8px; padding: 8px 10px; font-size: 16px;"
        "  selection-background-color: #3d7cf5; }"
        "QLineEdit:focus { border-color: #3d7cf5; }"
        "QPushButton { background: #3d7cf5; color: white; border: none; border-radius: 10px;"
        "  padding: 10px 18px; font-size: 16px; font-weight: 600; min-height: 24px; }"
        "QPushButton:pressed { background: #2c5fc4; }"
        "QPushButton[alertStyle=\"cancel\"] { background: #3d434d; }"
        "QPushButton[alertStyle=\"cancel\"]:pressed { background: #4a515c; }"
        "QLabel[alertRole=\"fieldMessage\"] { color: #ff9a8f; font-size: 13px; }"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);

    m_titleLabel = new QLabel(m_card);
    m_titleLabel->setObjectName(QStringLiteral("alertTitle"));
    // Plain text, so a title is never read as rich text; an empty title or message keeps its label
    // hidden so it takes no space.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setText(title);
    m_titleLabel->setVisible(!title.isEmpty());
    column->addWidget(m_titleLabel);

    m_messageLabel = new QLabel(m_card);
    m_messageLabel->setObjectName(QStringLiteral("alertMessage"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignHCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());
    column->addWidget(m_messageLabel);

    m_fieldsLayout = new QVBoxLayout;
    m_fieldsLayout->setSpacing(8);
    column->addLayout(m_fieldsLayout);

    m_actionsLayout = new QHBoxLayout;
    m_actionsLayout->setSpacing(8);
    column->addLayout(m_actionsLayout);
}

void AlertController::addTextFieldWithConfigurationHandler(
    const std::function<void(TextField *)> &handler)
{
    auto *field = new TextField(m_card);
    field->setObjectName(QStringLiteral("alertTextField%1").arg(m_fields.size()));
    // Screen readers name the field after the dialog title, or a generic word when the title is
    // empty.
    field->setAccessibleName(title().isEmpty() ? tr("Text") : title());
    m_fields.append(field);
    m_fieldsLayout->addWidget(field);

    auto *message = new QLabel(m_card);
    message->setObjectName(QStringLiteral("alertFieldMessage%1").arg(m_fieldMessages.size()));
    message->setProperty("alertRole", QStringLiteral("fieldMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->hide();
    m_fieldMessages.append(message);
    m_fieldsLayout->addWidget(message);
    // Field and message label share this index; the lambda clears the message on a user edit,
    // which textEdited reports and a programmatic setText() does not.
    const int index = int(m_fields.size()) - 1;
    connect(field, &QLineEdit::textEdited, this,
            [this, index] { setMessageForTextField(index, QString()); });

    if (handler)
        handler(field);
}

void AlertController::setMessageForTextField(int index, const QString &message)
{
    if (index < 0 || index >= m_fields.size())
        return;
    QLabel *label = m_fieldMessages.at(index);
    if (label->text() == message && label->isHidden() == message.isEmpty())
        return;
    label->setText(message);
    label->setAccessibleName(message);
    label->setVisible(!message.isEmpty());
    m_fields.at(index)->setAccessibleDescription(message);
    fitToHost();
}

QString AlertController::messageForTextField(int index) const
{
    return m_fieldMessages.value(index) ? m_fieldMessages.at(index)->text() : QString();
}

void AlertController::addAction(const AlertAction &action)
{
    const int index = int(m_actions.size());
    m_actions.append(action);
    auto *button = new QPushButton(m_card);
    button->setObjectName(QStringLiteral("alertAction%1").arg(index));
    // Ampersands are doubled so they show instead of marking a shortcut: "Save & Quit" stays as
    // written, and the accessible name keeps the raw title.
    button->setText(QString(action.title()).replace(QLatin1Char('&'), QLatin1String("&&")));
    button->setAccessibleName(action.title());
    button->setFocusPolicy(Qt::NoFocus); // the text field keeps the keyboard
    button->setCursor(Qt::PointingHandCursor);
    if (action.style() == AlertAction::Cancel)
        button->setProperty("alertStyle", QStringLiteral("cancel"));
    connect(button, &QPushButton::clicked, this, [this, index] { chooseAction(index); });
    m_actionsLayout->addWidget(button);
}

QList<TextField *> AlertController::textFields() const
{
    return m_fields;
}

QStringList AlertController::actionTitles() const
{
    QStringList titles;
    for (const AlertAction &a : m_actions)
        titles.append(a.title());
    return titles;
}

QString AlertController::title() const
{
    return m_titleLabel->text();
}

QString AlertController::message() const
{
    return m_messageLabel->text();
}

AlertController *AlertController::presentIn(std::unique_ptr<AlertController> dialog, QWidget *view)
{
    if (!dialog)
        return nullptr;
    if (!view) {
        dialog.release()->deleteLater();
        return nullptr;
    }
    AlertController *shown = dialog.release();
    shown->setParent(view); // the view owns it from here on
    shown->m_presented = true;
    shown->m_host = view;
    // The filter forwards host resizes to fitToHost(); chooseAction() removes it when the dialog
    // closes.
    view->installEventFilter(shown);
    // Sized before it is shown, so the first paint already covers the host; raise() puts it above
    // the host's other children.
    shown->fitToHost();
    shown->show();
    shown->raise();
    // Focus goes to the first field so typing and Return land there, or else to the dialog so
    // keyPressEvent() gets the keys.
    if (!shown->m_fields.isEmpty())
        shown->m_fields.first()->setFocus(Qt::OtherFocusReason);
    else
        shown->setFocus(Qt::OtherFocusReason);
    return shown;
}

void AlertController::chooseAction(int index)
{
    if (m_choosing || index < 0 || index >= m_actions.size())
        return;
    // Stays true unless the check declines, so another click or key during the handler or before
    // the deferred deletion does nothing.
    m_choosing = true;
    // A copy, since the check or handler may add actions and so change m_actions.
    const AlertAction action = m_actions.at(index);
    if (action.m_shouldClose) {
        QPointer<AlertController> guard(this);
        const bool close = action.m_shouldClose(action);
        // The check may have destroyed the dialog, for example by deleting its host; the guard
        // catches that before any member is touched.
        if (!guard)
            return;
        if (!close) {
            m_choosing = false;
            return;
        }
    }
    // Closes first, then runs the handler (which may read the fields), then goes away.
    m_presented = false;
    if (m_host)
        m_host->removeEventFilter(this);
    hide();
    if (action.m_handler)
        action.m_handler(action);
    // Deferred, so the handler can still read the fields and callers further up the stack keep a
    // valid object.
    deleteLater();
}

void AlertController::chooseDefault()
{
    for (int i = 0; i < m_actions.size(); ++i) {
        // Example: actions Cancel, Save, Delete (Cancel, Default, Destructive) make Return choose
        // Save; without a Default-style action Return does nothing.
        if (m_actions.at(i).style() == AlertAction::Default) {
            chooseAction(i);
            return;
        }
    }
}

void AlertController::fitToHost()
{
    if (!m_host)
        return;
    setGeometry(m_host->rect());
    // Card width is the host width less 48, clamped to 200..320: a 400 px host gives 320, a 220 px
    // host gives 200.
    const int width = qMin(320, qMax(200, m_host->width() - 48));
    m_card->setFixedWidth(width);
    m_card->adjustSize();
    const QSize card = m_card->sizeHint().expandedTo(QSize(width, 0));
    // Centred horizontally; a third of the free height sits above it, at least 16 px: an 800 px
    // host with a 200 px card puts its top at 200.
    m_card->setGeometry((m_host->width() - width) / 2,
                        qMax(16, (m_host->height() - card.height()) / 3), width, card.height());
}

void AlertController::chooseCancel()
{
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).style() == AlertAction::Cancel) {
            chooseAction(i);
            return;
        }
    }
}

bool AlertController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        fitToHost();
    return QWidget::eventFilter(watched, event);
}

void AlertController::keyPressEvent(QKeyEvent *event)
{
    // Every key stops here: nothing behind the dialog may act while it is shown, and there is
    // no way out but its actions.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat())
        chooseDefault();
    else if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
        chooseCancel();
    event->accept();
}

void AlertController::mousePressEvent(QMouseEvent *event)
{
    // Accepting here stops a press on the backdrop or the card's background from being passed
    // further up.
    event->accept();
}

void AlertController::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void AlertController::closeEvent(QCloseEvent *event)
{
    if (m_presented)
        event->ignore(); // only an action closes the dialog
    else
        QWidget::closeEvent(event);
}

void AlertController::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Semi-transparent black over the whole host dims the screen behind; the card paints itself on
    // top.
    p.fillRect(rect(), QColor(0, 0, 0, 140));
}

} // namespace platform
