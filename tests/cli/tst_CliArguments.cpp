// The command line of zelkoran-cli, checked before anything runs: what each accepted line asks
// for, and for each refused one the words that say what is wrong and the help it points to.
#include "cli/CliArguments.h"

#include <QtTest>

namespace {

// An invocation in a few words, for comparing: "send remoteCommand=up,remoteCommand=down hold=0"
QString summary(const Invocation &i)
{
    // The table is indexed by the command's enum value, so its order has to follow Invocation's
    // commands; a command added there without a name here would read past the end of the array.
    static const char *names[] = {"help",    "version", "list", "use",
                                  "current", "send",    "text", "probe"};
    QStringList parts{QString::fromLatin1(names[i.command])};
    // The server is optional and printed only when set, through fullIP(), which fills in a default
    // port: "--server=[fd77::5]" below reads back as "server=[fd77::5]:80".
    if (i.server)
        parts << "server=" + i.server->fullIP();
    // Only the fields a command uses are printed, so the expected rows need not spell out defaults
    // that do not matter; version, current and probe print just their name and any server.
    switch (i.command) {
    case Invocation::Help:
        parts << "topic=" + i.helpTopic;
        break;
    case Invocation::List:
        // arg(bool) prints 1 or 0 and arg(double) prints the shortest form, so the default timeout
        // reads "5" and a half second "0.5".
        parts << QString("json=%1").arg(i.json) << QString("timeout=%1").arg(i.timeoutSeconds);
        break;
    case Invocation::Use:
        // An absent useAddress prints "-", the case where the name is left for discovery to look
        // up.
        parts << "name=" + i.serverName
              << "address=" + (i.useAddress ? i.useAddress->fullIP() : QString("-"))
              << QString("timeout=%1").arg(i.timeoutSeconds);
        break;
    case Invocation::Send:
        // Each command path is a full "remoteCommand=<name>" string; joining with commas keeps
        // their order and any repeats visible.
        parts << i.commandPaths.join(',') << QString("hold=%1").arg(i.holdSeconds);
        break;
    case Invocation::Text:
        parts << "text=" + i.text;
        break;
    default:
        break;
    }
    // Parts are joined with single spaces, as in "use name=Den address=- timeout=1".
    return parts.join(' ');
}

} // namespace

// QtTest runs each private slot; a slot ending in _data fills the rows that the slot of the same
// name then runs once per row.
class tst_CliArguments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpForEveryCommand();
};

void tst_CliArguments::accepted_data()
{
    // args go to parseArguments unchanged; meaning is the summary() the resulting invocation must
    // produce.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("meaning");

    // With no command after it, help has an empty topic, the general help.
    QTest::newRow("--help") << QStringList{"--help"} << "help topic=";
    QTest::newRow("-h") << QStringList{"-h"} << "help topic=";
    QTest::newRow("--help send") << QStringList{"--help", "send"} << "help topic=send";
    QTest::newRow("help") << QStringList{"help"} << "help topic=";
    QTest::newRow("help list") << QStringList{"help", "list"} << "help topic=list";
    // A command's --help wins even when the other words would be refused on their own ("fly" and a
    // --hold value of "x").
    QTest::newRow("command --help wins over the rest")
        << QStringList{"send", "fly", "--hold", "x", "--help"} << "help topic=send";
    QTest::newRow("--version") << QStringList{"--version"} << "version";

    // The defaults: no JSON and a five second timeout.
    QTest::newRow("list") << QStringList{"list"} << "list json=0 timeout=5";
    QTest::newRow("list --json --timeout 2")
        << QStringList{"list", "--json", "--timeout", "2"} << "list json=1 timeout=2";
    // Both "--timeout 2" and "--timeout=0.5" forms work, fractions are kept, and 60 is still
    // accepted (61 is refused below).
    QTest::newRow("list --timeout=0.5")
        << QStringList{"list", "--timeout=0.5"} << "list json=0 timeout=0.5";
    QTest::newRow("list --timeout 60")
        << QStringList{"list", "--timeout", "60"} << "list json=0 timeout=60";

    // An IPv4 address without a port gets port 80; name keeps the text as typed.
    QTest::newRow("use IPv4") << QStringList{"use", "192.168.1.20"}
                              << "use name=192.168.1.20 address=192.168.1.20:80 timeout=5";
    // The zone written "%eth0" comes back as "%25eth0" in fullIP, the percent-encoded zone form of
    // RFC 6874, while name keeps the raw text.
    QTest::newRow("use IPv6 and port")
        << QStringList{"use", "[fe80::1%eth0]:8080"}
        << "use name=[fe80::1%eth0]:8080 address=[fe80::1%25eth0]:8080 timeout=5";
    // A host name with a port is taken as an address at once.
    QTest::newRow("use host name and port")
        << QStringList{"use", "tv.local:8080"}
        << "use name=tv.local:8080 address=tv.local:8080 timeout=5";
    // Without a port a host name is looked up by discovery first.
    QTest::newRow("use host name")
        << QStringList{"use", "tv.local"} << "use name=tv.local address=- timeout=5";
    // Text that does not read as an address stays a service name, even with a colon followed by
    // something other than a port, or a leading digit.
    QTest::newRow("use service name")
        << QStringList{"use", "Living Room"} << "use name=Living Room address=- timeout=5";
    QTest::newRow("use service name with a colon")
        << QStringList{"use", "TV: Den"} << "use name=TV: Den address=- timeout=5";
    QTest::newRow("use service name that starts with a digit")
        << QStringList{"use", "4K TV"} << "use name=4K TV address=- timeout=5";
    // Options may come before the SERVER operand.
    QTest::newRow("use --timeout 1 NAME")
        << QStringList{"use", "--timeout", "1", "Den"} << "use name=Den address=- timeout=1";
    // "--" ends the options, so a name starting with a dash is taken as the SERVER.
    QTest::newRow("use -- -dash") << QStringList{"use", "--", "-dash"}
                                  << "use name=-dash address=- timeout=5";

    QTest::newRow("current") << QStringList{"current"} << "current";
    QTest::newRow("probe") << QStringList{"probe"} << "probe";
    // --server is a global option and goes before the command.
    QTest::newRow("--server before probe")
        << QStringList{"--server", "10.0.0.5:8080", "probe"} << "probe server=10.0.0.5:8080";

    QTest::newRow("send up") << QStringList{"send", "up"} << "send remoteCommand=up hold=0";
    // Each remote command name becomes the path "remoteCommand=<name>", in the order given.
    QTest::newRow("send every command")
        << QStringList{"send", "up", "down", "left", "right", "select", "selecth", "menu", "play"}
        << "send remoteCommand=up,remoteCommand=down,remoteCommand=left,remoteCommand=right,"
           "remoteCommand=select,remoteCommand=selecth,remoteCommand=menu,remoteCommand=play "
           "hold=0";
    // Repeats are kept, not merged.
    QTest::newRow("send a command twice")
        << QStringList{"send", "up", "up"} << "send remoteCommand=up,remoteCommand=up hold=0";
    // --hold works before or after the command and in both value forms.
    QTest::newRow("send --hold 1.5 left")
        << QStringList{"send", "--hold", "1.5", "left"} << "send remoteCommand=left hold=1.5";
    QTest::newRow("send left --hold=2")
        << QStringList{"send", "left", "--hold=2"} << "send remoteCommand=left hold=2";
    // A bracketed IPv6 address without a port also gets port 80.
    QTest::newRow("--server= before send") << QStringList{"--server=[fd77::5]", "send", "menu"}
                                           << "send server=[fd77::5]:80 remoteCommand=menu hold=0";

    // TEXT is one argument, spaces included.
    QTest::newRow("text") << QStringList{"text", "hello world"} << "text text=hello world";
    // An empty TEXT is accepted.
    QTest::newRow("empty text") << QStringList{"text", ""} << "text text=";
    QTest::newRow("text after --")
        << QStringList{"text", "--", "-5 & more"} << "text text=-5 & more";
    // A lone "-" is not taken for an option.
    QTest::newRow("text -") << QStringList{"text", "-"} << "text text=-";
    // After "--" even "--help" is plain text, unlike the row where a command's --help wins.
    QTest::newRow("text --help after --")
        << QStringList{"text", "--", "--help"} << "text text=--help";
}

void tst_CliArguments::accepted()
{
    QFETCH(QStringList, args);
    QFETCH(QString, meaning);
    const ParsedArguments parsed = parseArguments(args);
    // On a refusal the failure message shows the parser's error.
    QVERIFY2(parsed.invocation, qPrintable(parsed.error));
    QCOMPARE(summary(*parsed.invocation), meaning);
}

void tst_CliArguments::refused_data()
{
    // says only has to appear somewhere in the error; topic is the help the error points to, empty
    // for the general help.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says"); // a part of the message
    QTest::addColumn<QString>("topic");

    // Until a command is known the error points to the general help; once one is named, the topic
    // is that command.
    QTest::newRow("nothing") << QStringList{} << "no command given"
                             << "";
    QTest::newRow("unknown command") << QStringList{"fly"} << "unknown command \"fly\""
                                     << "";
    // A bare remote command gets a hint showing the send form.
    QTest::newRow("a remote command without send")
        << QStringList{"up"} << "remote commands go after send, as in: zelkoran-cli send up"
        << "";
    // Command names are case-sensitive.
    QTest::newRow("command in capitals") << QStringList{"LIST"} << "unknown command \"LIST\""
                                         << "";
    QTest::newRow("unknown global option")
        << QStringList{"--verbose", "list"} << "unknown option \"--verbose\""
        << "";
    QTest::newRow("help for nothing known") << QStringList{"help", "fly"} << "no help for \"fly\""
                                            << "";
    QTest::newRow("--server without address")
        << QStringList{"--server"} << "--server needs an address"
        << "";
    // A second --server is refused even with a different address.
    QTest::newRow("--server twice")
        << QStringList{"--server", "10.0.0.5", "--server", "10.0.0.6", "probe"}
        << "--server is given twice"
        << "";
    // The message quotes the whole value and then the port it rejects.
    QTest::newRow("--server with a bad port")
        << QStringList{"--server", "10.0.0.5:99999", "send", "up"}
        << "--server \"10.0.0.5:99999\": bad port \"99999\""
        << "";
    // An IPv6 address has to be bracketed, since its colons could not be told apart from a port.
    QTest::newRow("--server with a bare IPv6")
        << QStringList{"--server", "fd77::5", "probe"} << "in brackets"
        << "";
    QTest::newRow("--server empty") << QStringList{"--server=", "probe"} << "the address is empty"
                                    << "";
    // Here the command is already known, so the topic is send.
    QTest::newRow("--server after the command")
        << QStringList{"send", "up", "--server", "10.0.0.5"} << "--server goes before the command"
        << "send";
    // --server is refused for list and use, and the error points to that command's help.
    QTest::newRow("--server with list")
        << QStringList{"--server", "10.0.0.5", "list"} << "--server applies to send, text and probe"
        << "list";
    QTest::newRow("--server with use")
        << QStringList{"--server", "10.0.0.5", "use", "x"} << "not to use"
        << "use";
    // --server alone still leaves no command.
    QTest::newRow("only --server") << QStringList{"--server", "10.0.0.5"} << "no command given"
                                   << "";

    QTest::newRow("list with an argument")
        << QStringList{"list", "all"} << "list takes no arguments (got \"all\")"
        << "list";
    QTest::newRow("list --timeout without value")
        << QStringList{"list", "--timeout"} << "--timeout needs a value"
        << "list";
    // Each --timeout refusal quotes the value as typed; zero, a negative, an exponent, nan and two
    // dots are all turned down.
    QTest::newRow("list --timeout 0")
        << QStringList{"list", "--timeout", "0"} << "--timeout \"0\": give seconds"
        << "list";
    // The upper bound is 60 seconds.
    QTest::newRow("list --timeout 61") << QStringList{"list", "--timeout", "61"} << "at most 60"
                                       << "list";
    QTest::newRow("list --timeout -1")
        << QStringList{"list", "--timeout", "-1"} << "--timeout \"-1\""
        << "list";
    QTest::newRow("list --timeout 1e3")
        << QStringList{"list", "--timeout", "1e3"} << "--timeout \"1e3\""
        << "list";
    QTest::newRow("list --timeout nan")
        << QStringList{"list", "--timeout=nan"} << "--timeout \"nan\""
        << "list";
    QTest::newRow("list --timeout 1.2.3")
        << QStringList{"list", "--timeout", "1.2.3"} << "--timeout \"1.2.3\""
        << "list";
    // --json may be given once and takes no value.
    QTest::newRow("list --json twice")
        << QStringList{"list", "--json", "--json"} << "--json is given twice"
        << "list";
    QTest::newRow("list --json=yes") << QStringList{"list", "--json=yes"} << "--json takes no value"
                                     << "list";
    QTest::newRow("list unknown option")
        << QStringList{"list", "-x"} << "unknown option \"-x\" for list"
        << "list";

    QTest::newRow("use without SERVER") << QStringList{"use"} << "use needs a SERVER"
                                        << "use";
    QTest::newRow("use with two") << QStringList{"use", "a", "b"} << "use takes one SERVER"
                                  << "use";
    // A SERVER of only blanks counts as empty.
    QTest::newRow("use empty") << QStringList{"use", " "} << "SERVER is empty"
                               << "use";
    // An octet above 255 is refused as a bad IPv4 address rather than tried as a host name.
    QTest::newRow("use IPv4 out of range")
        << QStringList{"use", "10.0.0.256"} << "bad IPv4 address \"10.0.0.256\""
        << "use";
    // Ports must lie between 1 and 65535: 0 and 70000 are both refused.
    QTest::newRow("use a bad port") << QStringList{"use", "tv.local:0"} << "bad port \"0\""
                                    << "use";
    QTest::newRow("use a port that is too big")
        << QStringList{"use", "10.0.0.5:70000"} << "bad port \"70000\""
        << "use";
    // A trailing colon is refused rather than read as no port.
    QTest::newRow("use a colon and nothing")
        << QStringList{"use", "tv.local:"} << "the port is missing"
        << "use";
    // A link-local fe80:: address needs its "%interface" zone.
    QTest::newRow("use link-local without zone")
        << QStringList{"use", "[fe80::1]"} << "needs its interface"
        << "use";
    QTest::newRow("use unclosed bracket") << QStringList{"use", "[fd77::5"} << "\"]\" is missing"
                                          << "use";

    QTest::newRow("current with an argument")
        << QStringList{"current", "x"} << "current takes no arguments"
        << "current";
    QTest::newRow("probe with an argument")
        << QStringList{"probe", "x"} << "probe takes no arguments"
        << "probe";

    QTest::newRow("send nothing") << QStringList{"send"} << "send needs at least one COMMAND"
                                  << "send";
    QTest::newRow("send unknown") << QStringList{"send", "up", "jump"}
                                  << "unknown remote command \"jump\""
                                  << "send";
    // Only bare names are accepted, not the paths they turn into.
    QTest::newRow("send the path")
        << QStringList{"send", "remoteCommand=up"} << "unknown remote command \"remoteCommand=up\""
        << "send";
    // --hold needs exactly one arrow command: select is not an arrow, and the same arrow twice is
    // also refused.
    QTest::newRow("send --hold without arrow")
        << QStringList{"send", "--hold", "1", "select"} << "--hold repeats one arrow"
        << "send";
    QTest::newRow("send --hold two arrows")
        << QStringList{"send", "--hold", "1", "up", "up"} << "--hold repeats one arrow"
        << "send";
    // --hold has the same bounds as --timeout: above zero and at most 60.
    QTest::newRow("send --hold 0") << QStringList{"send", "--hold", "0", "up"} << "--hold \"0\""
                                   << "send";
    QTest::newRow("send --hold 100") << QStringList{"send", "--hold", "100", "up"} << "at most 60"
                                     << "send";
    QTest::newRow("send --hold without value")
        << QStringList{"send", "up", "--hold"} << "--hold needs a value"
        << "send";

    QTest::newRow("text nothing") << QStringList{"text"} << "text needs the TEXT"
                                  << "text";
    QTest::newRow("text two") << QStringList{"text", "a", "b"} << "text takes one TEXT"
                              << "text";
    // A TEXT that starts with a dash needs "--" before it, though a lone "-" is accepted above.
    QTest::newRow("text that looks like an option")
        << QStringList{"text", "-5"} << "put -- before text that starts with"
        << "text";
    // Control characters in an echoed argument are written as U+ codes, so the terminal shows them
    // instead of acting on them.
    QTest::newRow("control characters are shown")
        << QStringList{"send", QString("u\x1b[2Jp")} << "\"uU+001B[2Jp\""
        << "send";
    // A right-to-left override would turn the rest of the terminal's line around.
    QTest::newRow("format characters are shown")
        << QStringList{"send", QString::fromUtf8("up\u202Etxt")} << "\"upU+202Etxt\""
        << "send";
    // An echoed word is cut to 40 characters and ends in an ellipsis before its closing quote.
    QTest::newRow("long words are cut")
        << QStringList{"send", QString(300, 'x')} << QString(40, 'x') + "…\""
        << "send";
}

void tst_CliArguments::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QFETCH(QString, topic);
    const ParsedArguments parsed = parseArguments(args);
    QVERIFY2(!parsed.invocation, qPrintable(summary(*parsed.invocation)));
    QVERIFY2(parsed.error.contains(says), qPrintable(parsed.error));
    // The error must fit on one line.
    QVERIFY(!parsed.error.contains(u'\n'));
    // The topic must match exactly, so an error that points to the wrong help fails the row.
    QCOMPARE(parsed.errorTopic, topic);
}

void tst_CliArguments::helpForEveryCommand()
{
    // An empty topic gives the general help.
    QVERIFY(helpText(QString()).startsWith("Usage: zelkoran-cli"));
    for (const QString command : {"list", "use", "current", "send", "text", "probe"}) {
        const QString text = helpText(command);
        QVERIFY2(text.startsWith("Usage: zelkoran-cli "), qPrintable(command));
        // Each command's help names its command, has an "Exit status:" section, and is listed in
        // the general help indented by two spaces.
        QVERIFY2(text.contains(" " + command), qPrintable(command));
        QVERIFY2(text.contains("Exit status:"), qPrintable(command));
        QVERIFY2(helpText(QString()).contains("  " + command), qPrintable(command));
    }
    // The send help has to name every remote command the parser knows.
    for (const QString &name : remoteCommandNames())
        QVERIFY2(helpText("send").contains(name), qPrintable(name));
    // An unknown topic gives empty text, the case parseArguments reports as "no help for".
    QVERIFY(helpText("fly").isEmpty());
    // The version line is the program name, three dot-separated numbers, then "v" and a suffix
    // with no spaces.
    QVERIFY(QRegularExpression("^zelkoran-cli \\d+\\.\\d+\\.\\d+v\\S+$")
                .match(versionText())
                .hasMatch());
}

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_CliArguments)
#include "tst_CliArguments.moc"
