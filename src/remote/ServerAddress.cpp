/*
 * Validates a server address typed by the user and sorts it into an IPv4 address, a bracketed IPv6
 * literal or a host name, with an optional port. parse() trims the text and rejects spaces, a
 * scheme or a path. It then branches on a leading "[" or on the number of colons and hands each
 * part to a helper. On failure each helper sets one translated reason through fail() and returns
 * false. Quoted input in these reasons goes through quotedForMessage().
 */
#include "remote/ServerAddress.h"

#include <QCoreApplication>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

QString quoted(const QString &text)
{
    return ServerAddress::quotedForMessage(text);
}

bool isAsciiDigit(QChar c)
{
    // Only ASCII 0–9 is accepted; QChar::isDigit() would also accept digits from other scripts.
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A refusal's reason: a clause in the user's language where the application has a translation
// (the caller may make a sentence of it), with the input quoted in it.
bool fail(QString *whyNot, const QString &reason)
{
    // whyNot may be null when the caller wants only the verdict.
    if (whyNot)
        *whyNot = reason;
    return false;
}

bool parsePort(const QString &text, quint16 *port, QString *whyNot)
{
    if (text.isEmpty())
        return fail(whyNot, QCoreApplication::translate("ServerAddress",
                                                        "the port is missing after \":\""));
    // More than five characters is rejected before toInt(), so a very long run of digits cannot
    // overflow. For example, "123456" gives 0 and is refused.
    bool digitsOnly = text.size() <= 5;
    for (const QChar c : text)
        digitsOnly = digitsOnly && isAsciiDigit(c);
    const int value = digitsOnly ? text.toInt() : 0;
    // Zero is refused as well as values above the range: "0" and "65536" both fail, while "8080"
    // passes.
    if (value < 1 || value > 65535)
        return fail(whyNot, QCoreApplication::translate(
                                "ServerAddress", "bad port %1: give a number from 1 to 65535")
                                .arg(quoted(text)));
    *port = quint16(value);
    return true;
}

// "a.b.c.d", four decimal numbers 0-255 without leading zeros (which some resolvers would read
// as octal).
bool parseIPv4(const QString &text, QString *whyNot)
{
    // Three or five parts fail as well, so "1.2.3" is refused. The caller has already ensured
    // there are only digits and dots, so a part of at most three digits always converts.
    const QStringList parts = text.split(QLatin1Char('.'));
    bool ok = parts.size() == 4;
    for (const QString &part : parts) {
        ok = ok && !part.isEmpty() && part.size() <= 3 && (part.size() == 1 || part[0] != u'0') &&
             part.toInt() <= 255;
    }
    if (!ok)
        return fail(whyNot,
                    QCoreApplication::translate(
                        "ServerAddress", "bad IPv4 address %1: give four numbers from 0 to 255, "
                                         "as in 192.168.1.20")
                        .arg(quoted(text)));
    return true;
}

bool parseHostName(const QString &text, QString *whyNot)
{
    // One trailing dot (the fully qualified form) is dropped before the length and label checks.
    // The character check below still looks at the whole text.
    const QString name = text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
    for (const QChar c : text) {
        // The reason names the first character that is not allowed, for example "_" in "my_host".
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-' && c != u'.')
            return fail(whyNot,
                        QCoreApplication::translate(
                            "ServerAddress", "%1 has no place in a host name (letters, digits, "
                                             "\"-\" and \".\" only)")
                            .arg(quoted(QString(c))));
    }
    if (name.size() > ServerAddress::maxHostNameLength)
        return fail(whyNot,
                    QCoreApplication::translate(
                        "ServerAddress", "the host name is too long: %1 characters, at most %2")
                        .arg(name.size())
                        .arg(ServerAddress::maxHostNameLength));
    for (const QString &label : name.split(QLatin1Char('.'))) {
        // Catches "a..b" and ".a". "a.." also fails, because only one trailing dot is dropped.
        if (label.isEmpty())
            return fail(whyNot,
                        QCoreApplication::translate(
                            "ServerAddress", "the host name %1 has an empty label (\"..\" or a "
                                             "leading \".\")")
                            .arg(quoted(text)));
        if (label.size() > ServerAddress::maxLabelLength)
            return fail(whyNot, QCoreApplication::translate(
                                    "ServerAddress", "the host name label %1 is too long: %2 "
                                                     "characters, at most %3")
                                    .arg(quoted(label))
                                    .arg(label.size())
                                    .arg(ServerAddress::maxLabelLength));
        // Labels may contain "-" but must not start or end with it, so "-tv" and "tv-" fail while
        // "my-tv" passes.
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return fail(whyNot,
                        QCoreApplication::translate(
                            "ServerAddress", "the host name label %1 starts or ends with \"-\"")
                            .arg(quoted(label)));
    }
    return true;
}

// The zone of a link-local address: an interface name or index, URL-safe characters only, at most
// 15 characters (the kernel's limit for interface names).
bool isZone(const QString &zone)
{
    // The limit of 15 characters matches the comment above; a zone made of URL-safe characters
    // needs no escaping inside the URL form.
    if (zone.isEmpty() || zone.size() > 15)
        return false;
    for (const QChar c : zone) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-' && c != u'_' && c != u'.' &&
            c != u'~')
            return false;
    }
    return true;
}

// The bracketed part: "fd77::5", "fe80::1%eth0", "fe80::1%25eth0". Sets the URL form.
bool parseIPv6(const QString &literal, QString *urlForm, QString *whyNot)
{
    // Only the first "%" splits the address from its zone, so a second "%" ends up in the zone and
    // fails isZone().
    const qsizetype percent = literal.indexOf(QLatin1Char('%'));
    const QString address = percent < 0 ? literal : literal.left(percent);
    QString zone;
    if (percent >= 0) {
        zone = literal.mid(percent + 1);
        // "%25" is how a URL (and the app's address label) writes the "%" of a zone.
        if (zone.startsWith(QLatin1String("25")) && isZone(zone.mid(2)))
            zone = zone.mid(2);
        if (!isZone(zone))
            return fail(whyNot, QCoreApplication::translate(
                                    "ServerAddress", "bad zone %1 in the IPv6 address: give the "
                                                     "interface, as in [fe80::1%eth0]")
                                    .arg(quoted(literal.mid(percent))));
    }
    in6_addr binary{};
    const QByteArray latin = address.toLatin1();
    // The Latin-1 round trip rejects characters that toLatin1() would replace, so they never reach
    // inet_pton(). inet_pton() returns 1 only for a complete, valid address.
    if (address.isEmpty() || QString::fromLatin1(latin) != address ||
        inet_pton(AF_INET6, latin.constData(), &binary) != 1)
        return fail(whyNot, QCoreApplication::translate("ServerAddress", "bad IPv6 address %1")
                                .arg(quoted(address)));
    const bool linkLocal = IN6_IS_ADDR_LINKLOCAL(&binary);
    // fe80::/10 addresses are ambiguous without an interface, so they require a zone.
    if (linkLocal && zone.isEmpty())
        return fail(whyNot,
                    QCoreApplication::translate(
                        "ServerAddress", "the link-local address %1 needs its interface, as in "
                                         "[%2%eth0]")
                        .arg(quoted(address), address));
    // Any address outside fe80::/10 must not carry a zone.
    if (!linkLocal && !zone.isEmpty())
        return fail(whyNot, QCoreApplication::translate(
                                "ServerAddress", "a zone (%1) belongs only to a link-local address "
                                                 "(fe80::...)")
                                .arg(quoted(literal.mid(percent))));
    char text[INET6_ADDRSTRLEN] = {};
    // The URL form uses inet_ntop's text rather than the typed text. For example,
    // "FD77:0:0:0:0:0:0:5" becomes "[fd77::5]", and a zone is written after "%25" as a URL needs.
    inet_ntop(AF_INET6, &binary, text, sizeof text);
    *urlForm = QLatin1Char('[') + QString::fromLatin1(text) +
               (zone.isEmpty() ? QString() : QStringLiteral("%25") + zone) + QLatin1Char(']');
    return true;
}

} // namespace

std::optional<ServerAddress> ServerAddress::parse(const QString &input, QString *whyNot)
{
    // Spaces around the address are forgiven; spaces inside it are refused below.
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        fail(whyNot, QCoreApplication::translate("ServerAddress", "the address is empty"));
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c.isSpace()) {
            fail(whyNot, QCoreApplication::translate("ServerAddress", "an address has no spaces"));
            return std::nullopt;
        }
    }
    if (text.contains(QLatin1String("://"))) {
        fail(whyNot,
             QCoreApplication::translate("ServerAddress", "give the address alone, without %1")
                 .arg(quoted(text.left(text.indexOf(QLatin1String("://")) + 3))));
        return std::nullopt;
    }

    // The text quoted in the reason runs from the first "/" to the end, for example "/ap".
    if (text.contains(QLatin1Char('/'))) {
        fail(whyNot,
             QCoreApplication::translate("ServerAddress", "an address has no path: leave out %1")
                 .arg(quoted(text.mid(text.indexOf(QLatin1Char('/'))))));
        return std::nullopt;
    }

    // The default port stays in place unless a port is given; hasPort records which case applied.
    quint16 port = defaultPort;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) {
            fail(whyNot, QCoreApplication::translate("ServerAddress",
                                                     "\"]\" is missing after the IPv6 address"));
            return std::nullopt;
        }
        const QString rest = text.mid(close + 1);
        // Only ":PORT" may follow "]". The port is checked before the address, so with both bad
        // the reason names the port.
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                fail(whyNot, QCoreApplication::translate(
                                 "ServerAddress", "unexpected %1 after \"]\": give [IPv6]:PORT")
                                 .arg(quoted(rest)));
                return std::nullopt;
            }
            if (!parsePort(rest.mid(1), &port, whyNot))
                return std::nullopt;
            hasPort = true;
        }
        QString host;
        // The literal is the text between the brackets. An empty "[]" reaches parseIPv6() and is
        // refused there.
        if (!parseIPv6(text.mid(1, close - 1), &host, whyNot))
            return std::nullopt;
        return ServerAddress(IPv6, host, port, hasPort);
    }

    const qsizetype colons = text.count(QLatin1Char(':'));
    // An IPv6 address without brackets always has at least two colons, so it gets a hint rather
    // than a host-name error.
    if (colons > 1) {
        fail(whyNot,
             QCoreApplication::translate("ServerAddress",
                                         "an IPv6 address goes in brackets, as in [fd77::5]:8080"));
        return std::nullopt;
    }
    QString host = text;
    if (colons == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        // Catches ":8080", which has a port but no host.
        if (host.isEmpty()) {
            fail(whyNot,
                 QCoreApplication::translate("ServerAddress", "the host is missing before \":\""));
            return std::nullopt;
        }
        if (!parsePort(text.mid(colon + 1), &port, whyNot))
            return std::nullopt;
        hasPort = true;
    }
    // Text made only of digits and dots must be an IPv4 address, so "1.2.3.4.5" and "123" fail as
    // IPv4 rather than passing as host names.
    bool numeric = true;
    for (const QChar c : host)
        numeric = numeric && (isAsciiDigit(c) || c == u'.');
    if (numeric) {
        if (!parseIPv4(host, whyNot))
            return std::nullopt;
        return ServerAddress(IPv4, host, port, hasPort);
    }
    if (!parseHostName(host, whyNot))
        return std::nullopt;
    // The host is kept as typed, including a trailing dot.
    return ServerAddress(HostName, host, port, hasPort);
}

QString ServerAddress::quotedForMessage(const QString &text)
{
    // At most 40 characters are shown; longer input ends with an ellipsis after the closing text.
    constexpr qsizetype shown = 40;
    QString out;
    for (const QChar c : text.left(shown)) {
        // Controls, DEL, invisible format characters and surrogate halves are written as codes, so
        // a tab appears as "U+0009". A character outside the BMP shows as two codes.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format ||
            c.isSurrogate())
            out += QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    if (text.size() > shown)
        out += QStringLiteral("…");
    return QLatin1Char('"') + out + QLatin1Char('"');
}
