/*
 * Base of screen controllers; it keeps guarded pointers to its view and to the dialog it last
 * presented, and hands each dialog to AlertController::presentIn() over that view.
 */
#include "platform/shell/ScreenController.h"

#include "platform/ui/AlertController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreen, "zk.views.screen")

namespace platform {

ScreenController::ScreenController(QObject *parent) : QObject(parent) {}

ScreenController::~ScreenController() = default;

void ScreenController::viewDidLoad() {}

void ScreenController::didReceiveMemoryWarning() {}

void ScreenController::showViewController(std::unique_ptr<AlertController> controller, QObject *)
{
    if (!controller)
        return;
    // The warning is only logged; presentIn() still receives the null view and disposes of the
    // dialog itself.
    if (!m_view)
        qCWarning(lcScreen) << "cannot show a dialog: the screen has no view";
    m_presented = AlertController::presentIn(std::move(controller), m_view);
}

AlertController *ScreenController::presentedViewController() const
{
    // Null once the dialog has deleted itself, and also between an action closing it and its
    // deferred deletion.
    return (m_presented && m_presented->isPresented()) ? m_presented.data() : nullptr;
}

} // namespace platform
