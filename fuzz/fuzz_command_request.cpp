// Text escaping and request building. The first byte picks what is arbitrary:
// - even: the entered text (as UTF-8 bytes, or as raw UTF-16 units with lone surrogates), sent to
//   a well-formed stored host. The escaped text holds only unreserved and kept characters and
//   %XX, decodes back to the text's UTF-8 bytes, and the request's URL is on the wire exactly
//   "http://<host>/enterText=<escaped>";
// - odd: the stored host text. The request either has no URL or an http URL with a host, whose
//   wire form has no byte that could break the request line; the header fields never change.

#include "FuzzCheck.h"

#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const QString kHost = QStringLiteral("10.0.1.7:8080");

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void checkFields(const platform::HttpRequest &request)
{
    ZK_FUZZ_CHECK(request.httpMethod == QLatin1String("GET"), "method is not GET");
    ZK_FUZZ_CHECK(request.timeoutInterval == 2.0, "timeout is not 2.0 s");
    const auto fields = request.allHTTPHeaderFields();
    ZK_FUZZ_CHECK(fields.size() == 2, "other header fields than the two");
    ZK_FUZZ_CHECK(request.valueForHTTPHeaderField(QStringLiteral("Content-Type")) ==
                      QStringLiteral("text/xml"),
                  "Content-Type");
    ZK_FUZZ_CHECK(request.valueForHTTPHeaderField(QStringLiteral("User-Agent")) ==
                      QStringLiteral("X-User-Agent"),
                  "User-Agent");
}

void storeHost(const QString &host)
{
    static QString stored;
    if (host == stored)
        return;
    platform::UserDefaults::standardUserDefaults().setObject(host,
                                                             CommandProtocol::storedHostKey());
    stored = host;
}

// The text's UTF-8, a lone surrogate taken as U+FFFD: written out by hand, independently of
// the code under test.
QByteArray utf8WithReplacement(const QString &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text.at(++i).unicode());
        else if (QChar::isSurrogate(cp))
            cp = 0xfffd;
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xc0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += char(0xe0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        } else {
            out += char(0xf0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3f));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

void fuzzText(const QString &text)
{
    const QString escaped = CommandProtocol::escapedText(text);
    const QByteArray ascii = escaped.toLatin1();
    ZK_FUZZ_CHECK(QString::fromLatin1(ascii) == escaped, "escaped text is not ASCII");
    QByteArray decoded;
    static const QByteArray kept("-_.!~*'();/?:@&=+$,");
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        const char c = ascii.at(i);
        if (c == '%') {
            ZK_FUZZ_CHECK(i + 2 < ascii.size() && isHexDigit(ascii.at(i + 1)) &&
                              isHexDigit(ascii.at(i + 2)),
                          "an escape without two upper-case hex digits");
            decoded += char(ascii.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            continue;
        }
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        ZK_FUZZ_CHECK(alnum || kept.contains(c), "a character that must be escaped was not");
        decoded += c;
    }
    ZK_FUZZ_CHECK(decoded == utf8WithReplacement(text), "escaping loses or changes bytes");

    const QString command = CommandProtocol::enterTextCommand(text);
    ZK_FUZZ_CHECK(command == QLatin1String("enterText=") + escaped, "enterText command");
    storeHost(kHost);
    CommandProtocol protocol;
    const platform::HttpRequest request = protocol.requestForAction(command);
    checkFields(request);
    ZK_FUZZ_CHECK(request.url.has_value(), "an escaped text makes an unparsable URL");
    ZK_FUZZ_CHECK(request.url->toEncoded() == ("http://" + kHost + '/' + command).toLatin1(),
                  "the URL on the wire is not the one built");
}

void fuzzHost(const QString &host)
{
    storeHost(host);
    CommandProtocol protocol;
    for (const platform::HttpRequest &request :
         {protocol.requestForAction(QStringLiteral("remoteCommand=up")),
          protocol.hostAvailableRequest()}) {
        checkFields(request);
        if (!request.url)
            continue;
        ZK_FUZZ_CHECK(request.url->isValid(), "an invalid URL is kept");
        if (request.url->scheme() != QLatin1String("http"))
            continue; // refused by the HTTP client before sending ("http:" is in front, always)
        const QByteArray wire = request.url->toEncoded();
        for (const char c : wire)
            ZK_FUZZ_CHECK(uchar(c) > 0x20 && uchar(c) < 0x7f,
                          "a URL byte that breaks the request line");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // In memory where there is such a file system: every stored host is written at once.
    static QTemporaryDir preferences(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                         ? QStringLiteral("/dev/shm/zk-fuzz-XXXXXX")
                                         : QDir::tempPath() + QStringLiteral("/zk-fuzz-XXXXXX"));
    platform::UserDefaults::setStorageDirectory(preferences.path());
    zkQuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    QString text;
    if (mode & 2) {
        // Any UTF-16 units, lone surrogates included (copied: the bytes need not be aligned).
        std::vector<char16_t> units(size_t(length / 2));
        if (!units.empty())
            std::memcpy(units.data(), bytes, units.size() * sizeof(char16_t));
        text = QString::fromUtf16(units.data(), qsizetype(units.size()));
    } else
        text = QString::fromUtf8(bytes, length);
    if (mode & 1)
        fuzzHost(text);
    else
        fuzzText(text);
    return 0;
}
