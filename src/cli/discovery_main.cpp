// zelkoran-cli-discovery: zelkoran-cli with discovery (list, use NAME). zelkoran-cli becomes this
// program for those commands; it takes the same command line and does the rest as well.
#include "cli/CliArguments.h"
#include "cli/CliDiscovery.h"
#include "cli/CliRunner.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // The discovery controller's log lines are the app's diagnostics; here stderr carries this
    // program's own messages only.
    platform::setSystemLogWritten(false);

    const ParsedArguments parsed = parseArguments(commandLineArguments(argc, argv));
    if (!parsed.invocation)
        return refuseUsage(parsed);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelkoran-cli"));
    if (needsDiscovery(*parsed.invocation))
        return runDiscovery(*parsed.invocation);
    return runInvocation(*parsed.invocation);
}
