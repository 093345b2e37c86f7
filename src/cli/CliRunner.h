#pragma once

#include "cli/CliArguments.h"

// Carries out a checked invocation that needs no discovery: results on stdout, one line per
// problem on stderr ("zelkoran-cli: send up: no answer from 10.0.0.5:8080: ..."). Returns the exit
// status: 0 done, 1 the network (or the preferences file) said no. A held arrow needs a
// QCoreApplication; everything else runs without one. Main thread.
int runInvocation(const Invocation &invocation);

// Whether the invocation finds servers by DNS-SD (list, use NAME): that is runDiscovery()'s, in
// the program that links discovery (CliDiscovery.h).
bool needsDiscovery(const Invocation &invocation);

// Stores fullIP as the chosen server and prints it; 1 (and the stored host unchanged) when the
// preferences file cannot be written.
int storeServer(const QString &fullIP);

// The arguments after the program name, as text.
QStringList commandLineArguments(int argc, char *argv[]);
// Says what is wrong with the command line and where its help is, on stderr; returns 2.
int refuseUsage(const ParsedArguments &parsed);
