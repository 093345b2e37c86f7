#pragma once
// The remote screen as the app shows it, for the tests and benchmarks that drive it: the real
// layout (":/Main.ui") and application machinery in a window that is shown and active. Its
// discovery runs on a scripted browser, which reports only what the test tells it: these never
// browse a network. The server is chosen by hand (select()) or through that browser.

#include "support/ScriptedDnsSd.h"

#include "platform/shell/Window.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace zktest {

class RemoteScreen
{
public:
    // Registers the screen's classes and routes its discovery to scripted browsers (the default
    // discovery is back once the fixture is gone).
    RemoteScreen();
    ~RemoteScreen();
    RemoteScreen(const RemoteScreen &) = delete;
    RemoteScreen &operator=(const RemoteScreen &) = delete;

    // How far open() waits: until the window is the active one (keys reach it), or only until
    // it is exposed (on an X server without a window manager nothing activates it).
    enum class Until { Active, Exposed };
    // Builds the screen from its layout, shows it (asking for it to be the active window) and
    // waits; false (with a warning that says which step failed) otherwise.
    bool open(Until until = Until::Active);
    // Closes the window; the screen and its controller are gone.
    void close();

    platform::Window *window() const { return m_window.get(); }
    ViewController *controller() const { return m_controller; }
    // The browser of the open screen's discovery.
    ScriptedBrowser *browser() const { return m_browser; }
    // A control of the layout by its object name; null (with a warning) when there is none.
    platform::Button *button(const char *name) const;

    // Chooses the server at hostAndPort as discovery does, by a delivery whose first device it
    // is; true when it is then the stored choice.
    bool select(const QString &hostAndPort, const QString &hostname = QStringLiteral("tv.local"));

private:
    std::unique_ptr<platform::Window> m_window;
    QPointer<ViewController> m_controller;
    QPointer<ScriptedBrowser> m_browser;
};

} // namespace zktest
