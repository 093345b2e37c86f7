#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {

// A request as the command protocol builds it. Header fields keep the order they were set in;
// field names compare without regard to case (setting "user-agent" replaces "User-Agent" in
// place); setting a field to no value removes it.
class HttpRequest
{
public:
    QString httpMethod = QStringLiteral("GET");
    std::optional<QUrl> url;       // none when the URL text did not parse
    double timeoutInterval = 60.0; // seconds, for the whole exchange

    void setValue(const std::optional<QString> &value, const QString &field);
    std::optional<QString> valueForHTTPHeaderField(const QString &field) const;
    QList<QPair<QString, QString>> allHTTPHeaderFields() const { return m_fields; }

private:
    QList<QPair<QString, QString>> m_fields;
};

// The outcome of one exchange. ok: a whole HTTP response of any status arrived. Otherwise the
// exchange failed (refused, timed out, broken after the status line, bad URL, ...): statusCode is
// the status seen before it broke, or 0; error describes it.
struct HttpResult
{
    bool ok = false;
    long statusCode = 0;
    int errorCode = 0; // libcurl's code (or -1 for a request refused before sending), 0 when ok
    QString error;     // readable description, empty when ok
};

// Sends the request synchronously on the calling thread (the main thread here) and returns when
// the exchange has ended, after at most timeoutInterval seconds (name lookup and connect
// included; a non-positive interval is taken as 1 ms). Any thread.
//
// One connection per exchange: every call opens its own connection and closes it before it
// returns, whatever the server says about keeping it, and nothing is ever sent twice: a request
// whose exchange fails is not sent again, on this connection or another. No connection, name
// lookup or other state outlives the call (libcurl's handle is kept per thread and reset before
// each exchange; that saves its set-up and carries nothing over).
//
// What goes on the wire: the method, the URL's path and query as encoded in the URL (dot segments
// kept), the header fields in their order, no body. The client adds only "Host" and "Accept". http
// only (any other scheme fails at once), no proxy (the server is on the LAN, whatever http_proxy
// says), redirects not followed (a 3xx is an ordinary response), the body discarded unread,
// response header size bounded (64 KiB; more fails the exchange). A request without a URL, with a
// method that is not an HTTP token or with a header field containing a line break fails at once,
// sending nothing.
//
// A link-local IPv6 host carries its interface as a zone, percent-encoded (RFC 6874):
// "http://[fe80::1%25eth0]:80/", "[fe80::1%25wlan%231]" for the interface "wlan#1", or the
// interface's index ("%253"). The connection goes out on that interface; a zone that names no
// interface fails at once. The zone is not sent in the "Host" field.
HttpResult sendSynchronousRequest(const HttpRequest &request);

} // namespace platform
