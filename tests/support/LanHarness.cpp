/*
 * Wraps the harness's command-line tools. Host addresses come from ZK_LAN_* environment variables.
 * Commands and avahi-publish announcements are launched on hosts through lan-exec as QProcess
 * children that the caller stops, and avahi daemons are controlled with lan-avahi.
 */
#include "support/LanHarness.h"
#include "support/Processes.h"

#include <QDebug>

namespace zktest::lan {

bool inside()
{
    return !qEnvironmentVariableIsEmpty("ZK_LAN_DIR");
}

QString address(const QString &host)
{
    // "tv1" reads ZK_LAN_TV1_IP; the result is empty when that variable is unset.
    return qEnvironmentVariable(qPrintable(QStringLiteral("ZK_LAN_%1_IP").arg(host.toUpper())));
}

QString address6(const QString &host)
{
    return qEnvironmentVariable(qPrintable(QStringLiteral("ZK_LAN_%1_IP6").arg(host.toUpper())));
}

QProcess *startOnHost(const QString &host, const QStringList &command, QObject *parent)
{
    // The parent owns the process, and it is returned even when it failed to start, so the caller
    // always has something to stop.
    auto *process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QStringLiteral("lan-exec"), QStringList{host} + command);
    if (!process->waitForStarted(5000))
        qWarning() << "cannot start on" << host << command;
    return process;
}

QProcess *publish(const QString &host, const QString &name, int port, const QStringList &txt,
                  QObject *parent)
{
    // The txt entries follow the port as the announcement's TXT record strings.
    return startOnHost(host,
                       QStringList{QStringLiteral("avahi-publish"), QStringLiteral("-s"), name,
                                   QStringLiteral("_zelkoran._tcp"), QString::number(port)} +
                           txt,
                       parent);
}

void stop(QProcess *process, bool byClosingInput)
{
    if (process->state() == QProcess::NotRunning)
        return;
    // Closing stdin lets tools that end on end of input exit on their own instead of by signal.
    if (byClosingInput)
        process->closeWriteChannel();
    else
        process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

bool avahi(const QString &host, const QString &action, int timeoutMs)
{
    return run(QStringLiteral("lan-avahi"), {host, action}, timeoutMs);
}

} // namespace zktest::lan
