/*
 * Keeps one process-wide table from class name to meta-object: registerClass() fills it,
 * classFromString() looks names up, and newInstanceOfClass() builds an object through the found
 * meta-object's invokable constructor, passing the parent.
 */
#include "platform/shell/ClassRegistry.h"

#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClasses, "zk.views.classes")

namespace platform {

namespace {
QHash<QString, const QMetaObject *> &classes()
{
    static QHash<QString, const QMetaObject *> registry;
    return registry;
}
} // namespace

void registerClass(const QMetaObject &metaObject)
{
    // Registering a name again replaces the earlier entry; the key is the meta-object's full class
    // name, namespace included.
    classes().insert(QString::fromLatin1(metaObject.className()), &metaObject);
}

const QMetaObject *classFromString(const QString &className)
{
    return classes().value(className, nullptr);
}

QObject *newInstanceOfClass(const QString &className, QObject *parent)
{
    const QMetaObject *mo = classFromString(className);
    if (!mo) {
        qCWarning(lcClasses).noquote() << "unknown class" << className;
        return nullptr;
    }
    QObject *object = mo->newInstance(Q_ARG(QObject *, parent));
    if (!object)
        qCWarning(lcClasses).noquote()
            << "class" << className << "has no Q_INVOKABLE constructor taking (QObject *)";
    return object;
}

} // namespace platform
