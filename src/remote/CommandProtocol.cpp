#include "remote/CommandProtocol.h"

#include "platform/core/SystemLog.h"
#include "platform/core/UserDefaults.h"

#include <optional>

namespace {

bool staysUnescaped(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr char kept[] = "-_.!~*'();/?:@&=+$,";
    for (const char k : kept) {
        if (k != '\0' && k == c)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> CommandProtocol::targetHost() const
{
    if (m_host)
        return m_host;
    return platform::UserDefaults::standardUserDefaults().stringForKey(storedHostKey());
}

platform::HttpRequest
CommandProtocol::requestForUrlText(const std::optional<QString> &urlText) const
{
    platform::HttpRequest request;
    request.timeoutInterval = 2.0;
    if (urlText) {
        // Text that is not a valid URL gives no URL at all (the exchange then fails at once),
        // rather than one silently repaired into something else.
        const QUrl url(*urlText, QUrl::StrictMode);
        if (url.isValid())
            request.url = url;
    }
    request.httpMethod = QStringLiteral("GET");
    request.setValue(QStringLiteral("text/xml"), QStringLiteral("Content-Type"));
    request.setValue(QStringLiteral("X-User-Agent"), QStringLiteral("User-Agent"));
    request.setValue(std::nullopt, QStringLiteral("X-User-Agent"));
    return request;
}

platform::HttpRequest CommandProtocol::requestForAction(const QString &commandPath) const
{
    const std::optional<QString> host = targetHost();
    // No stored host: no URL, so the exchange fails at once instead of looking up a made-up
    // host name for the whole timeout.
    if (!host)
        return requestForUrlText(std::nullopt);
    return requestForUrlText(QStringLiteral("http://%1/%2").arg(*host, commandPath));
}

platform::HttpRequest CommandProtocol::hostAvailableRequest() const
{
    const std::optional<QString> host = targetHost();
    if (!host)
        return requestForUrlText(std::nullopt);
    return requestForUrlText(QStringLiteral("http://%1/ap").arg(*host));
}

void CommandProtocol::sendNavCommand(const QString &commandPath) const
{
    (void)sendCommand(commandPath);
}

platform::HttpResult CommandProtocol::sendCommand(const QString &commandPath) const
{
    return platform::sendSynchronousRequest(requestForAction(commandPath));
}

platform::HttpResult CommandProtocol::sendProbe() const
{
    return platform::sendSynchronousRequest(hostAvailableRequest());
}

bool CommandProtocol::hostAvailable() const
{
    const platform::HttpResult result = sendProbe();
    if (!result.ok) {
        platform::systemLog(QStringLiteral("theResponse: %1 theError; %2")
                                .arg(QString::number(result.statusCode), result.error));
        return false;
    }
    return true;
}

QString CommandProtocol::escapedText(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // A lone UTF-16 surrogate has no UTF-8 form: it stands for U+FFFD. (toUtf8() would make it
    // "?", which is kept unescaped and would start a query in the URL.)
    QString valid = text;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        const QChar c = valid.at(i);
        if (c.isHighSurrogate() && i + 1 < valid.size() && valid.at(i + 1).isLowSurrogate())
            ++i; // a pair: one character
        else if (c.isSurrogate())
            valid[i] = QChar::ReplacementCharacter;
    }
    const QByteArray utf8 = valid.toUtf8();
    QString escaped;
    escaped.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (staysUnescaped(c)) {
            escaped.append(QLatin1Char(c));
        } else {
            const auto byte = static_cast<unsigned char>(c);
            escaped.append(QLatin1Char('%'));
            escaped.append(QLatin1Char(hex[byte >> 4]));
            escaped.append(QLatin1Char(hex[byte & 0xF]));
        }
    }
    return escaped;
}

QString CommandProtocol::enterTextCommand(const QString &text)
{
    return QStringLiteral("enterText=") + escapedText(text);
}
