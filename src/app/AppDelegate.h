#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QWidget>

// The application delegate. It takes part in no behaviour of the system: it accepts the launch
// and ignores every later lifecycle event. The window is set by the application machinery.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit AppDelegate(QObject *parent = nullptr) : QObject(parent) {}

    QWidget *window() const { return _window; }
    void setWindow(QWidget *window) { _window = window; }

    bool didFinishLaunchingWithOptions(const QVariantMap &) { return true; }
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}

private:
    QPointer<QWidget> _window;
};
