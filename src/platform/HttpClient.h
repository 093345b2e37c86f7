#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {

// A request as the command protocol builds it. Header fields keep the order they were set in;
// setting a field to no value removes it.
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
    int errorCode = 0;   // libcurl's code, 0 when ok
    QString error;       // readable description, empty when ok
};

// Sends the request synchronously on the calling thread (the main thread here) and returns when
// the exchange has ended, after at most timeoutInterval seconds. http only, no proxy (the server
// is on the LAN, whatever http_proxy says), redirects not followed, the body discarded unread,
// header size bounded. A request without a URL fails at once.
HttpResult sendSynchronousRequest(const HttpRequest &request);

} // namespace platform
