#include "app/AppDelegate.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"

int main(int argc, char *argv[])
{
    // The whole life of the application runs inside applicationMain(): it builds the window and
    // the delegate, runs the event loop, and destroys both before it returns.
    const QString delegateClassName = platform::stringFromClass<AppDelegate>();
    return platform::applicationMain(argc, argv, QString(), delegateClassName);
}
