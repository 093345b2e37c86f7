#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>

namespace platform {

// Target/action by name, as controls and gesture recognisers use it: an action is a slot or
// Q_INVOKABLE method of its target that takes the sender (one QObject*) or nothing.

// "upAction:" and "upAction" name the same action.
QByteArray bareActionName(const QByteArray &name);
// The target's action of that name, or an invalid method (the caller reports it).
QMetaMethod actionMethod(const QObject *target, const QByteArray &name);
// Calls the action on target, passing sender when it takes one.
void invokeAction(const QMetaMethod &method, QObject *target, QObject *sender);

} // namespace platform
