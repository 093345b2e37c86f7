#pragma once

#include "devserver/DevServerOptions.h"
#include "devserver/RequestLine.h"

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
// the options ask for) and writes one line per request to stdout, flushed at once (its format is
// RequestLine's).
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

private:
    struct Tap
    {
        QByteArray buffer;
        qint64 bodyLeft = 0;
        QQueue<RequestLine> requests;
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
