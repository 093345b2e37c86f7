/*
 * Carries out the commands that need no discovery: targetHost names the target for messages (the
 * --server address, else the stored host), protocolFor builds the CommandProtocol for the same
 * choice, and answered turns each HTTP result into a pass or one line on stderr. send, text and
 * probe stop with status 1 before any request when neither host is known. The stored host lives in
 * the standard user defaults under CommandProtocol::storedHostKey(), read by current and written
 * by storeServer; usage errors end in refuseUsage with status 2.
 */
#include "cli/CliRunner.h"

#include "cli/CliOutput.h"
#include "platform/core/RepeatingTimer.h"
#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <cstdio>

using cli::complain;
using cli::printOut;

namespace {

// The text after the first "=": "remoteCommand=up" gives "up"; a path without "=" gives an empty
// name.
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
    complain(QStringLiteral("%1: no server chosen: choose one with \"zelkoran-cli use SERVER\" "
                            "(or in the app), or give --server ADDRESS")
                 .arg(command));
}

// Whether a command's exchange counts as done (a 2xx status); says why not on stderr.
bool answered(const QString &what, const QString &host, const platform::HttpResult &result)
{
    if (!result.ok) {
        complain(QStringLiteral("%1: no answer from %2: %3").arg(what, host, result.error));
        return false;
    }
    // Any status outside 200–299 is a failure, redirects included.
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
    // The press is sent before any timer exists; if it fails, no repeat runs and the status is 1.
    if (!answered(what, host, protocol.sendCommand(commandPath)))
        return 1;
    int status = 0;
    QEventLoop loop;
    // Repeats every 0.1 s; the first failed repeat stops the timer and ends the loop, so the rest
    // of the hold is skipped and the status becomes 1.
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
    // Ends the hold after its full length, e.g. 1.5 s gives 1500 ms; int() truncates, so parts of
    // a millisecond are dropped. Whichever of the two timers ends the loop first decides the
    // outcome.
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, [timer, &loop] {
        timer->invalidate();
        loop.quit();
    });
    // Needs a QCoreApplication, which main creates only when holdSeconds is above zero.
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
    // A hold uses only the first path, so commandPaths must not be empty; any further paths are
    // not sent.
    if (invocation.holdSeconds > 0)
        return hold(protocol, invocation.commandPaths.first(), invocation.holdSeconds, *host);
    // Paths go out in order, and the first failure stops the rest with status 1.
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
    // Any HTTP status counts as an answer here: it is printed, not judged; only no answer at all
    // is status 1.
    const platform::HttpResult result = protocolFor(invocation).sendProbe();
    if (!result.ok) {
        complain(QStringLiteral("probe: no answer from %1: %2").arg(*host, result.error));
        return 1;
    }
    printOut(QStringLiteral("%1 answered with HTTP status %2\n").arg(*host).arg(result.statusCode));
    return 0;
}

// Reads only the stored host; --server plays no part in current.
int current()
{
    const std::optional<QString> host = platform::UserDefaults::standardUserDefaults().stringForKey(
        CommandProtocol::storedHostKey());
    if (!host) {
        complain(QStringLiteral("current: no server chosen yet (choose one with \"zelkoran-cli "
                                "use SERVER\" or in the app)"));
        return 1;
    }
    printOut(*host + u'\n');
    return 0;
}

} // namespace

int storeServer(const QString &fullIP)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // On a failed write nothing goes to stdout, so a script sees no address printed.
    if (!defaults.setObject(fullIP, CommandProtocol::storedHostKey())) {
        complain(QStringLiteral("use: cannot write the preferences file %1; the chosen server is "
                                "unchanged")
                     .arg(defaults.fileName()));
        return 1;
    }
    printOut(fullIP + u'\n');
    return 0;
}

bool needsDiscovery(const Invocation &invocation)
{
    // use with an address is handled in this program; use with a name and list need discovery.
    return invocation.command == Invocation::List ||
           (invocation.command == Invocation::Use && !invocation.useAddress);
}

int runInvocation(const Invocation &invocation)
{
    switch (invocation.command) {
    case Invocation::Help:
        printOut(helpText(invocation.helpTopic));
        return 0;
    case Invocation::Version:
        printOut(versionText() + u'\n');
        return 0;
    case Invocation::Use:
        // use without an address falls through to the refusal below, as list does; only a caller
        // that ignores needsDiscovery reaches it.
        if (invocation.useAddress)
            return storeServer(invocation.useAddress->fullIP());
        break;
    case Invocation::Current:
        return current();
    case Invocation::Send:
        return send(invocation);
    case Invocation::Text:
        return text(invocation);
    case Invocation::Probe:
        return probe(invocation);
    case Invocation::List:
        break;
    }
    complain(QStringLiteral("this program does not find servers (list, use NAME)"));
    return 1;
}

QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    // Starts at 1 to skip the program name; each argument is decoded with the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int refuseUsage(const ParsedArguments &parsed)
{
    // Example: errorTopic "send" points to "zelkoran-cli send --help".
    const QString help = parsed.errorTopic.isEmpty()
                             ? QStringLiteral("zelkoran-cli --help")
                             : QStringLiteral("zelkoran-cli %1 --help").arg(parsed.errorTopic);
    complain(parsed.error);
    const QByteArray see = (QStringLiteral("See: ") + help + u'\n').toUtf8();
    std::fwrite(see.constData(), 1, size_t(see.size()), stderr);
    return 2;
}
