#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// One request as the development server saw it on the wire, and the line it writes for it on
// stdout (one line per request, flushed at once):
//
//   REQ <usec> <method> <target> ct=<value> ua=<value> fields=<names>
//
// <usec> is CLOCK_MONOTONIC in microseconds when the request's header was complete; <method> and
// <target> are the words of the request line exactly as they came (the target is the path and
// query), with every byte outside printable ASCII, the space and the backslash written \xHH, and
// "-" for an empty word (a word that is a lone "-" is written \x2d); <value> is the field's value
// in double quotes (inside them a double quote is written \", a backslash as two backslashes, and
// any byte outside printable ASCII as \xHH) or "-" when the field was not sent; <names> are the
// names of all header fields in the order sent, separated by commas (each escaped as the words
// are, a comma in a name included).
//
// format() writes the line and parse() reads it back: parse(format()) gives every value as it was.
struct RequestLine
{
    qint64 usec = 0;
    QByteArray method;
    QByteArray target;
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> userAgent;
    QList<QByteArray> fieldNames;

    // The line, without its line feed.
    QByteArray format() const;
    // The request of a "REQ" line (a trailing line feed and surrounding white space are allowed);
    // nothing for any other line, or for one whose escapes are broken.
    static std::optional<RequestLine> parse(const QByteArray &line);

    bool operator==(const RequestLine &) const = default;
};
