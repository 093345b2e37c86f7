#pragma once
// The least an HTTP client can do, on plain sockets to a loopback port: the floor that benchmarks
// set the remote's own client beside. No parsing beyond finding the end of a response.

#include <QByteArray>

namespace bench {

// A TCP connection to 127.0.0.1:port (Nagle off); -1 when it cannot be made.
int connectLoopback(quint16 port);
// Writes all of request; false when the connection broke.
bool sendAll(int fd, const QByteArray &request);
// Reads one response up to the end of its body (by Content-Length); false when the connection
// ended before.
bool readResponse(int fd);
// One exchange on a connection of its own: connect, write the request at once, read the response
// to its end, close.
bool roundTrip(quint16 port, const QByteArray &request);

} // namespace bench
