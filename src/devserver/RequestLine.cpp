/*
 * Writes and reads the REQ line. Each writing helper (word, quoted) has an exact inverse (unword,
 * unquote, both built on unescape), so any byte sequence survives the round trip. parse() matches
 * the whole line with one regular expression, then decodes each capture. A single broken escape
 * fails the whole line.
 */
#include "devserver/RequestLine.h"

#include <QRegularExpression>
#include <QString>

#include <cctype>

namespace {

// Always two lowercase hex digits: the byte 0x0a becomes "\x0a" and 0xe9 becomes "\xe9".
QByteArray hexEscape(unsigned char byte)
{
    return "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
}

// A word of the line: printable ASCII but for the space, the backslash and `extra`; "-" when
// empty, and a lone "-" escaped, so that the two stay apart.
QByteArray word(const QByteArray &text, char extra = '\0')
{
    if (text.isEmpty())
        return "-";
    if (text == "-")
        return hexEscape('-');
    QByteArray out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The test byte <= 0x20 covers both control bytes and the space, so "a b" becomes
        // "a\x20b". For field names extra is ',', which keeps the joined list splittable.
        if (byte <= 0x20 || byte >= 0x7f || c == '\\' || (extra != '\0' && c == extra))
            out += hexEscape(byte);
        else
            out += c;
    }
    return out;
}

// An absent value is a bare "-" and an empty one is "\"\"", which keeps the two apart. Spaces stay
// unescaped because the parser reads a quoted value as a single unit.
QByteArray quoted(const std::optional<QByteArray> &value)
{
    if (!value)
        return "-";
    QByteArray out = "\"";
    for (const char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += hexEscape(byte);
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Undoes the escapes of a word or of a quoted value's inside: \xHH, and (in quoted values) \"
// and \\. Nothing when an escape is broken.
std::optional<QByteArray> unescape(const QByteArray &text, bool quotedValue)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const char next = text[i + 1];
        if (next == 'x') {
            // Two hex digits must follow the 'x'; a trailing "\x4" fails because the index i+3
            // would be past the end.
            if (i + 3 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 2])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 3])))
                return std::nullopt;
            // Two hex digits give 0..255, one byte.
            out += char(text.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else if (quotedValue && (next == '"' || next == '\\')) {
            out += next;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<QByteArray> unword(const QByteArray &text)
{
    // "-" stands for the empty word. An escaped "\x2d" goes through unescape and comes back as a
    // literal "-".
    return text == "-" ? std::optional<QByteArray>(QByteArray()) : unescape(text, false);
}

// A quoted value; `absent` is set for "-".
std::optional<QByteArray> unquote(const QByteArray &text, bool *absent)
{
    *absent = text == "-";
    if (*absent)
        return QByteArray();
    // Drops the surrounding quotes, which the regular expression has already guaranteed.
    return unescape(text.mid(1, text.size() - 2), true);
}

} // namespace

QByteArray RequestLine::format() const
{
    QList<QByteArray> names;
    names.reserve(fieldNames.size());
    for (const QByteArray &name : fieldNames)
        names.append(word(name, ','));
    // An empty name list gives "fields=" with nothing after it. A list of one empty name gives
    // "fields=-".
    return "REQ " + QByteArray::number(usec) + ' ' + word(method) + ' ' + word(target) +
           " ct=" + quoted(contentType) + " ua=" + quoted(userAgent) + " fields=" + names.join(',');
}

std::optional<RequestLine> RequestLine::parse(const QByteArray &line)
{
    // Static, so the pattern is compiled once. The quoted alternatives consume each backslash
    // together with the next character, so \" does not end a value.
    static const QRegularExpression re(QStringLiteral(
        R"(^REQ (\d+) (\S+) (\S+) ct=("(?:[^"\\]|\\.)*"|-) ua=("(?:[^"\\]|\\.)*"|-) fields=(\S*)$)"));
    // trimmed() removes the line feed and surrounding white space. fromLatin1 and toLatin1 map
    // each byte to one character and back, so bytes above 0x7f come out unchanged.
    const QRegularExpressionMatch match = re.match(QString::fromLatin1(line.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    auto captured = [&match](int n) { return match.captured(n).toLatin1(); };

    RequestLine request;
    bool ok = false;
    // ok is false when the digit run is too long for a qint64.
    request.usec = captured(1).toLongLong(&ok);
    const std::optional<QByteArray> method = unword(captured(2));
    const std::optional<QByteArray> target = unword(captured(3));
    bool noContentType = false;
    bool noUserAgent = false;
    const std::optional<QByteArray> contentType = unquote(captured(4), &noContentType);
    const std::optional<QByteArray> userAgent = unquote(captured(5), &noUserAgent);
    if (!ok || !method || !target || !contentType || !userAgent)
        return std::nullopt;
    request.method = *method;
    request.target = *target;
    if (!noContentType)
        request.contentType = *contentType;
    if (!noUserAgent)
        request.userAgent = *userAgent;
    const QByteArray names = captured(6);
    // An empty capture means no fields at all; "-" decodes to one empty name, so the two cases
    // stay distinct.
    if (!names.isEmpty()) {
        for (const QByteArray &name : names.split(',')) {
            const std::optional<QByteArray> decoded = unword(name);
            if (!decoded)
                return std::nullopt;
            request.fieldNames.append(*decoded);
        }
    }
    return request;
}
