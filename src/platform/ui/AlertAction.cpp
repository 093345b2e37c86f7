/*
 * Factory functions for the AlertAction value type; the second overload builds on the first and
 * then adds the close check.
 */
#include "platform/ui/AlertAction.h"

namespace platform {

AlertAction AlertAction::actionWithTitle(const QString &title, Style style,
                                         std::function<void(const AlertAction &)> handler)
{
    AlertAction action;
    action.m_title = title;
    action.m_style = style;
    action.m_handler = std::move(handler);
    return action;
}

AlertAction AlertAction::actionWithTitle(const QString &title, Style style,
                                         std::function<bool(const AlertAction &)> shouldClose,
                                         std::function<void(const AlertAction &)> handler)
{
    AlertAction action = actionWithTitle(title, style, std::move(handler));
    // A null shouldClose behaves like the first overload, since chooseAction() calls the check
    // only when it is set.
    action.m_shouldClose = std::move(shouldClose);
    return action;
}

} // namespace platform
