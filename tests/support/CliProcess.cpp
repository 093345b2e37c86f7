/*
 * Runs the zelkoran-cli binary from the build tree in an environment that points it at a chosen
 * preferences location, waits for it to end, and collects its exit status, printed output and run
 * time into a CliResult.
 */
#include "support/CliProcess.h"

#include <QElapsedTimer>
#include <QProcess>

namespace zktest {

QString cliPath()
{
    return qEnvironmentVariable("ZK_BUILD_DIR") + QStringLiteral("/src/cli/zelkoran-cli");
}

QString CliResult::describe() const
{
    return QStringLiteral("status %1 after %2 ms\nstdout: %3\nstderr: %4")
        .arg(status)
        .arg(ms)
        .arg(out, err);
}

CliResult runCli(const QStringList &args, const QString &prefsDir, const QString &configHome,
                 int timeoutMs)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no prefsDir, any inherited ZK_PREFERENCES_DIR is removed so that it cannot override the
    // location, and XDG_CONFIG_HOME is pointed at configHome instead.
    if (prefsDir.isEmpty()) {
        env.remove(QStringLiteral("ZK_PREFERENCES_DIR"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    } else {
        env.insert(QStringLiteral("ZK_PREFERENCES_DIR"), prefsDir);
    }
    cli.setProcessEnvironment(env);
    CliResult result;
    QElapsedTimer clock;
    clock.start();
    cli.start(cliPath(), args);
    const bool ended = cli.waitForFinished(timeoutMs);
    result.ms = clock.elapsed();
    // On timeout the process is killed and reaped; status keeps its default -1 and out stays
    // empty.
    if (!ended) {
        cli.kill();
        cli.waitForFinished();
        result.err = QStringLiteral("(did not end within %1 ms)").arg(timeoutMs);
        return result;
    }
    // A crash gives -2 rather than an exit code that means nothing.
    result.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    result.out = QString::fromUtf8(cli.readAllStandardOutput());
    result.err = QString::fromUtf8(cli.readAllStandardError());
    return result;
}

} // namespace zktest
