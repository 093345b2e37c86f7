#pragma once

#include "devserver/DevServerOptions.h"
#include "platform/dnssd/ServicePublisher.h"

#include <QByteArrayList>
#include <QObject>

// Announces a running development server on DNS-SD as "_zelkoran._tcp." under the name given with
// --name, with the TXT entries "apiversion", "osversion", "osbuild" (defaults "1", "1.0", "dev"
// when not given) and then every --txt key=value, in command-line order. A name taken on the
// network moves on to "<name> #2" and so on; the announcement is withdrawn when this object is
// destroyed and made again after the daemon restarts. Progress goes to stderr, so that stdout
// keeps its one line per request. Main thread only.
//
// It talks to the system's avahi-daemon: run servers that announce themselves only inside the
// private-LAN harness (scripts/lan).
class DevServerAnnouncement : public QObject
{
    Q_OBJECT
public:
    DevServerAnnouncement(const DevServerOptions &options, quint16 port, QObject *parent = nullptr);

    // The TXT strings announced for these options, in order.
    static QByteArrayList txtRecord(const DevServerOptions &options);

    platform::ServicePublisher &publisher() { return m_publisher; }

private:
    platform::ServicePublisher m_publisher;
};
