#pragma once

#include "devserver/DevServerOptions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;
class QTcpSocket;

// The development Zelkoran server: answers every request on any path (with the status and fault
// the options ask for) and writes one line per request to stdout, flushed at once:
//
//   REQ <usec> <method> <target> ct=<value> ua=<value> fields=<names>
//
// <usec> is CLOCK_MONOTONIC in microseconds when the request's header was complete; <target> is
// the path and query exactly as they came on the wire; <value> is the field's value in double
// quotes (inside them a double quote is written \", a backslash as two backslashes, and any
// byte outside printable ASCII as \xHH) or "-" when the field was not sent; <names> are the
// names of all header fields in the order sent, separated by commas.
//
// HTTP is served by Qt HTTP Server. The request line and header are also read raw, by a tap on
// each connection that sees the bytes before the HTTP server parses them, because the parsed URL
// is normalised (percent escapes decoded or added) and the line must show what was sent.
// Main thread only.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(const DevServerOptions &options, QObject *parent = nullptr);
    ~DevServer() override;

    // Starts listening; false (with *error set) when the address or port cannot be used.
    bool listen(QString *error);
    quint16 port() const;
    QString address() const;

    // One request as it came on the wire.
    struct RawRequest
    {
        QByteArray method;
        QByteArray target;
        std::optional<QByteArray> contentType;
        std::optional<QByteArray> userAgent;
        QList<QByteArray> fieldNames;
        qint64 usec = 0;
    };
    static QByteArray formatLine(const RawRequest &request);

private:
    struct Tap
    {
        QByteArray buffer;
        qint64 bodyLeft = 0;
        QQueue<RawRequest> requests;
    };

    void tapConnection(QTcpSocket *socket);
    void tapRead(QTcpSocket *socket);
    void answer(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void reply(QHttpServerResponder &responder);
    // Stops reading the connection and keeps it open (--one-request).
    void hold(QTcpSocket *socket);

    DevServerOptions m_options;
    std::unique_ptr<QHttpServer> m_http;
    QTcpServer *m_tcp = nullptr; // owned by m_http once bound
    QHash<QTcpSocket *, Tap> m_taps;
    // Replies that wait (delay, hang, a body being streamed), until their connection ends.
    QList<std::shared_ptr<QHttpServerResponder>> m_waiting;
    // Connections answered once and held open, unread (--one-request), oldest first.
    QList<QPointer<QTcpSocket>> m_held;
};
