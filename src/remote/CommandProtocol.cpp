#include "remote/CommandProtocol.h"

// Placeholder bodies until the command protocol lands.
platform::HttpRequest CommandProtocol::requestForAction(const QString &) const { return {}; }
platform::HttpRequest CommandProtocol::hostAvailableRequest() const { return {}; }
void CommandProtocol::sendNavCommand(const QString &) const {}
bool CommandProtocol::hostAvailable() const { return false; }
QString CommandProtocol::escapedText(const QString &text) { return text; }
QString CommandProtocol::enterTextCommand(const QString &text)
{
    return QStringLiteral("enterText=") + escapedText(text);
}
