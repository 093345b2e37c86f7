#pragma once
// The private-LAN harness (scripts/lan) as tests and benchmarks use it from the phone host: the
// other hosts' addresses, commands run on a host with lan-exec, the hosts' avahi-daemons, and the
// daemon's own publishing tool.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zktest::lan {

// True inside the harness (scripts/lan sets ZK_LAN_DIR).
bool inside();
// A host's IPv4 address ("tv1" ...), and its IPv6 address.
QString address(const QString &host);
QString address6(const QString &host);

// Starts command on host (lan-exec <host> <command...>), owned by parent; its output channels
// stay apart. Started or not, the process is returned (a warning says when it did not start).
QProcess *startOnHost(const QString &host, const QStringList &command, QObject *parent);
// Announces a service of the Zelkoran type on host with avahi-publish for as long as the process
// runs (it says goodbye when ended).
QProcess *publish(const QString &host, const QString &name, int port, const QStringList &txt,
                  QObject *parent);
// Ends a process started here: SIGTERM (or, byClosingInput, its standard input closed), then
// killed after 3 s.
void stop(QProcess *process, bool byClosingInput = false);

// lan-avahi <host> <action>: the host's avahi-daemon "start", "stop", "kill" or "status".
bool avahi(const QString &host, const QString &action, int timeoutMs = 20000);

} // namespace zktest::lan
