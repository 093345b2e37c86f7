/*
 * Carries out list and use NAME on top of one ServerDiscovery run each: run() gives the resolved
 * servers, which list renders as an aligned table or as JSON, and which useName searches with
 * findServer before storing the match's "fullIP" through storeServer. When nothing is found, the
 * reason depends on whether the browse ever started (searched()), so a silent daemon is told apart
 * from an empty network. The status is 1 whenever no server was found or matched; otherwise it is
 * storeServer's or 0.
 */
#include "cli/CliDiscovery.h"

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using cli::complain;
using cli::printable;
using cli::quoted;

namespace {

// searched() false means the browse never started on the daemon, so the daemon is named rather
// than the network.
QString noServerFound(const ServerDiscovery &discovery)
{
    return discovery.searched()
               ? QStringLiteral("no Zelkoran server found on the network")
               : QStringLiteral("no Zelkoran server found: the DNS-SD daemon (avahi-daemon) did "
                                "not answer");
}

// The result is written first even when empty (an empty table, or "[]" with --json), so stdout
// still carries well-formed output; the complaint and status 1 follow on stderr.
int list(const Invocation &invocation)
{
    ServerDiscovery discovery;
    const QList<FoundServer> servers = discovery.run(invocation.timeoutSeconds);
    if (invocation.json) {
        const QByteArray json = listJson(servers);
        // listJson already returns UTF-8 bytes, so they are written as they are instead of through
        // printOut.
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    } else {
        cli::printOut(listTable(servers));
    }
    if (servers.isEmpty()) {
        complain(QStringLiteral("list: ") + noServerFound(discovery));
        return 1;
    }
    return 0;
}

int useName(const Invocation &invocation)
{
    ServerDiscovery discovery;
    const QList<FoundServer> servers = discovery.run(invocation.timeoutSeconds);
    if (const FoundServer *server = findServer(servers, invocation.serverName))
        return storeServer(server->device.value(QStringLiteral("fullIP")));

    // A host name that discovery does not know: an address on port 80, for a server that the
    // network's multicast DNS does not reach. A bare word is far more likely a mistyped service
    // name, so only a name with a dot is taken that way.
    const std::optional<ServerAddress> address = ServerAddress::parse(invocation.serverName);
    // Example: "tv.local" that parses as an address and has a dot is stored as that address with a
    // warning; "livingroom" has no dot and always falls through to the error below.
    if (address && invocation.serverName.contains(QLatin1Char('.'))) {
        complain(QStringLiteral("use: %1 was not found by discovery; it is stored as the address "
                                "%2")
                     .arg(quoted(invocation.serverName), address->fullIP()));
        return storeServer(address->fullIP());
    }
    // Joins the found service names, each quoted ("A", "B"); printable runs over the joined text,
    // so control characters in any name are escaped.
    QString names;
    for (const FoundServer &server : servers)
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + quoted(server.name);
    // The parenthesis gives either the reason nothing was found or the names that were, so the
    // user sees what would have matched.
    complain(QStringLiteral("use: no server named %1 found%2")
                 .arg(quoted(printable(invocation.serverName)),
                      servers.isEmpty() ? QStringLiteral(" (") + noServerFound(discovery) + u')'
                                        : QStringLiteral(" (found: ") + printable(names) + u')'));
    return 1;
}

// Example: "TV.local." and "tv.local" give the same key; case folding rather than plain
// lowercasing keeps the comparison case-blind across Unicode.
QString hostKey(QString name)
{
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.toCaseFolded();
}

} // namespace

int runDiscovery(const Invocation &invocation)
{
    if (invocation.command == Invocation::List)
        return list(invocation);
    return useName(invocation);
}

// Service names are tried over the whole list before any host name, so a service-name match wins
// even when an earlier server's host name also matches. The pointer is into servers and lives only
// as long as that list.
const FoundServer *findServer(const QList<FoundServer> &servers, const QString &name)
{
    for (const FoundServer &server : servers) {
        if (server.name.compare(name, Qt::CaseInsensitive) == 0)
            return &server;
    }
    for (const FoundServer &server : servers) {
        // Servers without a host name are skipped, so they never match through this second pass.
        const QString host = server.device.value(QStringLiteral("hostname"));
        if (!host.isEmpty() && hostKey(host) == hostKey(name))
            return &server;
    }
    return nullptr;
}

QString listTable(const QList<FoundServer> &servers)
{
    QList<QStringList> rows;
    for (const FoundServer &server : servers) {
        auto value = [&server](const char *key) {
            const QString text = server.device.value(QString::fromLatin1(key));
            return text.isEmpty() ? QStringLiteral("-") : printable(text);
        };
        // The OS cell gets " (build)" only when the osbuild key is present; an empty osbuild still
        // shows as " (-)".
        QString os = value("osversion");
        if (server.device.contains(QStringLiteral("osbuild")))
            os += QStringLiteral(" (%1)").arg(value("osbuild"));
        rows.append({server.name.isEmpty() ? QStringLiteral("-") : printable(server.name),
                     value("hostname"), value("fullIP"), value("apiversion"), os});
    }
    // Widths are the longest cell per column after escaping, so "\x1b" counts as four characters.
    // Example: names "a" and "bbb" make "a" padded to three, then two spaces before the next
    // column.
    QList<qsizetype> widths(5, 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], row.at(c).size());
    }
    QString table;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            // The last column is not padded, so no line ends in spaces.
            if (c + 1 < row.size())
                line += row.at(c).leftJustified(widths[c]) + QStringLiteral("  ");
            else
                line += row.at(c);
        }
        table += line + u'\n';
    }
    return table;
}

QByteArray listJson(const QList<FoundServer> &servers)
{
    // An empty list is written as the single line "[]".
    if (servers.isEmpty())
        return QByteArrayLiteral("[]\n");
    QJsonArray array;
    for (const FoundServer &server : servers) {
        QJsonObject device;
        // Each device entry is copied into the object under its own key, as a JSON string.
        for (auto it = server.device.cbegin(); it != server.device.cend(); ++it)
            device.insert(it.key(), it.value());
        array.append(
            QJsonObject{{QStringLiteral("name"), server.name}, {QStringLiteral("device"), device}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
