#pragma once

#include "remote/ServerAddress.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command line of zelkoran-cli, checked in full before anything is done, so that a usage
// error sends nothing:
//
//   zelkoran-cli [--server ADDRESS] COMMAND [OPTIONS] [ARGUMENTS]
//   zelkoran-cli --help | --version | help [COMMAND]
//
// Global options (--server, --help, --version) come before the command; a command's options may
// come before, between or after its arguments; "--" ends the options (for text that starts with
// "-"). An option's value follows it ("--timeout 2") or is joined to it ("--timeout=2"). "--help"
// among a command's options asks for that command's help, whatever else is there.
// Pure function of its arguments; any thread.
struct Invocation
{
    enum Command { Help, Version, List, Use, Current, Send, Text, Probe };

    Command command = Help;
    // Help: the command whose help is asked for, empty for the general help.
    QString helpTopic;
    // --server: this call talks to that server; the stored host is neither read nor changed.
    std::optional<ServerAddress> server;

    // list: --json.
    bool json = false;
    // list, use: how long discovery may run at most, in seconds.
    double timeoutSeconds = defaultTimeoutSeconds;

    // use: the SERVER argument; an address when it reads as one (see useAddress), else a service
    // or host name to find by discovery.
    QString serverName;
    // use: the address when SERVER is one (an IP literal, or any address with a port); a host
    // name without a port is looked up by discovery first, so it is left empty here.
    std::optional<ServerAddress> useAddress;

    // send: the command paths in order ("remoteCommand=up"); --hold: seconds to repeat the one
    // arrow, 0 for none.
    QStringList commandPaths;
    double holdSeconds = 0;

    // text: the text as given (escaped when sent).
    QString text;

    static constexpr double defaultTimeoutSeconds = 5.0;
    static constexpr double maxSeconds = 60.0;
};

struct ParsedArguments
{
    std::optional<Invocation> invocation;
    // When there is no invocation: what was wrong, one sentence ("unknown command \"fly\"").
    QString error;
    // The command whose usage goes with the error, empty for the general usage.
    QString errorTopic;
};

// The arguments after the program name.
ParsedArguments parseArguments(const QStringList &arguments);

// The command names of `send`, in the order of the help text: up down left right select selecth
// menu play.
QStringList remoteCommandNames();

// The help texts: the general one (empty topic) or a command's; empty for an unknown topic.
QString helpText(const QString &topic);
// One line: "zelkoran-cli <version>v<build>".
QString versionText();
