/*
 * Reads the words of a zelkoran-cli call in two stages: global options (--help, --version,
 * --server) up to the first word that is not one, then that word as a command looked up in
 * kCommands. The command's remaining words go to splitWords with the options that command accepts;
 * handler lambdas fill Invocation fields as each option is met, and the positional words are
 * checked per command afterwards. Every outcome is a ParsedArguments built by accept() or
 * refuse(), and a refusal carries one message. helpText and versionText supply the texts for Help
 * and Version, and remoteCommandNames is the list that send checks against.
 */
#include "cli/CliArguments.h"

#include "platform/core/Bundle.h"

#include <functional>

namespace {

// The program name quoted in refusal hints and in versionText.
const QString kProgram = QStringLiteral("zelkoran-cli");

// One top-level command word and the Invocation command it selects. takesServer decides whether a
// global --server may precede it.
struct CommandEntry
{
    const char *name;
    Invocation::Command command;
    bool takesServer; // --server applies
};

// The order here is the order commandList prints. "help" is absent: parseArguments handles it
// before any lookup, so findCommand never matches it.
const CommandEntry kCommands[] = {
    {"list", Invocation::List, false},       {"use", Invocation::Use, false},
    {"current", Invocation::Current, false}, {"send", Invocation::Send, true},
    {"text", Invocation::Text, true},        {"probe", Invocation::Probe, true},
};

// With the table as it stands this gives "list, use, current, send, text, probe".
QString commandList()
{
    QStringList names;
    for (const CommandEntry &entry : kCommands)
        names << QString::fromLatin1(entry.name);
    return names.join(QStringLiteral(", "));
}

// Exact, case-sensitive match. The pointer is into the static table, and the result is null for
// remote command names, "help" and anything else.
const CommandEntry *findCommand(const QString &word)
{
    for (const CommandEntry &entry : kCommands) {
        if (word == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

// Text from the command line inside a message, as the address refusals quote it.
QString quoted(const QString &text)
{
    return ServerAddress::quotedForMessage(text);
}

// The invocation stays default-built. The topic is empty for refusals met before a command is
// known.
ParsedArguments refuse(const QString &error, const QString &topic = QString())
{
    ParsedArguments parsed;
    parsed.error = error;
    parsed.errorTopic = topic;
    return parsed;
}

// error and errorTopic stay empty here; only refuse() sets them.
ParsedArguments accept(const Invocation &invocation)
{
    ParsedArguments parsed;
    parsed.invocation = invocation;
    return parsed;
}

// Seconds as people write them: "2", "0.5", "1.25"; no sign, exponent or other spelling.
std::optional<double> parseSeconds(const QString &text)
{
    // The length cap bounds the text before conversion. Traces: "0.5" and ".5" give 0.5; "0"
    // passes the character loop but fails value > 0; "-1" and "1e3" fail at the character loop;
    // "1.2.3" fails on dots; "." alone is refused explicitly.
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    int dots = 0;
    for (const QChar c : text) {
        if (c == u'.')
            ++dots;
        else if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    if (dots > 1 || text == QLatin1String("."))
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0) || value > Invocation::maxSeconds)
        return std::nullopt;
    return value;
}

// --hold is accepted only with exactly one of these four names.
bool isArrow(const QString &name)
{
    return name == QLatin1String("up") || name == QLatin1String("down") ||
           name == QLatin1String("left") || name == QLatin1String("right");
}

// Whether a SERVER argument of `use` is meant as an address rather than a name: it starts with
// "[", its host part is made of digits and dots only, or it ends in ":" and digits. Service names
// may hold any character, so nothing else is taken as an address.
bool readsAsAddress(const QString &server)
{
    if (server.startsWith(QLatin1Char('[')))
        return true;
    QString host = server;
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool digits = true;
        for (const QChar c : server.mid(colon + 1))
            digits = digits && c >= u'0' && c <= u'9';
        bool spaces = false;
        for (const QChar c : server)
            spaces = spaces || c.isSpace();
        if (digits && !spaces)
            return true;
        host = server.left(colon);
    }
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c != u'.' && (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

// Whether a command's words ask for its help ("--help" or "-h" before any "--").
bool asksForHelp(const QStringList &words)
{
    // "send up -h" asks for help. "text -- -h" does not, because the scan stops at "--".
    for (const QString &word : words) {
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("--help") || word == QLatin1String("-h"))
            return true;
    }
    return false;
}

using FlagHandler = std::function<QString(const QString &name)>;
using ValueHandler = std::function<QString(const QString &name, const QString &value)>;

// Splits a command's words, in order, into options and positional arguments: flag(name) for the
// options named in `flags`, valued(name, value) for those in `withValue`; each handler returns an
// error or empty. A word that starts with "-" (and is not "-" alone) is an option until "--".
// Returns the first error, or empty with *positional filled.
QString splitWords(const QString &command, const QStringList &words, const QStringList &flags,
                   const QStringList &withValue, const FlagHandler &flag,
                   const ValueHandler &valued, QStringList *positional)
{
    // Names given here are compared after any "=value" is split off, so "--timeout 1 --timeout=2"
    // is refused as given twice.
    QStringList seen;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        // "-" alone and empty words are positional, and so is every word after "--". Positional
        // words and options may be interleaved in any order.
        if (optionsEnded || word.size() <= 1 || !word.startsWith(QLatin1Char('-'))) {
            *positional << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = word;
        std::optional<QString> value;
        // Only words starting with "--" split at "=". A single-dash "-x=1" keeps the whole word as
        // its name and is refused unless listed.
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        if (word.startsWith(QLatin1String("--")) && equals > 0) {
            name = word.left(equals);
            value = word.mid(equals + 1);
        }
        const bool isFlag = flags.contains(name);
        if (!isFlag && !withValue.contains(name)) {
            // --server is a global option only, so after the command it gets this pointer rather
            // than the generic message.
            if (name == QLatin1String("--server"))
                return QStringLiteral("--server goes before the command, as in: %1 --server "
                                      "ADDRESS %2 ...")
                    .arg(kProgram, command);
            return QStringLiteral("unknown option %1 for %2").arg(quoted(word), command);
        }
        if (seen.contains(name))
            return QStringLiteral("%1 is given twice").arg(name);
        seen << name;
        QString error;
        if (isFlag) {
            // A flag written as "--json=1" is refused rather than ignoring the value.
            error = value ? QStringLiteral("%1 takes no value").arg(name) : flag(name);
        } else {
            if (!value) {
                // The next word is taken as the value whatever it looks like. "--timeout --json"
                // passes "--json" to the handler, and parseSeconds then refuses it.
                if (i + 1 >= words.size())
                    return QStringLiteral("%1 needs a value").arg(name);
                value = words.at(++i);
            }
            error = valued(name, *value);
        }
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// Only the first surplus argument is quoted in the message.
QString noArguments(const QString &command, const QStringList &positional)
{
    if (positional.isEmpty())
        return QString();
    return QStringLiteral("%1 takes no arguments (got %2)")
        .arg(command, quoted(positional.first()));
}

} // namespace

// Builds a fresh list on each call. It serves both send's validation and the hint given when a
// remote command is typed as a top-level command.
QStringList remoteCommandNames()
{
    return {QStringLiteral("up"),    QStringLiteral("down"),   QStringLiteral("left"),
            QStringLiteral("right"), QStringLiteral("select"), QStringLiteral("selecth"),
            QStringLiteral("menu"),  QStringLiteral("play")};
}

ParsedArguments parseArguments(const QStringList &arguments)
{
    Invocation invocation;
    qsizetype i = 0;
    // Global options.
    for (; i < arguments.size(); ++i) {
        const QString word = arguments.at(i);
        // --help ends parsing at once, and later words are ignored. The topic is taken only when
        // the next word is a known command, so "--help foo" gives the general help with no error.
        // A --server given earlier has already been checked.
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            invocation.command = Invocation::Help;
            // "--help send" reads as the help of send.
            if (i + 1 < arguments.size() && findCommand(arguments.at(i + 1)))
                invocation.helpTopic = arguments.at(i + 1);
            return accept(invocation);
        }
        if (word == QLatin1String("--version")) {
            invocation.command = Invocation::Version;
            return accept(invocation);
        }
        if (word == QLatin1String("--server") || word.startsWith(QLatin1String("--server="))) {
            // invocation.server is set only after a successful parse, so it marks a --server
            // already seen.
            if (invocation.server)
                return refuse(QStringLiteral("--server is given twice"));
            QString value;
            if (word == QLatin1String("--server")) {
                if (i + 1 >= arguments.size())
                    return refuse(QStringLiteral("--server needs an address"));
                value = arguments.at(++i);
            } else {
                value = word.mid(int(sizeof("--server=")) - 1);
            }
            QString whyNot;
            invocation.server = ServerAddress::parse(value, &whyNot);
            if (!invocation.server)
                return refuse(QStringLiteral("--server %1: %2").arg(quoted(value), whyNot));
            continue;
        }
        // Command options such as --json are refused here when written before the command.
        if (word.size() > 1 && word.startsWith(QLatin1Char('-')))
            return refuse(QStringLiteral("unknown option %1").arg(quoted(word)));
        break;
    }
    // Reached with an empty vector, or when only global options were given.
    if (i >= arguments.size())
        return refuse(QStringLiteral("no command given"));

    const QString word = arguments.at(i);
    const QStringList rest = arguments.mid(i + 1);
    // "help send" gives send's help. "help foo" and "help a b" are refused. A bare "help" leaves
    // the topic empty.
    if (word == QLatin1String("help")) {
        if (rest.size() > 1)
            return refuse(QStringLiteral("help takes at most one command"));
        if (!rest.isEmpty() && !findCommand(rest.first()))
            return refuse(QStringLiteral("no help for %1 (commands: %2)")
                              .arg(quoted(rest.first()), commandList()));
        invocation.command = Invocation::Help;
        invocation.helpTopic = rest.value(0);
        return accept(invocation);
    }
    const CommandEntry *entry = findCommand(word);
    if (!entry) {
        // "zelkoran-cli up" is refused with a pointer to "send up".
        if (remoteCommandNames().contains(word))
            return refuse(QStringLiteral("unknown command %1: remote commands go after send, as "
                                         "in: %2 send %3")
                              .arg(quoted(word), kProgram, word));
        return refuse(
            QStringLiteral("unknown command %1 (commands: %2)").arg(quoted(word), commandList()));
    }
    const QString command = word;
    invocation.command = entry->command;
    // This runs before the --server check and before option parsing, so "use --bogus --help" still
    // yields help. The fresh Invocation drops any global --server.
    if (asksForHelp(rest)) {
        Invocation help;
        help.command = Invocation::Help;
        help.helpTopic = command;
        return accept(help);
    }
    // From here on, refusals carry the command as their topic.
    if (invocation.server && !entry->takesServer)
        return refuse(
            QStringLiteral("--server applies to send, text and probe, not to %1").arg(command),
            command);

    // Shared by --timeout and --hold. target is written only when the value parses, so on an error
    // the field keeps its earlier value.
    auto seconds = [](const QString &name, const QString &value, double *target) -> QString {
        const std::optional<double> parsed = parseSeconds(value);
        if (!parsed)
            return QStringLiteral("%1 %2: give seconds, more than 0 and at most %3 (as in 2 or "
                                  "0.5)")
                .arg(name, quoted(value))
                .arg(Invocation::maxSeconds);
        *target = *parsed;
        return QString();
    };
    // Passed to splitWords with empty option lists, where they are never reached.
    const FlagHandler noFlag = [](const QString &) { return QString(); };
    const ValueHandler noValue = [](const QString &, const QString &) { return QString(); };
    // Captures invocation by reference, so the parsed timeout lands in the invocation that is
    // returned.
    const ValueHandler timeout = [&](const QString &name, const QString &value) {
        return seconds(name, value, &invocation.timeoutSeconds);
    };

    QStringList positional;
    QString error;
    switch (entry->command) {
    // For example, "list --json --timeout 2" sets json and timeoutSeconds 2. Any positional word
    // is then refused.
    case Invocation::List:
        error = splitWords(
            command, rest, {QStringLiteral("--json")}, {QStringLiteral("--timeout")},
            [&](const QString &) {
                invocation.json = true;
                return QString();
            },
            timeout, &positional);
        if (error.isEmpty())
            error = noArguments(command, positional);
        break;
    // use takes exactly one positional SERVER, so a name with spaces must arrive as a single
    // quoted word.
    case Invocation::Use: {
        error = splitWords(command, rest, {}, {QStringLiteral("--timeout")}, noFlag, timeout,
                           &positional);
        if (!error.isEmpty())
            break;
        if (positional.size() != 1) {
            error = positional.isEmpty()
                        ? QStringLiteral("use needs a SERVER: a name from list, or an address")
                        : QStringLiteral("use takes one SERVER (quote a name with spaces)");
            break;
        }
        const QString server = positional.first();
        // A whitespace-only SERVER would otherwise be kept as a name.
        if (server.trimmed().isEmpty()) {
            error = QStringLiteral("use: SERVER is empty");
            break;
        }
        // serverName is always kept. useAddress is set only when the text parses and either has a
        // port or is not a bare host name, so a host name without a port remains a name to look
        // up.
        invocation.serverName = server;
        QString whyNot;
        const std::optional<ServerAddress> address = ServerAddress::parse(server, &whyNot);
        // A parse failure is an error only for text that readsAsAddress. Otherwise, like "Living
        // Room", the text stays a plain name.
        if (readsAsAddress(server) && !address)
            error = QStringLiteral("use %1: %2").arg(quoted(server), whyNot);
        else if (address && (address->hasPort() || address->kind() != ServerAddress::HostName))
            invocation.useAddress = address;
        break;
    }
    case Invocation::Current:
    case Invocation::Probe:
        error = splitWords(command, rest, {}, {}, noFlag, noValue, &positional);
        if (error.isEmpty())
            error = noArguments(command, positional);
        break;
    // Each name becomes a "remoteCommand=NAME" path, in the order given. An unknown name stops the
    // loop, and the refusal then discards the paths already added.
    case Invocation::Send: {
        error = splitWords(
            command, rest, {}, {QStringLiteral("--hold")}, noFlag,
            [&](const QString &name, const QString &value) {
                return seconds(name, value, &invocation.holdSeconds);
            },
            &positional);
        if (!error.isEmpty())
            break;
        if (positional.isEmpty()) {
            error = QStringLiteral("send needs at least one COMMAND (%1)")
                        .arg(remoteCommandNames().join(QLatin1Char(' ')));
            break;
        }
        for (const QString &name : positional) {
            if (!remoteCommandNames().contains(name)) {
                error = QStringLiteral("unknown remote command %1 (%2)")
                            .arg(quoted(name), remoteCommandNames().join(QLatin1Char(' ')));
                break;
            }
            invocation.commandPaths << QStringLiteral("remoteCommand=") + name;
        }
        // parseSeconds stores only values above 0, so a positive holdSeconds means --hold was
        // given. "send --hold 1 up" passes, while "send --hold 1 up down" and "send --hold 1
        // select" are refused.
        if (error.isEmpty() && invocation.holdSeconds > 0 &&
            (positional.size() != 1 || !isArrow(positional.first())))
            error = QStringLiteral("--hold repeats one arrow: up, down, left or right");
        break;
    }
    case Invocation::Text:
        // text has no options, so any dash word before "--" is refused, with the hint appended.
        // "text -- -hello" types "-hello".
        error = splitWords(command, rest, {}, {}, noFlag, noValue, &positional);
        if (!error.isEmpty()) {
            error += QStringLiteral(" (put -- before text that starts with \"-\")");
            break;
        }
        if (positional.size() != 1)
            error = positional.isEmpty()
                        ? QStringLiteral("text needs the TEXT to type")
                        : QStringLiteral("text takes one TEXT (quote text with spaces)");
        else
            invocation.text = positional.first();
        break;
    // Neither is in kCommands, so findCommand never selects these. They complete the switch.
    case Invocation::Help:
    case Invocation::Version:
        break;
    }
    if (!error.isEmpty())
        return refuse(error, command);
    return accept(invocation);
}

// The short version and build number come from the bundle's info keys. For "1.2" and "34" this
// gives "zelkoran-cli 1.2v34", with no trailing newline.
QString versionText()
{
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    return QStringLiteral("%1 %2v%3")
        .arg(kProgram,
             bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")),
             bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")));
}

// An empty topic gives the general help. Each name in kCommands has its own text. parseArguments
// sets only topics that findCommand accepts, or none.
QString helpText(const QString &topic)
{
    if (topic.isEmpty())
        return QStringLiteral(
            "Usage: zelkoran-cli [--server ADDRESS] COMMAND [OPTIONS] [ARGUMENTS]\n"
            "\n"
            "Drives a Zelkoran server (the TV box) with the requests of Zelkoran Remote, to the\n"
            "server chosen in the app or with `use`.\n"
            "\n"
            "Commands:\n"
            "  list [--json] [--timeout SECONDS]  the servers on the network\n"
            "  use SERVER                         choose the server: a name from list, or an "
            "address\n"
            "  current                            print the chosen server's address\n"
            "  send [--hold SECONDS] COMMAND...   send remote commands: up down left right\n"
            "                                     select selecth menu play\n"
            "  text TEXT                          type TEXT on the TV\n"
            "  probe                              ask whether the server answers\n"
            "\n"
            "Options:\n"
            "  --server ADDRESS  this call only: talk to ADDRESS, not to the chosen server\n"
            "                    (IPv4[:PORT], [IPv6][:PORT] or hostname[:PORT]; port 80 when\n"
            "                    left out); for send, text and probe\n"
            "  --help            this help; zelkoran-cli COMMAND --help for one command\n"
            "  --version         the version\n"
            "\n"
            "Exit status: 0 done; 1 the network said no (no server chosen or found, no answer,\n"
            "an HTTP status outside 2xx); 2 a usage error (nothing was sent).\n");
    if (topic == QLatin1String("list"))
        return QStringLiteral(
            "Usage: zelkoran-cli list [--json] [--timeout SECONDS]\n"
            "\n"
            "Finds the Zelkoran servers on the network (DNS-SD, _zelkoran._tcp) and prints one\n"
            "line per server: service name, host name, address, API version, OS version.\n"
            "It ends once no server has come or resolved for 0.5 s (2 s while none has been\n"
            "found), and at the timeout at the latest.\n"
            "\n"
            "  --json             an array of {\"name\": service name, \"device\": {TXT entries,\n"
            "                     \"fullIP\", \"hostname\"}}\n"
            "  --timeout SECONDS  the longest it runs (default 5, at most 60)\n"
            "\n"
            "Exit status: 0 when a server was found, 1 when none was.\n");
    if (topic == QLatin1String("use"))
        return QStringLiteral(
            "Usage: zelkoran-cli use [--timeout SECONDS] SERVER\n"
            "\n"
            "Makes SERVER the chosen server of Zelkoran Remote and of this command: its address\n"
            "is stored under \"appleTVHost\" in the app's preferences and printed.\n"
            "\n"
            "SERVER is an address, stored as given (port 80 when left out):\n"
            "  IPv4[:PORT]       192.168.1.20, 192.168.1.20:8080\n"
            "  [IPv6][:PORT]     [fd00::20]:8080, [fe80::1%eth0]:8080 (link-local with its "
            "interface)\n"
            "  hostname:PORT     tv.local:8080\n"
            "or a name as list shows it, found by discovery: a service name (\"Living Room\") or\n"
            "a host name without a port (tv.local); a host name with a dot that discovery does\n"
            "not find is stored as an address on port 80.\n"
            "\n"
            "  --timeout SECONDS  the longest discovery runs (default 5, at most 60)\n"
            "\n"
            "Exit status: 0 stored; 1 not found, or the preferences could not be written (the\n"
            "stored server is then unchanged); 2 a malformed address.\n");
    if (topic == QLatin1String("current"))
        return QStringLiteral("Usage: zelkoran-cli current\n"
                              "\n"
                              "Prints the chosen server's address as stored (\"address:port\").\n"
                              "\n"
                              "Exit status: 0 printed; 1 no server chosen yet.\n");
    if (topic == QLatin1String("send"))
        return QStringLiteral(
            "Usage: zelkoran-cli [--server ADDRESS] send [--hold SECONDS] COMMAND...\n"
            "\n"
            "Sends each COMMAND in order, one request each, as the app's buttons do:\n"
            "  up down left right   the arrows\n"
            "  select               OK\n"
            "  selecth              OK held (a long press)\n"
            "  menu                 MENU\n"
            "  play                 play/pause\n"
            "Stops at the first command that fails.\n"
            "\n"
            "  --hold SECONDS  hold one arrow for SECONDS: sent at once, then every 0.1 s\n"
            "                  (at most 60)\n"
            "\n"
            "Exit status: 0 every command answered with a 2xx status; 1 no server chosen, no\n"
            "answer, or another status; 2 a usage error (nothing sent).\n");
    if (topic == QLatin1String("text"))
        return QStringLiteral(
            "Usage: zelkoran-cli [--server ADDRESS] text [--] TEXT\n"
            "\n"
            "Types TEXT on the TV, as the app's text dialog does (\"enterText=\" and the\n"
            "percent-escaped text). Put -- before text that starts with \"-\".\n"
            "\n"
            "Exit status: 0 answered with a 2xx status; 1 no server chosen, no answer, or\n"
            "another status; 2 a usage error (nothing sent).\n");
    if (topic == QLatin1String("probe"))
        return QStringLiteral(
            "Usage: zelkoran-cli [--server ADDRESS] probe\n"
            "\n"
            "Asks the server whether it is there (\"/ap\") and prints the HTTP status.\n"
            "\n"
            "Exit status: 0 the server answered, with any status; 1 no server chosen, or no\n"
            "answer.\n");
    // Any other topic yields an empty string.
    return QString();
}
