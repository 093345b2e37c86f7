#include "cli/CliRunner.h"

#include "platform/core/RepeatingTimer.h"
#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

const QString kProgram = QStringLiteral("zelkoran-cli");

void out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// One line on stderr: "zelkoran-cli: <what>".
void complain(const QString &what)
{
    const QByteArray bytes = (kProgram + QStringLiteral(": ") + what + u'\n').toUtf8();
    std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Text from the network made safe for a terminal: control characters as "\xHH".
QString printable(const QString &text)
{
    QString safe;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            safe += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

QString commandName(const QString &commandPath)
{
    return commandPath.section(QLatin1Char('='), 1);
}

// Where requests go, for messages: the --server address or the stored host.
std::optional<QString> targetHost(const Invocation &invocation)
{
    if (invocation.server)
        return invocation.server->fullIP();
    return platform::UserDefaults::standardUserDefaults().stringForKey(
        CommandProtocol::storedHostKey());
}

CommandProtocol protocolFor(const Invocation &invocation)
{
    if (invocation.server)
        return CommandProtocol(invocation.server->fullIP());
    return CommandProtocol();
}

void complainNoServer(const QString &command)
{
    complain(QStringLiteral("%1: no server chosen: choose one with \"%2 use SERVER\" (or in the "
                            "app), or give --server ADDRESS")
                 .arg(command, kProgram));
}

// Whether a command's exchange counts as done (a 2xx status); says why not on stderr.
bool answered(const QString &what, const QString &host, const platform::HttpResult &result)
{
    if (!result.ok) {
        complain(QStringLiteral("%1: no answer from %2: %3").arg(what, host, result.error));
        return false;
    }
    if (result.statusCode < 200 || result.statusCode > 299) {
        complain(QStringLiteral("%1: %2 answered with HTTP status %3")
                     .arg(what, host)
                     .arg(result.statusCode));
        return false;
    }
    return true;
}

// An arrow held for `seconds`: sent at once, then every 0.1 s on the remote screen's repeat
// timer, until the release `seconds` after the press.
int hold(const CommandProtocol &protocol, const QString &commandPath, double seconds,
         const QString &host)
{
    const QString what = QStringLiteral("send ") + commandName(commandPath);
    if (!answered(what, host, protocol.sendCommand(commandPath)))
        return 1;
    int status = 0;
    QEventLoop loop;
    platform::RepeatingTimer *timer = platform::RepeatingTimer::scheduledTimer(
        0.1, &loop,
        [&](platform::RepeatingTimer *t) {
            if (!answered(what, host, protocol.sendCommand(commandPath))) {
                status = 1;
                t->invalidate();
                loop.quit();
            }
        },
        true, &loop);
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, [timer, &loop] {
        timer->invalidate();
        loop.quit();
    });
    loop.exec();
    return status;
}

int send(const Invocation &invocation)
{
    const std::optional<QString> host = targetHost(invocation);
    if (!host) {
        complainNoServer(QStringLiteral("send"));
        return 1;
    }
    const CommandProtocol protocol = protocolFor(invocation);
    if (invocation.holdSeconds > 0)
        return hold(protocol, invocation.commandPaths.first(), invocation.holdSeconds, *host);
    for (const QString &path : invocation.commandPaths) {
        if (!answered(QStringLiteral("send ") + commandName(path), *host,
                      protocol.sendCommand(path)))
            return 1;
    }
    return 0;
}

int text(const Invocation &invocation)
{
    const std::optional<QString> host = targetHost(invocation);
    if (!host) {
        complainNoServer(QStringLiteral("text"));
        return 1;
    }
    const platform::HttpResult result =
        protocolFor(invocation).sendCommand(CommandProtocol::enterTextCommand(invocation.text));
    return answered(QStringLiteral("text"), *host, result) ? 0 : 1;
}

int probe(const Invocation &invocation)
{
    const std::optional<QString> host = targetHost(invocation);
    if (!host) {
        complainNoServer(QStringLiteral("probe"));
        return 1;
    }
    const platform::HttpResult result = protocolFor(invocation).sendProbe();
    if (!result.ok) {
        complain(QStringLiteral("probe: no answer from %1: %2").arg(*host, result.error));
        return 1;
    }
    out(QStringLiteral("%1 answered with HTTP status %2\n").arg(*host).arg(result.statusCode));
    return 0;
}

int current()
{
    const std::optional<QString> host = platform::UserDefaults::standardUserDefaults().stringForKey(
        CommandProtocol::storedHostKey());
    if (!host) {
        complain(QStringLiteral("current: no server chosen yet (choose one with \"%1 use "
                                "SERVER\" or in the app)")
                     .arg(kProgram));
        return 1;
    }
    out(*host + u'\n');
    return 0;
}

QString noServerFound(const ServerDiscovery &discovery)
{
    return discovery.searched()
               ? QStringLiteral("no Zelkoran server found on the network")
               : QStringLiteral("no Zelkoran server found: the DNS-SD daemon (avahi-daemon) did "
                                "not answer");
}

int list(const Invocation &invocation)
{
    ServerDiscovery discovery;
    const QList<FoundServer> servers = discovery.run(invocation.timeoutSeconds);
    if (invocation.json) {
        const QByteArray json = listJson(servers);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    } else {
        out(listTable(servers));
    }
    if (servers.isEmpty()) {
        complain(QStringLiteral("list: ") + noServerFound(discovery));
        return 1;
    }
    return 0;
}

int store(const QString &fullIP)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    if (!defaults.setObject(fullIP, CommandProtocol::storedHostKey())) {
        complain(QStringLiteral("use: cannot write the preferences file %1; the chosen server is "
                                "unchanged")
                     .arg(defaults.fileName()));
        return 1;
    }
    out(fullIP + u'\n');
    return 0;
}

int use(const Invocation &invocation)
{
    if (invocation.useAddress)
        return store(invocation.useAddress->fullIP());

    ServerDiscovery discovery;
    const QList<FoundServer> servers = discovery.run(invocation.timeoutSeconds);
    if (const FoundServer *server = findServer(servers, invocation.serverName))
        return store(server->device.value(QStringLiteral("fullIP")));

    // A host name that discovery does not know: an address on port 80, for a server that the
    // network's multicast DNS does not reach. A bare word is far more likely a mistyped service
    // name, so only a name with a dot is taken that way.
    const std::optional<ServerAddress> address = ServerAddress::parse(invocation.serverName);
    if (address && invocation.serverName.contains(QLatin1Char('.'))) {
        complain(QStringLiteral("use: %1 was not found by discovery; it is stored as the address "
                                "%2")
                     .arg(quoted(invocation.serverName), address->fullIP()));
        return store(address->fullIP());
    }
    QString names;
    for (const FoundServer &server : servers)
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + quoted(server.name);
    complain(QStringLiteral("use: no server named %1 found%2")
                 .arg(quoted(printable(invocation.serverName)),
                      servers.isEmpty() ? QStringLiteral(" (") + noServerFound(discovery) + u')'
                                        : QStringLiteral(" (found: ") + printable(names) + u')'));
    return 1;
}

QString hostKey(QString name)
{
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.toCaseFolded();
}

} // namespace

const FoundServer *findServer(const QList<FoundServer> &servers, const QString &name)
{
    for (const FoundServer &server : servers) {
        if (server.name.compare(name, Qt::CaseInsensitive) == 0)
            return &server;
    }
    for (const FoundServer &server : servers) {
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
        QString os = value("osversion");
        if (server.device.contains(QStringLiteral("osbuild")))
            os += QStringLiteral(" (%1)").arg(value("osbuild"));
        rows.append({server.name.isEmpty() ? QStringLiteral("-") : printable(server.name),
                     value("hostname"), value("fullIP"), value("apiversion"), os});
    }
    QList<qsizetype> widths(5, 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], row.at(c).size());
    }
    QString table;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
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
    if (servers.isEmpty())
        return QByteArrayLiteral("[]\n");
    QJsonArray array;
    for (const FoundServer &server : servers) {
        QJsonObject device;
        for (auto it = server.device.cbegin(); it != server.device.cend(); ++it)
            device.insert(it.key(), it.value());
        array.append(
            QJsonObject{{QStringLiteral("name"), server.name}, {QStringLiteral("device"), device}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

int runInvocation(const Invocation &invocation)
{
    switch (invocation.command) {
    case Invocation::Help:
        out(helpText(invocation.helpTopic));
        return 0;
    case Invocation::Version:
        out(versionText() + u'\n');
        return 0;
    case Invocation::List:
        return list(invocation);
    case Invocation::Use:
        return use(invocation);
    case Invocation::Current:
        return current();
    case Invocation::Send:
        return send(invocation);
    case Invocation::Text:
        return text(invocation);
    case Invocation::Probe:
        return probe(invocation);
    }
    return 2;
}
