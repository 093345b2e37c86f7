/*
 * Times one discovery round in two ways. controllerRound creates an ATVDeviceController and runs
 * the event loop until a delivery satisfies the caller's predicate. avahiBrowseRound runs
 * avahi-browse in parseable mode and reads its output until enough distinct services have
 * resolved. Both return elapsed milliseconds, or -1, and alternate appends those values, -1
 * included, to the caller's two lists.
 */
#include "common/DiscoveryRounds.h"

#include "support/EventLoop.h"
#include "support/RecordingDelegate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>

#include <memory>

namespace bench {

double controllerRound(const std::function<bool(const DeviceList &)> &enough, int timeoutMs)
{
    zktest::RecordingDelegate delegate;
    bool reached = false;
    // The predicate is checked on every delivery, but once reached is true it stays true, so a
    // later, smaller list cannot undo it.
    delegate.onDelivery = [&] { reached = reached || enough(delegate.last()); };
    QElapsedTimer clock;
    clock.start();
    // The clock starts before construction, so building the controller and its first contact with
    // the daemon count in the round.
    auto controller = std::make_unique<ATVDeviceController>();
    controller->setDelegate(&delegate);
    const bool ok = zktest::waitUntil([&reached] { return reached; }, timeoutMs, 0);
    // The time is read before the controller is destroyed, so teardown is not part of the round.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    controller.reset();
    // Let the connection to the daemon close before the next round.
    QCoreApplication::processEvents();
    return ok ? ms : -1;
}

double avahiBrowseRound(int services, int timeoutMs, bool ipv4Only)
{
    QProcess browse;
    QElapsedTimer clock;
    clock.start();
    browse.start(QStringLiteral("avahi-browse"),
                 {QStringLiteral("-rp"), QStringLiteral("_zelkoran._tcp")});
    QSet<QByteArray> resolved;
    QByteArray pending;
    // Stops at the first of three things: enough names, timeoutMs on the clock, or a
    // waitForReadyRead that times out or fails, for example because the process ended.
    while (resolved.size() < services && clock.elapsed() < timeoutMs &&
           browse.waitForReadyRead(timeoutMs)) {
        pending += browse.readAllStandardOutput();
        // Only text up to the last newline is parsed, and a partial line waits in pending; for
        // example, "=;eth0;IPv4;TV 1;...\n=;eth0" parses one line and keeps "=;eth0".
        const qsizetype cut = pending.lastIndexOf('\n');
        if (cut < 0)
            continue;
        // "=;<interface>;<protocol>;<name>;...": one service resolved.
        for (const QByteArray &line : pending.left(cut).split('\n')) {
            const QList<QByteArray> fields = line.split(';');
            // Keyed by the name field, so a service resolved over both IPv4 and IPv6 counts once
            // when ipv4Only is false.
            if (fields.size() > 3 && fields[0] == "=" && (!ipv4Only || fields[2] == "IPv4"))
                resolved.insert(fields[3]);
        }
        pending = pending.mid(cut + 1);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Killed on every path, and only after the time has been taken.
    browse.kill();
    browse.waitForFinished(2000);
    return resolved.size() >= services ? ms : -1;
}

void alternate(int rounds, const std::function<double()> &ourRound,
               const std::function<double()> &peerRound, QList<double> &ours, QList<double> &peer)
{
    for (int r = 0; r < rounds; ++r) {
        // Even rounds run the peer first and odd rounds run ours, so round 0 starts with the peer
        // and round 1 with ours.
        if (r % 2) {
            ours.append(ourRound());
            peer.append(peerRound());
        } else {
            peer.append(peerRound());
            ours.append(ourRound());
        }
    }
}

} // namespace bench
