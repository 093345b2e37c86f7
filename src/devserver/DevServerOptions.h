#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// The command line of zelkoran-devserver, parsed. Everything a part of the server needs to know
// about how it was started is here (the HTTP side reads the first block, a publisher the second).
struct DevServerOptions
{
    // What the server misbehaves with, for tests. One per run; applies to every request.
    enum class Fault {
        None,
        Close,      // close the connection without a reply
        Hang,       // never reply; keep the connection open
        Garbage,    // answer with bytes that are not HTTP, then close
        HugeBody,   // a 200 with a 64 MiB body
        HugeHeader, // a 200 whose header is 1 MiB long
        Stall,      // status line and header promise 1000 bytes of body; 10 come, then nothing
        OneRequest, // answer the first request of a connection (without "Connection: close"),
                    // then hold the connection open and read nothing more from it
    };

    // HTTP
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0; // 0: a free port is picked (and printed)
    int status = 200; // 100..999
    int delayMs = 0;  // wait before the reply (or before the fault)
    Fault fault = Fault::None;
    bool keepAlive = true; // false: "Connection: close" on every reply, then the server closes

    // Announcement of the server (read by the DNS-SD publisher; empty when not given).
    QString name;                       // service instance name
    QString apiVersion;                 // TXT "apiversion"
    QString osVersion;                  // TXT "osversion"
    QString osBuild;                    // TXT "osbuild"
    QList<QPair<QString, QString>> txt; // further TXT entries, in command-line order

    // Parses the arguments (argv[0] first). On a bad command line, returns none and sets
    // *error to a one-line explanation (for "--help", error is the help text and *helpAsked is
    // set).
    static std::optional<DevServerOptions> parse(const QStringList &arguments, QString *error,
                                                 bool *helpAsked = nullptr);
};

const char *faultName(DevServerOptions::Fault fault);
