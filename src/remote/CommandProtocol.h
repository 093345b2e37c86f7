#pragma once

#include "platform/HttpClient.h"

#include <QString>

// The command protocol spoken to the Zelkoran server: one HTTP GET per command to the host
// stored under the preference "appleTVHost". ViewController inherits these operations; they read
// no screen state, so they are usable (and tested) on their own.
// Main thread only; every send is synchronous (at most 2.0 s) and one at a time.
class CommandProtocol
{
public:
    virtual ~CommandProtocol() = default;

    // "http://<host>/<path>", GET, 2.0 s, "Content-Type: text/xml", "User-Agent: X-User-Agent".
    platform::HttpRequest requestForAction(const QString &commandPath) const;
    // The availability probe, "http://<host>/ap".
    platform::HttpRequest hostAvailableRequest() const;
    // Sends the command and returns when the exchange has ended; the outcome is dropped.
    void sendNavCommand(const QString &commandPath) const;
    // YES when any HTTP response arrived; NO (and one log line) when the exchange failed.
    bool hostAvailable() const;

    // The text argument of "enterText=%@", percent-escaped.
    static QString escapedText(const QString &text);
    // "enterText=" followed by the escaped text.
    static QString enterTextCommand(const QString &text);
};
