#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace platform {
class NetService;
}

// One resolved server as the rest of the system sees it: a flat dictionary of texts.
using DeviceDictionary = QMap<QString, QString>;

// Turns a resolved service into a device dictionary, and the two small name helpers.
// Pure functions of their arguments (and of what the handle reports); any thread that owns the
// handle. ATVDeviceController offers them under the same names.
class DeviceRecord
{
public:
    // Every TXT entry (value decoded as UTF-8 text), then "fullIP" ("address:port") and
    // "hostname" (written last, so they replace TXT entries of those names).
    //
    // Returns nothing, and logs "no addresses resolved!?!?", when the service has no usable
    // address yet. Choices made here:
    // - a TXT value that is not valid UTF-8: the entry is skipped;
    // - a TXT key without "=" (a present attribute): stored with an empty text;
    // - an address entry shorter than its family's layout (16 bytes for IPv4, 28 for IPv6), or of
    //   another family: skipped; when no entry is usable, the service counts as unresolved;
    // - the first IPv4 entry is used; with none, the first IPv6 entry, written as a bracketed
    //   literal so that "http://<fullIP>/<command>" still works: "[2001:db8::5]:8080", and for a
    //   link-local address with its zone, URL-escaped: "[fe80::1%25eth0]:80" (the interface's
    //   name percent-encoded: "wlan#1" gives "[fe80::1%25wlan%231]:80");
    // - no host name: no "hostname" entry at all.
    static std::optional<DeviceDictionary>
    stringDictionaryFromService(const platform::NetService &service);

    // Trims the characters . # , < > / ? ' \ [ ] { } + = - ~ ` " ; : from both ends (not the
    // space; trimming stops at the first other character), then turns every space into "-":
    // ".Den TV." -> "Den-TV", " .Den" -> "-.Den".
    static QString convertedName(const QString &name);

    // The name without its last character (a surrogate pair counts as one). An empty name gives
    // the empty text.
    static QString fixedName(const QString &name);
};
