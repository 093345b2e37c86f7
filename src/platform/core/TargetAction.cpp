/*
 * Finds and calls a named action on a target through Qt's meta-object system. A trailing colon in
 * the name is ignored. A method that takes the sender as QObject* is preferred over one that takes
 * nothing, and signals do not qualify.
 */
#include "platform/core/TargetAction.h"

namespace platform {

QByteArray bareActionName(const QByteArray &name)
{
    QByteArray bare = name.trimmed();
    if (bare.endsWith(':'))
        bare.chop(1);
    return bare;
}

QMetaMethod actionMethod(const QObject *target, const QByteArray &name)
{
    if (!target)
        return {};
    const QByteArray bare = bareActionName(name);
    const QMetaObject *mo = target->metaObject();
    // For example "close:" is tried first as close(QObject*), then as close().
    for (const QByteArray &signature : {bare + "(QObject*)", bare + "()"}) {
        const int index = mo->indexOfMethod(signature.constData());
        if (index < 0)
            continue;
        const QMetaMethod m = mo->method(index);
        if (m.methodType() == QMetaMethod::Slot || m.methodType() == QMetaMethod::Method)
            return m;
    }
    return {};
}

void invokeAction(const QMetaMethod &method, QObject *target, QObject *sender)
{
    if (!target || !method.isValid())
        return;
    // The call runs at once on the calling thread. Only the one-argument form receives the sender.
    if (method.parameterCount() == 1)
        method.invoke(target, Qt::DirectConnection, Q_ARG(QObject *, sender));
    else
        method.invoke(target, Qt::DirectConnection);
}

} // namespace platform
