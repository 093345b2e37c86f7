#pragma once

#include "platform/http/HttpClient.h"

#include <QString>

// The command protocol spoken to the Zelkoran server: one HTTP GET per command to the host
// stored under the preference "appleTVHost". ViewController inherits these operations; they read
// no screen state, so they are usable (and tested) on their own.
//
// The stored host is read afresh for every request, so a new selection applies from the very
// next request on. With no stored host (nothing chosen yet, ever) a request has no URL and its
// exchange fails at once, without any name lookup or traffic: commands stay silent and the probe
// logs its one line and returns false.
// Main thread only; every send is synchronous (at most 2.0 s) and one at a time.
class CommandProtocol
{
public:
    // Requests go to the stored host.
    CommandProtocol() = default;
    // Requests go to `host` ("address:port", as stored) instead; the stored host is neither read
    // nor changed (the command line's --server).
    explicit CommandProtocol(const QString &host) : m_host(host) {}
    virtual ~CommandProtocol() = default;

    // "http://<host>/<path>", GET, 2.0 s, "Content-Type: text/xml", "User-Agent: X-User-Agent",
    // no "X-User-Agent" field, no body. The path is inserted verbatim. Builds, does not send.
    platform::HttpRequest requestForAction(const QString &commandPath) const;
    // The availability probe, "http://<host>/ap", otherwise as requestForAction().
    platform::HttpRequest hostAvailableRequest() const;
    // Sends the command and returns when the exchange has ended; the outcome is dropped.
    void sendNavCommand(const QString &commandPath) const;
    // True when any HTTP response arrived (any status); false when the exchange failed, after
    // one log line "theResponse: <status, 0 when no response> theError; <error>".
    bool hostAvailable() const;

    // The same exchanges with their outcome, for callers that report it (the command line):
    // sendNavCommand() is sendCommand() with the outcome dropped, and hostAvailable() is
    // sendProbe() plus its log line.
    platform::HttpResult sendCommand(const QString &commandPath) const;
    platform::HttpResult sendProbe() const;

    // The text argument of an "enterText=" command, percent-escaped as UTF-8: letters, digits and
    // -_.!~*'();/?:@&=+$, stay; everything else (space, controls, quotes, brackets of all kinds,
    // |\^`, "#", "%" and every non-ASCII character) becomes %XX per byte. A lone UTF-16
    // surrogate (text that is not valid Unicode) is taken as U+FFFD, "%EF%BF%BD".
    static QString escapedText(const QString &text);
    // "enterText=" followed by the escaped text.
    static QString enterTextCommand(const QString &text);

    // The preference key of the stored host.
    static QString storedHostKey() { return QStringLiteral("appleTVHost"); }

private:
    platform::HttpRequest requestForUrlText(const std::optional<QString> &urlText) const;
    // The host of the next request: the one given at construction, else the stored host read
    // afresh.
    std::optional<QString> targetHost() const;

    std::optional<QString> m_host;
};
