#pragma once

#include <QObject>
#include <QVariantMap>
#include <QWidget>

namespace platform {

// What the application machinery asks of an application delegate. A delegate is a QObject that
// derives from this interface, declares it with Q_INTERFACES(platform::ApplicationDelegate) and
// has a Q_INVOKABLE (QObject *parent) constructor; the machinery creates it by class name.
//
// Calls come on the main thread: setWindow() once the window exists, then
// didFinishLaunchingWithOptions() once it is shown, then the lifecycle events as the platform's
// application state changes (active, inactive, hidden), and applicationWillTerminate() when the
// loop is about to end.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;

    virtual QWidget *window() const = 0;
    virtual void setWindow(QWidget *window) = 0;

    virtual bool didFinishLaunchingWithOptions(const QVariantMap &options) = 0;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
};

} // namespace platform

#define ZkApplicationDelegate_iid "org.zelkoran.platform.ApplicationDelegate"
Q_DECLARE_INTERFACE(platform::ApplicationDelegate, ZkApplicationDelegate_iid)
