/*
 * Turns the command line into a DevServerOptions with QCommandLineParser, then checks each value
 * in a fixed order: the address, the port, the status, the delay, the fault flags and the TXT
 * entries. The first failure returns no options and puts a one-line message in *error. At most one
 * fault flag may be set. faultName maps a Fault back to the spelling of its option.
 */
#include "devserver/DevServerOptions.h"

#include <QCommandLineParser>

// Gives the option spelling of each fault, such as "huge-body" for HugeBody, and "none" for None.
const char *faultName(DevServerOptions::Fault fault)
{
    switch (fault) {
    case DevServerOptions::Fault::None:
        return "none";
    case DevServerOptions::Fault::Close:
        return "close";
    case DevServerOptions::Fault::Hang:
        return "hang";
    case DevServerOptions::Fault::Garbage:
        return "garbage";
    case DevServerOptions::Fault::HugeBody:
        return "huge-body";
    case DevServerOptions::Fault::HugeHeader:
        return "huge-header";
    case DevServerOptions::Fault::Stall:
        return "stall";
    case DevServerOptions::Fault::OneRequest:
        return "one-request";
    }
    // Reached only for a value outside the listed enumerators, which then prints as "none".
    return "none";
}

namespace {
// Accepts only a decimal integer within low..high, both ends included, and writes *out only on
// success. "", "12x" and out-of-range numbers all fail; "70000" for the port parses but is above
// 65535.
bool toInt(const QString &text, int low, int high, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}
} // namespace

std::optional<DevServerOptions> DevServerOptions::parse(const QStringList &arguments,
                                                        QString *error, bool *helpAsked)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development Zelkoran server: answers every GET on any path and prints "
                       "one line per request on stdout."));
    // Help is an ordinary option here, so its text goes back to the caller through *error and the
    // parser neither prints it nor exits.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    // The defaults are given as strings, so value() returns them when an option is absent and they
    // go through the same checks as typed values.
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (127.0.0.1)."),
                                     QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on; 0 picks a free one (0)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("Status of every reply, 100-999 (200)."),
                                    QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"),
                                   QStringLiteral("Wait this long before replying (0)."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    // The fault and keep-alive options take no value; only isSet() is read for them.
    const QCommandLineOption close(QStringLiteral("close"),
                                   QStringLiteral("Close the connection without a reply."));
    const QCommandLineOption hang(QStringLiteral("hang"), QStringLiteral("Never reply."));
    const QCommandLineOption garbage(QStringLiteral("garbage"),
                                     QStringLiteral("Reply with bytes that are not HTTP."));
    const QCommandLineOption hugeBody(QStringLiteral("huge-body"),
                                      QStringLiteral("Reply with a 64 MiB body."));
    const QCommandLineOption hugeHeader(QStringLiteral("huge-header"),
                                        QStringLiteral("Reply with a 1 MiB header."));
    const QCommandLineOption stall(
        QStringLiteral("stall"),
        QStringLiteral("Send the header and 10 of 1000 promised body bytes, then nothing."));
    const QCommandLineOption oneRequest(
        QStringLiteral("one-request"),
        QStringLiteral("Answer one request per connection (without \"Connection: close\"), then "
                       "hold the connection open without reading from it."));
    const QCommandLineOption noKeepAlive(
        QStringLiteral("no-keep-alive"),
        QStringLiteral("Close the connection after every reply (\"Connection: close\")."));
    // These have no default, so value() is empty when they are not given; the TXT defaults are
    // applied later, when the announcement is built.
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("Service name to announce."),
                                  QStringLiteral("text"));
    const QCommandLineOption apiVersion(QStringLiteral("apiversion"),
                                        QStringLiteral("TXT apiversion to announce."),
                                        QStringLiteral("text"));
    const QCommandLineOption osVersion(QStringLiteral("osversion"),
                                       QStringLiteral("TXT osversion to announce."),
                                       QStringLiteral("text"));
    const QCommandLineOption osBuild(QStringLiteral("osbuild"),
                                     QStringLiteral("TXT osbuild to announce."),
                                     QStringLiteral("text"));
    const QCommandLineOption txt(QStringLiteral("txt"),
                                 QStringLiteral("Further TXT entry to announce (repeatable)."),
                                 QStringLiteral("key=value"));
    parser.addOptions({help, address, port, status, delay, close, hang, garbage, hugeBody,
                       hugeHeader, stall, oneRequest, noKeepAlive, name, apiVersion, osVersion,
                       osBuild, txt});

    // The first argument is taken as the program name. An unknown option or a missing option value
    // fails here.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Help is checked before any value is validated, so "--help --port x" still gives the help
    // text.
    if (parser.isSet(help)) {
        if (helpAsked)
            *helpAsked = true;
        *error = parser.helpText();
        return std::nullopt;
    }
    // Only the first stray argument is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return std::nullopt;
    }

    DevServerOptions options;
    // Only an IPv4 or IPv6 literal is accepted; a host name fails.
    if (!options.address.setAddress(parser.value(address))) {
        *error = QStringLiteral("--address: not an IP address: ") + parser.value(address);
        return std::nullopt;
    }
    int number = 0;
    if (!toInt(parser.value(port), 0, 65535, &number)) {
        *error = QStringLiteral("--port: expected 0-65535, got ") + parser.value(port);
        return std::nullopt;
    }
    // The range check above keeps this cast from losing bits.
    options.port = quint16(number);
    if (!toInt(parser.value(status), 100, 999, &options.status)) {
        *error = QStringLiteral("--status: expected 100-999, got ") + parser.value(status);
        return std::nullopt;
    }
    // The upper bound is one hour in milliseconds (3600 × 1000).
    if (!toInt(parser.value(delay), 0, 3600 * 1000, &options.delayMs)) {
        *error = QStringLiteral("--delay-ms: expected 0-3600000, got ") + parser.value(delay);
        return std::nullopt;
    }
    // Pairs each fault flag with its value. With "--close --hang", Close is recorded first; Hang
    // then finds a fault already set and the whole parse fails.
    const QList<QPair<const QCommandLineOption *, Fault>> faults = {
        {&close, Fault::Close},           {&hang, Fault::Hang},
        {&garbage, Fault::Garbage},       {&hugeBody, Fault::HugeBody},
        {&hugeHeader, Fault::HugeHeader}, {&stall, Fault::Stall},
        {&oneRequest, Fault::OneRequest}};
    for (const auto &[option, fault] : faults) {
        if (!parser.isSet(*option))
            continue;
        if (options.fault != Fault::None) {
            *error = QStringLiteral("choose one fault mode at most");
            return std::nullopt;
        }
        options.fault = fault;
    }
    // Keep-alive stays on unless --no-keep-alive is given.
    options.keepAlive = !parser.isSet(noKeepAlive);
    options.name = parser.value(name);
    options.apiVersion = parser.value(apiVersion);
    options.osVersion = parser.value(osVersion);
    options.osBuild = parser.value(osBuild);
    // values() returns every repetition of --txt, in command-line order.
    for (const QString &entry : parser.values(txt)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // eq is -1 when there is no '=' and 0 for an empty key ("=x"); both are rejected. "a="
        // gives an empty value, and "a=b=c" splits at the first '='.
        if (eq <= 0) {
            *error = QStringLiteral("--txt: expected key=value, got ") + entry;
            return std::nullopt;
        }
        options.txt.append({entry.left(eq), entry.mid(eq + 1)});
    }
    return options;
}
