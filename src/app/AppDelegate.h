#pragma once

#include "platform/shell/ApplicationDelegate.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

// The application delegate. It takes part in no behaviour of the system: it accepts the launch
// and ignores every later lifecycle event. The window is set by the application machinery.
class AppDelegate : public QObject, public platform::ApplicationDelegate
{
    Q_OBJECT
    Q_INTERFACES(platform::ApplicationDelegate)
public:
    Q_INVOKABLE explicit AppDelegate(QObject *parent = nullptr) : QObject(parent) {}

    QWidget *window() const override { return _window; }
    void setWindow(QWidget *window) override { _window = window; }

    bool didFinishLaunchingWithOptions(const QVariantMap &) override { return true; }
    void applicationWillResignActive() override {}
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationDidBecomeActive() override {}
    void applicationWillTerminate() override {}

private:
    QPointer<QWidget> _window;
};
