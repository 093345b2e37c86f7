// The HTTP client on libcurl.
#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <net/if.h>

namespace platform {

namespace {

constexpr size_t maxHeaderBytes = 64 * 1024;

struct EasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// curl_global_init is not thread-safe and must run once before any handle is made.
bool globalInit()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// The calling thread's handle (see sendSynchronousRequest).
thread_local EasyHandle threadHandle;

struct Exchange
{
    size_t headerBytes = 0;
    bool headerTooLarge = false;
};

size_t discardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

size_t countHeader(char *, size_t size, size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    exchange->headerBytes += size * count;
    if (exchange->headerBytes > maxHeaderBytes) {
        exchange->headerTooLarge = true;
        return 0; // aborts the transfer
    }
    return size * count;
}

bool isToken(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || QStringLiteral("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}

// The interface a zone of a link-local address names: its index, given as a number or as the
// interface's name; 0 when there is none.
unsigned zoneIndex(const QByteArray &zone)
{
    bool number = false;
    const uint index = zone.toUInt(&number);
    if (number)
        return index;
    return zone.isEmpty() || zone.contains('\0') ? 0 : ::if_nametoindex(zone.constData());
}

HttpResult refused(const QString &why)
{
    HttpResult result;
    result.errorCode = -1;
    result.error = why;
    return result;
}

} // namespace

HttpResult sendSynchronousRequest(const HttpRequest &request)
{
    if (!request.url || !request.url->isValid())
        return refused(QStringLiteral("no URL (none stored, or the URL text did not parse)"));
    if (request.url->scheme() != QLatin1String("http"))
        return refused(QStringLiteral("unsupported URL scheme \"%1\"").arg(request.url->scheme()));
    if (request.url->host().isEmpty())
        return refused(QStringLiteral("URL without a host"));
    if (!isToken(request.httpMethod))
        return refused(QStringLiteral("bad HTTP method"));

    // A link-local IPv6 address carries its interface (its zone) in the URL, percent-encoded as
    // RFC 6874 has it: "[fe80::1%25eth0]", "[fe80::1%25wlan%231]" for "wlan#1". libcurl looks
    // the zone text up as it stands, undecoded, so an escaped name would not be found: the zone
    // is taken off the URL and handed over as the interface's index. (It is not sent in the
    // Host field either, as the RFC wants.)
    QUrl target = *request.url;
    long scope = 0;
    const QString host = target.host(QUrl::FullyEncoded); // "fe80::1%25wlan%231"
    if (const qsizetype zoneAt = host.indexOf(QLatin1String("%25"));
        zoneAt >= 0 && host.contains(QLatin1Char(':'))) {
        // The name's bytes as they are (UTF-8 as a rule), undecoded as text.
        const QByteArray zone = QByteArray::fromPercentEncoding(host.mid(zoneAt + 3).toLatin1());
        scope = long(zoneIndex(zone));
        if (scope == 0)
            return refused(
                QStringLiteral("no network interface \"%1\"").arg(QString::fromUtf8(zone)));
        target.setHost(host.left(zoneAt));
    }

    HeaderList headers;
    for (const auto &[name, value] : request.allHTTPHeaderFields()) {
        if (!isToken(name) || hasLineBreak(value))
            return refused(QStringLiteral("bad header field \"%1\"").arg(name));
        // "Name;" sends a field with an empty value; "Name:" would remove curl's own field.
        const QByteArray line =
            value.isEmpty() ? name.toLatin1() + ';' : name.toLatin1() + ": " + value.toUtf8();
        curl_slist *appended = curl_slist_append(headers.get(), line.constData());
        if (!appended)
            return refused(QStringLiteral("out of memory"));
        (void)headers.release();
        headers.reset(appended);
    }

    if (!globalInit())
        return refused(QStringLiteral("libcurl could not be initialised"));
    // One handle per thread, reset before each exchange: it keeps libcurl's internal set-up (its
    // multi handle, buffers) but no options; FORBID_REUSE below closes its connection.
    if (!threadHandle)
        threadHandle.reset(curl_easy_init());
    if (!threadHandle)
        return refused(QStringLiteral("libcurl could not make a handle"));
    CURL *h = threadHandle.get();
    curl_easy_reset(h);

    const QByteArray url = target.toEncoded();
    const long timeoutMs = std::max(1L, long(std::llround(request.timeoutInterval * 1000.0)));
    const QByteArray method = request.httpMethod.toLatin1();
    char errorText[CURL_ERROR_SIZE] = {};
    Exchange exchange;

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    if (scope != 0)
        curl_easy_setopt(h, CURLOPT_ADDRESS_SCOPE, scope);
    // The path goes as built: libcurl would otherwise squash "/../" and "/./" (typed text "a/../b"
    // would arrive as "/b").
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The server is on the LAN: an http_proxy in the environment must not capture the request.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // The threaded resolver keeps the timeout without signals.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    if (method == "GET")
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, countHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Every exchange has a connection of its own, closed when it ends. A kept connection would
    // carry the next command to a server that handles one request per connection and then holds
    // the socket without reading (the command waits the whole timeout and is lost), and libcurl
    // sends a request again when a kept connection turns out broken: commands must arrive once.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // No name kept from one exchange to the next either (the stored host is normally an address,
    // which is not looked up at all).
    curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);

    const CURLcode rc = curl_easy_perform(h);

    HttpResult result;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.statusCode = status;
    // The handle must not keep pointers to this call's buffers (error text, header list, header
    // count); the next exchange resets it entirely anyway.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    if (rc == CURLE_OK) {
        result.ok = true;
        return result;
    }
    result.errorCode = int(rc);
    QString detail = QString::fromUtf8(errorText).trimmed();
    if (exchange.headerTooLarge)
        detail = QStringLiteral("response header larger than %1 bytes").arg(maxHeaderBytes);
    result.error = QString::fromUtf8(curl_easy_strerror(rc));
    if (!detail.isEmpty() && detail != result.error)
        result.error += QStringLiteral(" (") + detail + QLatin1Char(')');
    return result;
}

} // namespace platform
