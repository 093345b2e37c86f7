/*
 * Writes UTF-8 to stdout and stderr through stdio and escapes network text before it reaches a
 * terminal.
 */
#include "cli/CliOutput.h"

#include <cstdio>

namespace cli {

void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void complain(const QString &what)
{
    const QByteArray bytes = (QStringLiteral("zelkoran-cli: ") + what + u'\n').toUtf8();
    std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString printable(const QString &text)
{
    QString safe;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and C1 controls (0x80–0x9f) become "\xHH" with two lowercase hex
        // digits, e.g. ESC as "\x1b"; every other character, non-ASCII included, passes unchanged.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            safe += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace cli
