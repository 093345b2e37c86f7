#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The notice that the interface is about to turn between portrait and landscape. Posted on the
// default centre by OrientationNotifier (see there for when), with the window as sender.
inline const QString InterfaceOrientationWillChangeNotification =
    QStringLiteral("InterfaceOrientationWillChangeNotification");

// One posted notice: its name, the object that posted it (may be null), and free-form details.
struct Notification
{
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// A process-wide broadcast of named notices to registered observers.
//
// Thread: main thread only, like every user-interface object here. A programmer mistake (a null
// observer, an empty name, a call from another thread) is warned about and ignored.
//
// Delivery: postNotification() calls the matching handlers synchronously, before it returns, in
// the order in which they were registered. A handler may add or remove observers (itself
// included) while a notice is being delivered: one removed during delivery is not called any
// more; one added during delivery first hears the next notice.
//
// Lifetime: observers are held weakly. An observer that is destroyed without removing itself is
// dropped; its handlers are never called after its destruction.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // Registers handler for notices called name. With a sender, only notices posted by that
    // object are delivered; with none (null), notices from any sender are. Registering the same
    // observer twice makes two registrations, each called.
    void addObserver(QObject *observer, const QString &name, Handler handler,
                     QObject *sender = nullptr);

    template<class T>
    void addObserver(T *observer, void (T::*method)(const Notification &), const QString &name,
                     QObject *sender = nullptr)
    {
        addObserver(
            observer, name, [observer, method](const Notification &n) { (observer->*method)(n); },
            sender);
    }

    // Drops every registration of observer.
    void removeObserver(QObject *observer);

    void postNotification(const QString &name, QObject *sender = nullptr,
                          const QVariantMap &userInfo = {});

    // The number of live registrations for name (all names when empty); for diagnostics and
    // tests.
    int observerCount(const QString &name = {}) const;

private:
    struct Registration
    {
        QPointer<QObject> observer;
        QString name;
        QPointer<QObject> sender;
        bool anySender = true;
        Handler handler;
        bool removed = false;
    };
    bool onOwnThread(const char *what) const;
    void prune();

    std::vector<std::shared_ptr<Registration>> m_registrations;
    int m_delivering = 0;
};

} // namespace platform
