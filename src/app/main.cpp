#include "app/AppDelegate.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"

int main(int argc, char *argv[])
{
    // Qt has no autorelease pool: objects handed to deleteLater() are gone when the loop that
    // applicationMain() runs has ended, which is the same scope.
    const QString delegateClassName = platform::stringFromClass<AppDelegate>();
    return platform::applicationMain(argc, argv, QString(), delegateClassName);
}
