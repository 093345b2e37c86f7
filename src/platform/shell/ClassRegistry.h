#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

namespace platform {

// Classes known by name to the application machinery: the application delegate and the screen
// controller that a layout names. A class is known once stringFromClass<T>() or
// registerClass() has been called for it.
//
// A class must be a QObject with a Q_INVOKABLE constructor taking (QObject *parent).
void registerClass(const QMetaObject &metaObject);
const QMetaObject *classFromString(const QString &className);

// The class's name, as the machinery looks it up; registers the class.
template<typename T> QString stringFromClass()
{
    registerClass(T::staticMetaObject);
    return QString::fromLatin1(T::staticMetaObject.className());
}

// A new instance of the named class with the given parent, or null (and one log line) when the
// class is unknown or has no Q_INVOKABLE (QObject *) constructor.
QObject *newInstanceOfClass(const QString &className, QObject *parent = nullptr);

} // namespace platform
