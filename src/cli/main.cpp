// zelkoran-cli: the remote's command protocol and chosen server from the command line, for
// scripts and home automation. One process per call, no window.
//
// This program links no DNS-SD library, so that a command to the chosen server starts as fast as
// it can; list and use NAME are carried out by zelkoran-cli-discovery, which this process becomes
// (exec, same process, same arguments).
#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

const char kDiscoveryProgram[] = "zelkoran-cli-discovery";

// The discovery program: beside this one (the build tree), else where it is installed, at
// ZK_CLI_DISCOVERY_RELATIVE from this program's folder.
QString discoveryProgram(QStringList *lookedAt)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(self).path();
    for (const QString &candidate :
         {folder + QLatin1Char('/') + QLatin1String(kDiscoveryProgram),
          QFileInfo(folder + QLatin1Char('/') + QLatin1String(ZK_CLI_DISCOVERY_RELATIVE))
              .absoluteFilePath()}) {
        lookedAt->append(candidate);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

int becomeDiscoveryProgram(char *argv[])
{
    QStringList lookedAt;
    const QString program = discoveryProgram(&lookedAt);
    if (program.isEmpty()) {
        cli::complain(QStringLiteral("cannot find %1 to find servers (looked at %2)")
                          .arg(QLatin1String(kDiscoveryProgram), lookedAt.join(", ")));
        return 1;
    }
    ::execv(QFile::encodeName(program).constData(), argv);
    cli::complain(QStringLiteral("cannot run %1: %2")
                      .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The protocol's log lines are the app's diagnostics; here stderr carries this program's own
    // messages only.
    platform::setSystemLogWritten(false);

    const ParsedArguments parsed = parseArguments(commandLineArguments(argc, argv));
    if (!parsed.invocation)
        return refuseUsage(parsed);
    if (needsDiscovery(*parsed.invocation))
        return becomeDiscoveryProgram(argv);

    // A held arrow runs on an event loop; a single request, the preferences, the help and the
    // version need none, and start quicker without the application object.
    std::optional<QCoreApplication> app;
    if (parsed.invocation->holdSeconds > 0) {
        app.emplace(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zelkoran-cli"));
    }
    return runInvocation(*parsed.invocation);
}
