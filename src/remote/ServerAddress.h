#pragma once

#include <QString>

#include <optional>

// A server address typed by a person (the "Connect by address" dialog, the command line's `use`
// and `--server`), checked and turned into the form stored under "appleTVHost": the same
// "address:port" text as a discovered server's "fullIP", so that "http://<fullIP>/<command>" works.
//
// Accepted, after leading and trailing white space is dropped:
//   IPv4[:PORT]      a dotted quad, four decimal numbers 0-255 without leading zeros
//   [IPv6][:PORT]    a bracketed IPv6 literal, written back in its shortest form; a link-local
//                    address needs its zone (interface), given as "%eth0" or, as in URLs and in
//                    the labels of the app, "%25eth0"; it is stored as "[fe80::1%25eth0]:80"
//   hostname[:PORT]  letters, digits and "-" in dot-separated labels of 1-63 characters, at most
//                    253 characters (a final "." is allowed and kept)
// PORT is a decimal number from 1 to 65535; 80 when left out. Anything else is refused with one
// sentence saying what is wrong (empty, spaces, a URL instead of an address, a bad port, a bad
// IPv4 or IPv6 literal, an IPv6 literal without brackets, a zone on an address that is not
// link-local, a host name or label too long, a character that has no place in a host name).
// Pure function of its argument; any thread.
class ServerAddress
{
public:
    enum Kind { IPv4, IPv6, HostName };

    // The address, or nothing with *whyNot (when given) set to the reason.
    static std::optional<ServerAddress> parse(const QString &text, QString *whyNot = nullptr);

    Kind kind() const { return m_kind; }
    // As it stands in a URL: "10.0.0.5", "[fd77::5]", "[fe80::1%25eth0]", "tv.local".
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // Whether the text named the port (else it is 80).
    bool hasPort() const { return m_hasPort; }
    // The stored form, "host:port": "10.0.0.5:80", "[fe80::1%25eth0]:8080", "tv.local:80".
    QString fullIP() const { return m_host + QLatin1Char(':') + QString::number(m_port); }

    // Typed text as it appears inside a refusal: quoted, control and format characters shown as
    // U+XXXX (so the message stays one readable line, on screen and on a terminal), long text cut
    // after 40 characters.
    static QString quotedForMessage(const QString &text);

    static constexpr quint16 defaultPort = 80;
    static constexpr int maxHostNameLength = 253;
    static constexpr int maxLabelLength = 63;

private:
    ServerAddress(Kind kind, const QString &host, quint16 port, bool hasPort)
        : m_kind(kind), m_host(host), m_port(port), m_hasPort(hasPort)
    {
    }

    Kind m_kind;
    QString m_host;
    quint16 m_port;
    bool m_hasPort;
};
