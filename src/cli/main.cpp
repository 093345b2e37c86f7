// zelkoran-cli: the remote's command protocol, discovery and chosen server from the command
// line, for scripts and home automation. One process per call, no window.
#include "cli/CliArguments.h"
#include "cli/CliRunner.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// Discovery and a held arrow run on an event loop; a single request, the preferences, the help
// and the version need none, and a call is quicker without the application object.
bool needsEventLoop(const Invocation &invocation)
{
    switch (invocation.command) {
    case Invocation::List:
        return true;
    case Invocation::Use:
        return !invocation.useAddress;
    case Invocation::Send:
        return invocation.holdSeconds > 0;
    default:
        return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // The discovery controller's and the protocol's log lines are the app's diagnostics; here
    // stderr carries this program's own messages only.
    platform::setSystemLogWritten(false);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.invocation) {
        const QString hint = parsed.errorTopic.isEmpty()
                                 ? QStringLiteral("zelkoran-cli --help")
                                 : QStringLiteral("zelkoran-cli %1 --help").arg(parsed.errorTopic);
        std::fprintf(stderr, "zelkoran-cli: %s\nSee: %s\n", qUtf8Printable(parsed.error),
                     qUtf8Printable(hint));
        return 2;
    }

    std::optional<QCoreApplication> app;
    if (needsEventLoop(*parsed.invocation)) {
        app.emplace(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zelkoran-cli"));
    }
    return runInvocation(*parsed.invocation);
}
