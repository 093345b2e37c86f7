#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    if (commandLine.action() != CommandLine::Action::Run) {
        const QByteArray text = commandLine.text().toLocal8Bit();
        std::FILE *out = commandLine.action() == CommandLine::Action::Refuse ? stderr : stdout;
        std::fwrite(text.constData(), 1, size_t(text.size()), out);
        return commandLine.exitStatus();
    }

    // The application's identity on the desktop: Wayland compositors and X11 docks match the
    // window to the desktop entry of this name, and take its icon from there.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelkoran.Remote"));

    // The whole life of the application runs inside applicationMain(): it builds the window and
    // the delegate, runs the event loop, and destroys both before it returns.
    const QString delegateClassName = platform::stringFromClass<AppDelegate>();
    return platform::applicationMain(argc, argv, QString(), delegateClassName);
}
