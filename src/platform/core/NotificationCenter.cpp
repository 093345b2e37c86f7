/*
 * Keeps registrations as shared records in registration order. postNotification() walks a copy of
 * that list and calls each live record whose name matches and whose sender filter admits the
 * poster. Removal only marks records; prune() erases marked or orphaned ones, and waits while any
 * delivery runs. addObserver, removeObserver and postNotification first check the thread.
 */
#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

namespace platform {

Q_LOGGING_CATEGORY(lcNotification, "zk.platform.notification")

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

// With no application object yet, any thread passes; once one exists, only its thread does.
bool NotificationCenter::onOwnThread(const char *what) const
{
    auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        qCWarning(lcNotification) << what << "called off the main thread; ignored";
        return false;
    }
    return true;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler,
                                     QObject *sender)
{
    if (!onOwnThread("addObserver"))
        return;
    if (!observer || name.isEmpty() || !handler) {
        qCWarning(lcNotification) << "addObserver needs an observer, a name and a handler";
        return;
    }
    auto r = std::make_shared<Registration>();
    r->observer = observer;
    r->name = name;
    r->sender = sender;
    // The flag keeps "any sender" apart from a given sender that is later destroyed; that one then
    // matches nothing.
    r->anySender = sender == nullptr;
    r->handler = std::move(handler);
    m_registrations.push_back(std::move(r));
}

void NotificationCenter::removeObserver(QObject *observer)
{
    if (!onOwnThread("removeObserver") || !observer)
        return;
    // Only marks. The record may sit in a snapshot being delivered, which checks the flag before
    // each call.
    for (auto &r : m_registrations) {
        if (r->observer == observer)
            r->removed = true;
    }
    prune();
}

void NotificationCenter::postNotification(const QString &name, QObject *sender,
                                          const QVariantMap &userInfo)
{
    if (!onOwnThread("postNotification"))
        return;
    const Notification notification{name, sender, userInfo};
    // Deliver to a snapshot: handlers may register or remove observers while we walk it.
    const auto snapshot = m_registrations;
    // Counts nested deliveries, since a handler may post again; prune() waits for the outermost
    // one.
    ++m_delivering;
    for (const auto &r : snapshot) {
        // Skips records removed earlier in this delivery and those whose observer is already
        // destroyed.
        if (r->removed || !r->observer || r->name != name)
            continue;
        if (!r->anySender && (!r->sender || r->sender != sender))
            continue;
        r->handler(notification);
    }
    --m_delivering;
    prune();
}

int NotificationCenter::observerCount(const QString &name) const
{
    return int(std::count_if(m_registrations.begin(), m_registrations.end(), [&](const auto &r) {
        return !r->removed && r->observer && (name.isEmpty() || r->name == name);
    }));
}

void NotificationCenter::prune()
{
    // Marked records are erased only when no delivery is running, so the last post to finish does
    // the erasing.
    if (m_delivering > 0)
        return;
    std::erase_if(m_registrations, [](const auto &r) { return r->removed || !r->observer; });
}

} // namespace platform
