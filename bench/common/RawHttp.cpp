/*
 * Makes a minimal HTTP exchange on a raw TCP socket to 127.0.0.1. roundTrip connects through
 * connectLoopback, writes with sendAll, reads with readResponse, and closes the descriptor itself
 * whatever the outcome.
 */
#include "common/RawHttp.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed here, so a caller owns a descriptor only when the result is
    // not -1.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const QByteArray &request)
{
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE; this
    // is one send call, and it succeeds only if it wrote every byte.
    return ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
           ssize_t(request.size());
}

bool readResponse(int fd)
{
    QByteArray response;
    qsizetype headerEnd = -1;
    qint64 contentLength = -1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Both a closed connection (0) and an error end the read as a failure.
        if (n <= 0)
            return false;
        response.append(buffer, n);
        if (headerEnd < 0) {
            headerEnd = response.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                continue;
            const QByteArray lower = response.left(headerEnd).toLower();
            const qsizetype at = lower.indexOf("\r\ncontent-length:");
            // A header without Content-Length counts as an empty body; 17 is the length of
            // "\r\ncontent-length:".
            contentLength =
                at < 0 ? 0 : lower.mid(at + 17).split('\r').first().trimmed().toLongLong();
        }
        // The body is what follows the 4-byte blank line: with the header end at 100 and 116 bytes
        // received, 12 body bytes satisfy a length of 12.
        if (response.size() - (headerEnd + 4) >= contentLength)
            return true;
    }
}

bool roundTrip(quint16 port, const QByteArray &request)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return false;
    const bool ok = sendAll(fd, request) && readResponse(fd);
    ::close(fd);
    return ok;
}

} // namespace bench
