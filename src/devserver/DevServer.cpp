#include "devserver/DevServer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <time.h>

namespace {

qint64 monotonicUsec()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A QTcpServer that lets the dev server tap each connection before the HTTP server reads it.
class TappingTcpServer : public QTcpServer
{
public:
    std::function<void(QTcpSocket *)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP server's own readyRead handler, so the tap runs first and
        // peeks at bytes the HTTP server has not consumed yet.
        if (onConnection)
            onConnection(socket);
        addPendingConnection(socket);
    }
};

constexpr qint64 hugeBodyBytes = 64LL * 1024 * 1024;
constexpr qint64 maxTapBuffer = 1024 * 1024;
constexpr qsizetype maxHeldConnections = 256;

} // namespace

DevServer::DevServer(const DevServerOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_http(std::make_unique<QHttpServer>())
{
    m_http->route(QStringLiteral(".*"),
                  [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      answer(request, std::move(responder));
                  });
}

DevServer::~DevServer() = default;

bool DevServer::listen(QString *error)
{
    auto *tcp = new TappingTcpServer;
    tcp->onConnection = [this](QTcpSocket *socket) { tapConnection(socket); };
    if (!tcp->listen(m_options.address, m_options.port)) {
        *error = tcp->errorString();
        delete tcp;
        return false;
    }
    m_tcp = tcp;
    m_http->bind(tcp);
    return true;
}

quint16 DevServer::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

QString DevServer::address() const
{
    return m_tcp ? m_tcp->serverAddress().toString() : QString();
}

void DevServer::tapConnection(QTcpSocket *socket)
{
    m_taps.insert(socket, Tap{});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { tapRead(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_taps.remove(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_waiting.removeIf(
            [socket](const auto &responder) { return responder->socket() == socket; });
    });
}

void DevServer::tapRead(QTcpSocket *socket)
{
    auto it = m_taps.find(socket);
    if (it == m_taps.end())
        return;
    Tap &tap = *it;
    tap.buffer += socket->peek(socket->bytesAvailable());
    for (;;) {
        if (tap.bodyLeft > 0) {
            const qint64 skip = std::min<qint64>(tap.bodyLeft, tap.buffer.size());
            tap.buffer.remove(0, skip);
            tap.bodyLeft -= skip;
            if (tap.bodyLeft > 0)
                return;
        }
        // Empty lines before a request line are allowed and ignored.
        while (tap.buffer.startsWith("\r\n"))
            tap.buffer.remove(0, 2);
        const qsizetype end = tap.buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (tap.buffer.size() > maxTapBuffer)
                tap.buffer.clear(); // the HTTP server refuses such a header anyway
            return;
        }
        const QList<QByteArray> lines = tap.buffer.left(end).split('\n');
        tap.buffer.remove(0, end + 4);

        RequestLine request;
        request.usec = monotonicUsec();
        const QList<QByteArray> words = lines.first().trimmed().split(' ');
        request.method = words.value(0);
        request.target = words.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.fieldNames.append(name);
            const QByteArray lower = name.toLower();
            if (lower == "content-type" && !request.contentType)
                request.contentType = value;
            else if (lower == "user-agent" && !request.userAgent)
                request.userAgent = value;
            else if (lower == "content-length")
                tap.bodyLeft = value.toLongLong();
        }
        tap.requests.enqueue(request);
    }
}

void DevServer::answer(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    QTcpSocket *socket = responder.socket();
    RequestLine raw;
    auto tap = m_taps.find(socket);
    if (tap != m_taps.end() && !tap->requests.isEmpty()) {
        raw = tap->requests.dequeue();
    } else {
        // Not seen by the tap (should not happen): fall back to what the HTTP server parsed.
        raw.usec = monotonicUsec();
        raw.method = "GET";
        raw.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        raw.contentType = request.value("Content-Type");
        raw.userAgent = request.value("User-Agent");
    }
    const QByteArray line = raw.format() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);

    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    if (m_options.delayMs > 0 || m_options.fault == DevServerOptions::Fault::Hang) {
        m_waiting.append(held);
        if (m_options.fault == DevServerOptions::Fault::Hang)
            return;
        QTimer::singleShot(m_options.delayMs, this, [this, held, guard = QPointer(socket)] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                reply(*held);
            m_waiting.removeOne(held);
        });
        return;
    }
    reply(*held);
}

void DevServer::reply(QHttpServerResponder &responder)
{
    using Fault = DevServerOptions::Fault;
    using Status = QHttpServerResponder::StatusCode;
    QTcpSocket *socket = responder.socket();
    const auto status = Status(m_options.status);
    switch (m_options.fault) {
    case Fault::Hang:
        return;
    case Fault::Close:
        socket->disconnectFromHost();
        return;
    case Fault::Garbage:
        socket->write("\x01\x02 this is not HTTP \xff\xfe\r\n\r\nnor is this\r\n");
        socket->disconnectFromHost();
        return;
    case Fault::Stall:
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", "text/plain");
        responder.writeHeader("Content-Length", "1000");
        responder.writeBody("0123456789");
        return; // the other 990 bytes never come
    case Fault::HugeHeader: {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Length", "2");
        responder.writeHeader("X-Filler", QByteArray(1024 * 1024, 'x'));
        responder.writeBody("ok");
        return;
    }
    case Fault::HugeBody: {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", "application/octet-stream");
        responder.writeHeader("Content-Length", QByteArray::number(hugeBodyBytes));
        responder.writeBody("");
        // Streamed in chunks as the socket drains, so the server holds little of it at once.
        auto left = std::make_shared<qint64>(hugeBodyBytes);
        auto pump = [socket, left] {
            static const QByteArray chunk(256 * 1024, 'z');
            while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
                const qint64 n = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                *left -= n;
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
        return;
    }
    case Fault::None:
    case Fault::OneRequest:
        break;
    }
    const QByteArray body = "ok\n";
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", "text/plain");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    if (m_options.status >= 300 && m_options.status < 400)
        responder.writeHeader("Location", "/redirected");
    if (!m_options.keepAlive)
        responder.writeHeader("Connection", "close");
    responder.writeBody(body);
    if (m_options.fault == Fault::OneRequest)
        hold(socket);
    else if (!m_options.keepAlive)
        socket->disconnectFromHost(); // after what is written has gone out
}

void DevServer::hold(QTcpSocket *socket)
{
    // Nothing reads this connection any more, neither the HTTP server nor the tap: a request
    // sent on it again stays in the socket's buffers unanswered, and the connection stays open
    // (also once the client has closed its end), as a server that handles one request per
    // connection and leaves the socket to its own devices does.
    socket->disconnect();
    socket->setReadBufferSize(1);
    m_taps.remove(socket);
    m_held.append(socket);
    // Bounded, so that a long run does not exhaust the descriptors: the oldest go first.
    while (m_held.size() > maxHeldConnections) {
        if (QTcpSocket *oldest = m_held.takeFirst()) {
            oldest->abort();
            oldest->deleteLater();
        }
    }
}
