/*
 * Reads the bundle information once, on the first call to mainBundle(), from a JSON object in the
 * application's resources. If the resource is missing or is not a JSON object, a warning is logged
 * and the dictionary stays empty.
 */
#include "platform/core/Bundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace platform {

Q_LOGGING_CATEGORY(lcBundle, "zk.platform.bundle")

const Bundle &Bundle::mainBundle()
{
    static const Bundle bundle;
    return bundle;
}

Bundle::Bundle()
{
    QFile file(QStringLiteral(":/bundle/Info.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcBundle) << "bundle information missing from the resources";
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        qCWarning(lcBundle) << "bundle information unreadable:" << error.errorString();
        return;
    }
    m_info = doc.object().toVariantMap();
}

// An absent key, or a value with no text form, yields an empty string.
QString Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    return m_info.value(key).toString();
}

} // namespace platform
