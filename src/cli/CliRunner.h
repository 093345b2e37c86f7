#pragma once

#include "cli/CliArguments.h"
#include "cli/ServerDiscovery.h"

#include <QList>

// Carries out a checked invocation: results on stdout, one line per problem on stderr
// ("zelkoran-cli: send up: no answer from 10.0.0.5:8080: ..."). Returns the exit status: 0 done,
// 1 the network (or the preferences file) said no. Needs a QCoreApplication; main thread.
int runInvocation(const Invocation &invocation);

// The plain `list` output: one line per server, columns aligned (service name, host name,
// address, API version, "osversion (osbuild)"), a missing value as "-", control characters from
// the network escaped ("\x1b").
QString listTable(const QList<FoundServer> &servers);
// The `list --json` output: [{"name": ..., "device": {...}}, ...], with a final line feed.
QByteArray listJson(const QList<FoundServer> &servers);
// The server that `use NAME` means among those found: the first whose service name, else the
// first whose host name, equals NAME (without regard to case; a final "." of a host name does
// not count). Null when none does.
const FoundServer *findServer(const QList<FoundServer> &servers, const QString &name);
