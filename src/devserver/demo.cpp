// zelkoran-demo-client: plays a short demonstration of commands against a Zelkoran server with
// the remote's own command protocol, and says what it sent. Preferences are kept in a temporary
// directory, so the stored server of a real installation is left alone.
//
//   zelkoran-demo-client 127.0.0.1:8080
#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The application object is created before the Qt services used below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelkoran-demo-client"));
    const QStringList args = QCoreApplication::arguments();
    // Exactly one argument must follow the program name; a usage error exits with 2, other
    // failures with 1.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zelkoran-demo-client <address:port>\n");
        return 2;
    }
    // The directory is removed when main returns and this object is destroyed.
    QTemporaryDir preferences;
    if (!preferences.isValid()) {
        std::fprintf(stderr, "zelkoran-demo-client: no temporary directory\n");
        return 1;
    }
    // The storage directory is set before any defaults are written, so the stored host lands in
    // the temporary directory.
    platform::UserDefaults::setStorageDirectory(preferences.path());
    // The address from the command line is stored under CommandProtocol::storedHostKey() before
    // the protocol object is created.
    platform::UserDefaults::standardUserDefaults().setObject(args[1],
                                                             CommandProtocol::storedHostKey());

    CommandProtocol protocol;
    QElapsedTimer clock;
    clock.start();
    const bool available = protocol.hostAvailable();
    // nsecsElapsed() divided by 1e6 gives milliseconds; 1,500,000 ns prints as 1.5 ms.
    std::printf("probe %s: %s (%.1f ms)\n", qPrintable(args[1]),
                available ? "available" : "not available", double(clock.nsecsElapsed()) / 1e6);
    if (!available)
        return 1;

    // The last entry is built by enterTextCommand from text with a non-ASCII letter, a comma, '&'
    // and '?'.
    const QStringList commands = {
        QStringLiteral("remoteCommand=up"),
        QStringLiteral("remoteCommand=up"),
        QStringLiteral("remoteCommand=right"),
        QStringLiteral("remoteCommand=down"),
        QStringLiteral("remoteCommand=left"),
        QStringLiteral("remoteCommand=select"),
        QStringLiteral("remoteCommand=selecth"),
        QStringLiteral("remoteCommand=menu"),
        QStringLiteral("remoteCommand=play"),
        CommandProtocol::enterTextCommand(QStringLiteral("Hello, wörld & more?")),
    };
    for (const QString &command : commands) {
        // Restarting the clock for each command makes each printed time cover a single send.
        clock.restart();
        protocol.sendNavCommand(command);
        std::printf("sent %s (%.2f ms)\n", qPrintable(command), double(clock.nsecsElapsed()) / 1e6);
    }
    // The exit status is 0 once every command has been sent.
    return 0;
}
