/*
 * The constructor installs a device-controller factory that builds each ATVDeviceController on a
 * new ScriptedBrowser and keeps a guarded pointer to it, so browser() reaches the browser of the
 * most recently built screen. open() builds the window from the layout, takes its root
 * ViewController and shows it, waiting for activation or only for exposure. select() bypasses the
 * browser: it hands the controller a one-device delivery and then checks the stored host setting.
 */
#include "support/RemoteScreen.h"

#include "support/WindowInput.h"

#include "platform/core/UserDefaults.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"

#include <QApplication>
#include <QDebug>
#include <QTest>

namespace zktest {

RemoteScreen::RemoteScreen()
{
    platform::registerClass(ViewController::staticMetaObject);
    // The lambda captures this, which is why the destructor clears the factory before the fixture
    // is gone.
    ViewController::setDeviceControllerFactory([this](QObject *parent) {
        auto browser = std::make_unique<ScriptedBrowser>();
        m_browser = browser.get();
        return new ATVDeviceController(std::move(browser), parent);
    });
}

RemoteScreen::~RemoteScreen()
{
    close();
    ViewController::setDeviceControllerFactory({});
}

bool RemoteScreen::open(Until until)
{
    // Closing first means a second open replaces the earlier window instead of keeping two.
    close();
    m_window = platform::makeWindowFromLayout(QStringLiteral(":/Main.ui"));
    if (!m_window) {
        qWarning("RemoteScreen: the layout :/Main.ui gave no window");
        return false;
    }
    m_controller = qobject_cast<ViewController *>(m_window->rootViewController());
    if (!m_controller) {
        qWarning("RemoteScreen: the window's screen is not a ViewController");
        return false;
    }
    if (until == Until::Active && !showActive(m_window.get())) {
        qWarning("RemoteScreen: the window did not become active");
        return false;
    }
    // The Exposed path asks for activation but waits only for the window to be exposed.
    if (until == Until::Exposed) {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            qWarning("RemoteScreen: the window was not exposed");
            return false;
        }
    }
    return true;
}

void RemoteScreen::close()
{
    m_window.reset();
}

platform::Button *RemoteScreen::button(const char *name) const
{
    auto *control =
        m_window ? m_window->findChild<platform::Button *>(QString::fromLatin1(name)) : nullptr;
    if (!control)
        qWarning("RemoteScreen: no button %s", name);
    return control;
}

bool RemoteScreen::select(const QString &hostAndPort, const QString &hostname)
{
    // This dereferences m_controller, so it needs a successful open() first.
    m_controller->servicesFound(DeviceList{DeviceDictionary{
        {QStringLiteral("fullIP"), hostAndPort}, {QStringLiteral("hostname"), hostname}}});
    return platform::UserDefaults::standardUserDefaults().stringForKey(
               QStringLiteral("appleTVHost")) == std::optional<QString>(hostAndPort);
}

} // namespace zktest
