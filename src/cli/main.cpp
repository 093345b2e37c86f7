// zelkoran-cli: the remote's command protocol, discovery and chosen server from the command
// line, for scripts and home automation. One process per call, no window.
#include "cli/CliArguments.h"
#include "cli/CliRunner.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelkoran-cli"));
    // The discovery controller's and the protocol's log lines are the app's diagnostics; here
    // stderr carries this program's own messages only.
    platform::setSystemLogWritten(false);

    const ParsedArguments parsed = parseArguments(QCoreApplication::arguments().mid(1));
    if (!parsed.invocation) {
        const QString hint = parsed.errorTopic.isEmpty()
                                 ? QStringLiteral("zelkoran-cli --help")
                                 : QStringLiteral("zelkoran-cli %1 --help").arg(parsed.errorTopic);
        std::fprintf(stderr, "zelkoran-cli: %s\nSee: %s\n", qUtf8Printable(parsed.error),
                     qUtf8Printable(hint));
        return 2;
    }
    return runInvocation(*parsed.invocation);
}
