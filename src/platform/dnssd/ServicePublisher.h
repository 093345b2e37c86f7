#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <memory>

namespace platform {

// Publishes one DNS-SD service on this host (an Avahi entry group).
//
// Main thread only; signals come from the event loop. The work with the daemon runs on the
// DNS-SD thread: publish() and unpublish() return at once, whatever the daemon does, and what
// they ask for happens in the order asked. publish() may be called before the daemon is there:
// the service goes out when it appears, and again after every daemon restart. When the name is
// taken on the network, the next alternative name is tried ("TV" -> "TV #2" -> ...). The
// service is withdrawn by unpublish() and by the destructor (also at a normal exit: the last
// DNS-SD user's destructor waits, up to two seconds, for the withdrawal to be sent).
class ServicePublisher : public QObject
{
    Q_OBJECT
public:
    // type "_zelkoran._tcp." (a trailing dot is allowed); txt: the TXT strings, each "key=value"
    // (at most 255 bytes each; a longer one makes publishing fail).
    ServicePublisher(const QString &name, const QString &type, quint16 port,
                     const QByteArrayList &txt, QObject *parent = nullptr);
    ~ServicePublisher() override;

    void publish();
    void unpublish();

    // The name in use: the requested one, or the alternative taken after a collision (as far as
    // the main thread has heard).
    QString name() const { return m_name; }
    // Between published() and a withdrawal (unpublish(), a collision, a daemon restart).
    bool isPublished() const { return m_established; }

Q_SIGNALS:
    // The service is on the network under `name`.
    void published(const QString &name);
    // The daemon refused the service (bad name, TXT string too long, ...); no retry until
    // publish() is called again. `errorCode` is the daemon's error number.
    void failed(int errorCode);

private:
    struct Backend;
    struct BackendDeleter
    {
        void operator()(Backend *b) const;
    };

    QString m_name;
    QString m_type;
    quint16 m_port;
    QByteArrayList m_txt;
    bool m_established = false;
    std::unique_ptr<Backend, BackendDeleter> m_backend;
};

} // namespace platform
