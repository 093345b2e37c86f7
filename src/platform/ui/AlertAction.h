#pragma once

#include <QString>
#include <functional>

namespace platform {

class AlertController;

// One button of an AlertController: a title, a style and a handler. A plain value: the dialog
// keeps a copy of every action added to it. The handler runs after the dialog has closed.
//
// An action may also check first: shouldClose runs when the action is chosen, while the dialog
// is still shown and its text fields readable. Returning false keeps the dialog open (the
// handler does not run, and the action can be chosen again); the check may say why beside a
// field (AlertController::setMessageForTextField()). Without a check, choosing always closes.
class AlertAction
{
public:
    enum Style { Default = 0, Cancel = 1, Destructive = 2 };
    static AlertAction actionWithTitle(const QString &title, Style style,
                                       std::function<void(const AlertAction &)> handler);
    static AlertAction actionWithTitle(const QString &title, Style style,
                                       std::function<bool(const AlertAction &)> shouldClose,
                                       std::function<void(const AlertAction &)> handler);
    QString title() const { return m_title; }
    Style style() const { return m_style; }

private:
    friend class AlertController;
    QString m_title;
    Style m_style = Default;
    std::function<bool(const AlertAction &)> m_shouldClose;
    std::function<void(const AlertAction &)> m_handler;
};

} // namespace platform
