// The development server's request line: the exact text other tools read (the end-to-end drivers
// match it with a regular expression), and every value read back as it was written.

#include "devserver/RequestLine.h"

#include <QtTest>

using Value = std::optional<QByteArray>;

class tst_RequestLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatAndParse_data();
    void formatAndParse();
    void otherLinesAreRefused_data();
    void otherLinesAreRefused();
};

namespace {
// Builds a record with a fixed time so every expected line starts with the same prefix; only the
// other fields vary by row.
RequestLine request(const QByteArray &method, const QByteArray &target, const Value &contentType,
                    const Value &userAgent, const QList<QByteArray> &names)
{
    RequestLine r;
    r.usec = 2267548470;
    r.method = method;
    r.target = target;
    r.contentType = contentType;
    r.userAgent = userAgent;
    r.fieldNames = names;
    return r;
}
} // namespace

void tst_RequestLine::formatAndParse_data()
{
    QTest::addColumn<RequestLine>("request");
    QTest::addColumn<QByteArray>("line");
    // Field names are written in the order given, not sorted.
    const QList<QByteArray> names{"Host", "Accept", "Content-Type", "User-Agent"};

    // Present values are written in double quotes after ct= and ua=.
    QTest::newRow("the remote's command")
        << request("GET", "/remoteCommand=up", "text/xml", "X-User-Agent", names)
        << QByteArray("REQ 2267548470 GET /remoteCommand=up ct=\"text/xml\" ua=\"X-User-Agent\" "
                      "fields=Host,Accept,Content-Type,User-Agent");
    // An absent value is written as a bare "-" and an empty one as "" in quotes, so the two stay
    // apart when read back.
    QTest::newRow("absent and empty fields, no names")
        << request("GET", "/a?b=c", std::nullopt, "", {})
        << QByteArray("REQ 2267548470 GET /a?b=c ct=- ua=\"\" fields=");
    // Inside quotes, a quote or backslash is escaped with a backslash. Control and non-ASCII bytes
    // become \x with two lowercase hex digits, so tab is \x09.
    QTest::newRow("quotes, backslashes, control and non-ASCII bytes in values")
        << request("GET", "/q", "say \"hi\" \\o/", "\xc3\xa9\t\x7f", {"Host"})
        << QByteArray("REQ 2267548470 GET /q ct=\"say \\\"hi\\\" \\\\o/\" "
                      "ua=\"\\xc3\\xa9\\x09\\x7f\" fields=Host");
    // The target is unquoted. Percent escapes pass through as sent, but space (\x20) and backslash
    // (\x5c) are escaped so the line still splits into words.
    QTest::newRow("target: percent escapes kept, space, backslash and non-ASCII escaped")
        << request("GET", "/a%41{b}%7e//c?x=%20 \\\xc3\xa9", "x", "y", {"Host"})
        << QByteArray("REQ 2267548470 GET /a%41{b}%7e//c?x=%20\\x20\\x5c\\xc3\\xa9 ct=\"x\" "
                      "ua=\"y\" fields=Host");
    // An empty method is written as "-". A real lone "-" as target or field name must therefore be
    // escaped as \x2d to stay distinct.
    QTest::newRow("empty words, and a lone dash that is not one")
        << request("", "-", std::nullopt, std::nullopt, {"-"})
        << QByteArray("REQ 2267548470 - \\x2d ct=- ua=- fields=\\x2d");
    // Commas separate the names, so a comma inside a name is written \x2c; a space becomes \x20
    // and a non-ASCII byte \xff.
    QTest::newRow("field names that would break the list")
        << request("POST", "/", std::nullopt, std::nullopt, {"a,b", "Bad Name", "X\xff"})
        << QByteArray("REQ 2267548470 POST / ct=- ua=- fields=a\\x2cb,Bad\\x20Name,X\\xff");
}

void tst_RequestLine::formatAndParse()
{
    QFETCH(RequestLine, request);
    QFETCH(QByteArray, line);
    QCOMPARE(request.format(), line);
    // parse accepts the trailing newline a line reader gets from the stream.
    const std::optional<RequestLine> parsed = RequestLine::parse(line + '\n');
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->usec, request.usec);
    QCOMPARE(parsed->method, request.method);
    QCOMPARE(parsed->target, request.target);
    QCOMPARE(parsed->contentType, request.contentType);
    QCOMPARE(parsed->userAgent, request.userAgent);
    QCOMPARE(parsed->fieldNames, request.fieldNames);
}

void tst_RequestLine::otherLinesAreRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    // Lines of other kinds share the stream, and parse must not take them for requests.
    QTest::newRow("where the server listens") << QByteArray("LISTENING 127.0.0.1 8080");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("no time") << QByteArray("REQ GET / ct=- ua=- fields=");
    QTest::newRow("unquoted value") << QByteArray("REQ 1 GET / ct=text ua=- fields=");
    // An escape must be complete: \x takes exactly two hex digits, and only escapes that format
    // writes are read back, so \n is refused.
    QTest::newRow("escape cut short") << QByteArray("REQ 1 GET /\\x4 ct=- ua=- fields=");
    QTest::newRow("escape not hex") << QByteArray("REQ 1 GET /\\xzz ct=- ua=- fields=");
    QTest::newRow("unknown escape") << QByteArray("REQ 1 GET / ct=\"\\n\" ua=- fields=");
    // A quoted value must be closed before the next field.
    QTest::newRow("open quote") << QByteArray("REQ 1 GET / ct=\"a ua=- fields=");
}

void tst_RequestLine::otherLinesAreRefused()
{
    QFETCH(QByteArray, line);
    QVERIFY(!RequestLine::parse(line).has_value());
}

QTEST_APPLESS_MAIN(tst_RequestLine)
#include "tst_RequestLine.moc"
