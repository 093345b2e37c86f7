#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// The application bundle's information: "CFBundleShortVersionString" (the CMake project version)
// and "CFBundleVersion" (the build number), baked into the application's resources at build time.
class Bundle
{
public:
    static const Bundle &mainBundle();
    QVariantMap infoDictionary() const { return m_info; }
    QString objectForInfoDictionaryKey(const QString &key) const;

private:
    Bundle();
    QVariantMap m_info;
};

} // namespace platform
