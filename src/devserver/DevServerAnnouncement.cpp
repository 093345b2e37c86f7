/*
 * Builds the DNS-SD publisher from the server's options and port in the constructor's initialiser
 * list, wires its success and failure signals to stderr messages, and starts publishing at once.
 * The TXT strings come from a static helper, so they can be computed and checked without any
 * publisher.
 */
#include "devserver/DevServerAnnouncement.h"

#include <cstdio>

DevServerAnnouncement::DevServerAnnouncement(const DevServerOptions &options, quint16 port,
                                             QObject *parent)
    : QObject(parent),
      m_publisher(options.name, QStringLiteral("_zelkoran._tcp."), port, txtRecord(options))
{
    connect(&m_publisher, &platform::ServicePublisher::published, this, [](const QString &name) {
        std::fprintf(stderr, "zelkoran-devserver: announced as \"%s\"\n", qPrintable(name));
    });
    connect(&m_publisher, &platform::ServicePublisher::failed, this, [](int code) {
        std::fprintf(stderr, "zelkoran-devserver: cannot announce the server (error %d)\n", code);
    });
    m_publisher.publish();
}

QByteArrayList DevServerAnnouncement::txtRecord(const DevServerOptions &options)
{
    auto orDefault = [](const QString &value, const char *fallback) {
        return value.isEmpty() ? QByteArray(fallback) : value.toUtf8();
    };
    QByteArrayList txt{"apiversion=" + orDefault(options.apiVersion, "1"),
                       "osversion=" + orDefault(options.osVersion, "1.0"),
                       "osbuild=" + orDefault(options.osBuild, "dev")};
    // Each extra entry is joined at a single '=', so the key "a" with the value "b=c" goes out as
    // "a=b=c".
    for (const auto &[key, value] : options.txt)
        txt.append(key.toUtf8() + '=' + value.toUtf8());
    return txt;
}
