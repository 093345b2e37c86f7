/*
 * Creates menu items and sends a picked item's action: actionSignature() turns the stored action
 * into a normalised meta-object signature, and performAction() looks it up on the live target and
 * invokes it with the item on the main thread, waiting when called from another thread.
 */
#include "menu/QzMenuItem.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>

QzMenuItemPtr QzMenuItem::menuItem(const QString &title, const QImage &image, QObject *target,
                                   const QByteArray &action, qint64 index)
{
    return std::make_shared<QzMenuItem>(title, image, target, action, index);
}

QzMenuItem::QzMenuItem(const QString &title, const QImage &image, QObject *target,
                       const QByteArray &action, qint64 index)
    : _image(image), _title(title), _target(target), _action(action), _index(index)
{
}

QzMenuItem::~QzMenuItem() = default;

bool QzMenuItem::enabled() const
{
    return !_target.isNull() && !_action.isEmpty();
}

QByteArray QzMenuItem::actionSignature() const
{
    if (_action.isEmpty())
        return {};
    // A name with parentheses is normalised as given; a bare name such as "menuItemAction" becomes
    // "menuItemAction(QzMenuItem*)".
    if (_action.contains('('))
        return QMetaObject::normalizedSignature(_action.constData());
    return _action + "(QzMenuItem*)";
}

void QzMenuItem::performAction()
{
    QObject *target = _target.data();
    if (!target)
        return;
    const QByteArray signature = actionSignature();
    if (signature.isEmpty())
        return;
    const int methodIndex = target->metaObject()->indexOfMethod(signature.constData());
    if (methodIndex < 0)
        return;
    const QMetaMethod method = target->metaObject()->method(methodIndex);
    // The guard lets a call queued to the main thread skip a target destroyed before it runs.
    QPointer<QObject> guard(target);
    auto call = [method, guard, self = this] {
        if (guard)
            method.invoke(guard.data(), Qt::DirectConnection, Q_ARG(QzMenuItem *, self));
    };
    auto *app = QCoreApplication::instance();
    // Without an application, or already on its thread, the call runs at once; otherwise it is
    // queued to the main thread and this thread blocks until it has run.
    if (!app || QThread::currentThread() == app->thread())
        call();
    else
        QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

QString QzMenuItem::description() const
{
    return QStringLiteral("<%1 #%2 %3>")
        .arg(QString::fromLatin1(metaObject()->className()),
             QString::asprintf("%p", static_cast<const void *>(this)),
             _title.isNull() ? QStringLiteral("(null)") : _title);
}
