// The command line of zelkoran-cli and the server address. The first byte picks what is
// arbitrary:
// - even: the arguments (the rest split at NUL bytes, as UTF-8). Parsing ends, the same way
//   twice, with either a usage error of one line or an invocation that keeps its promises
//   (commands from the table, seconds within their range, --hold on one arrow, an address that
//   reads back as itself);
// - odd: an address as typed. Refused with one line that says why, or accepted in a stored form
//   that reads back as itself and makes an http URL naming that host and port, with no byte that
//   could break a request line.

#include "FuzzCheck.h"

#include "cli/CliArguments.h"
#include "remote/ServerAddress.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

void checkAddress(const ServerAddress &address)
{
    const QString stored = address.fullIP();
    const std::optional<ServerAddress> again = ServerAddress::parse(stored);
    ZK_FUZZ_CHECK(again && again->fullIP() == stored, "the stored form does not read back");
    ZK_FUZZ_CHECK(address.port() >= 1, "port 0");
    for (const QChar c : stored)
        ZK_FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f, "a stored byte outside ASCII");
    const QUrl url(QStringLiteral("http://") + stored + QStringLiteral("/remoteCommand=up"),
                   QUrl::StrictMode);
    ZK_FUZZ_CHECK(url.isValid() && !url.host().isEmpty(), "the stored form makes no URL");
    ZK_FUZZ_CHECK(url.port() == address.port(), "the URL names another port");
    for (const char c : url.toEncoded())
        ZK_FUZZ_CHECK(uchar(c) > 0x20 && uchar(c) < 0x7f, "a URL byte that breaks the request");
}

void fuzzAddress(const QString &text)
{
    QString whyNot;
    const std::optional<ServerAddress> address = ServerAddress::parse(text, &whyNot);
    if (!address) {
        ZK_FUZZ_CHECK(!whyNot.isEmpty() && !whyNot.contains(u'\n'), "a refusal without reason");
        return;
    }
    checkAddress(*address);
}

QString summary(const ParsedArguments &parsed)
{
    if (!parsed.invocation)
        return QStringLiteral("error ") + parsed.error + u'|' + parsed.errorTopic;
    const Invocation &i = *parsed.invocation;
    return QStringList{QString::number(i.command),
                       i.helpTopic,
                       i.server ? i.server->fullIP() : QString(),
                       QString::number(i.json),
                       QString::number(i.timeoutSeconds),
                       i.serverName,
                       i.useAddress ? i.useAddress->fullIP() : QString(),
                       i.commandPaths.join(u','),
                       QString::number(i.holdSeconds),
                       i.text}
        .join(u'|');
}

void fuzzArguments(const QStringList &arguments)
{
    const ParsedArguments parsed = parseArguments(arguments);
    ZK_FUZZ_CHECK(summary(parsed) == summary(parseArguments(arguments)), "not deterministic");
    if (!parsed.invocation) {
        ZK_FUZZ_CHECK(!parsed.error.isEmpty() && !parsed.error.contains(u'\n'),
                      "a usage error without one line of reason");
        ZK_FUZZ_CHECK(parsed.errorTopic.isEmpty() || !helpText(parsed.errorTopic).isEmpty(),
                      "a usage error pointing to help that does not exist");
        return;
    }
    const Invocation &i = *parsed.invocation;
    if (i.server)
        checkAddress(*i.server);
    ZK_FUZZ_CHECK(!i.server || i.command == Invocation::Send || i.command == Invocation::Text ||
                      i.command == Invocation::Probe || i.command == Invocation::Help ||
                      i.command == Invocation::Version,
                  "--server with a command it does not apply to");
    ZK_FUZZ_CHECK(i.timeoutSeconds > 0 && i.timeoutSeconds <= Invocation::maxSeconds,
                  "timeout out of range");
    switch (i.command) {
    case Invocation::Help:
        ZK_FUZZ_CHECK(!helpText(i.helpTopic).isEmpty(), "help for an unknown topic");
        break;
    case Invocation::Use:
        ZK_FUZZ_CHECK(!i.serverName.trimmed().isEmpty(), "use without a server");
        if (i.useAddress)
            checkAddress(*i.useAddress);
        break;
    case Invocation::Send:
        ZK_FUZZ_CHECK(!i.commandPaths.isEmpty(), "send without commands");
        for (const QString &path : i.commandPaths)
            ZK_FUZZ_CHECK(
                remoteCommandNames().contains(path.mid(int(sizeof("remoteCommand=")) - 1)) &&
                    path.startsWith(QLatin1String("remoteCommand=")),
                "a command outside the table");
        ZK_FUZZ_CHECK(i.holdSeconds >= 0 && i.holdSeconds <= Invocation::maxSeconds,
                      "hold out of range");
        if (i.holdSeconds > 0)
            ZK_FUZZ_CHECK(i.commandPaths.size() == 1, "--hold on more than one command");
        break;
    default:
        ZK_FUZZ_CHECK(i.commandPaths.isEmpty() && i.holdSeconds == 0, "send's fields elsewhere");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    zkQuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        fuzzAddress(QString::fromUtf8(bytes));
        return 0;
    }
    QStringList arguments;
    if (!bytes.isEmpty()) {
        for (const QByteArray &argument : bytes.split('\0'))
            arguments << QString::fromUtf8(argument);
    }
    fuzzArguments(arguments);
    return 0;
}
