#pragma once

#include "cli/CliArguments.h"
#include "cli/ServerDiscovery.h"

#include <QList>

// The commands that find servers by DNS-SD: list, and use with a name. They run in
// zelkoran-cli-discovery, the program that links discovery (zelkoran-cli itself does not, so
// that a command to the chosen server starts without loading the DNS-SD libraries).

// Carries out list or use NAME (see needsDiscovery()); the exit status. Needs a
// QCoreApplication; main thread.
int runDiscovery(const Invocation &invocation);

// The plain `list` output: one line per server, columns aligned (service name, host name,
// address, API version, "osversion (osbuild)"), a missing value as "-", control characters from
// the network escaped ("\x1b").
QString listTable(const QList<FoundServer> &servers);
// The `list --json` output: [{"name": ..., "device": {...}}, ...], with a final line feed; "[]"
// for none.
QByteArray listJson(const QList<FoundServer> &servers);
// The server that `use NAME` means among those found: the first whose service name, else the
// first whose host name, equals NAME (without regard to case; a final "." of a host name does
// not count). Null when none does.
const FoundServer *findServer(const QList<FoundServer> &servers, const QString &name);
