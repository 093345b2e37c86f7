#pragma once

#include "discovery/ATVDeviceController.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

// One server as `list` shows it: its DNS-SD service name and its device dictionary.
struct FoundServer
{
    QString name;
    DeviceDictionary device;
};

// Discovery for a command that must end: one ATVDeviceController, made and used as the remote
// screen makes and uses it (the same browse, resolution and device records), run until its list
// has been quiet for a moment.
//
// Quiet: no server found, lost, resolved or failed for quietMs (500 ms) and no resolution under
// way. Until a first server has resolved, the wait is emptyQuietMs (2 s) from the start of the
// browse (or from the last change), because a network with servers answers a first query well
// within that, while one without them never says so. The run also ends at its time limit, with
// what has resolved by then. A daemon that is not there is waited for until the limit.
// Main thread; run() spins an event loop of its own.
class ServerDiscovery : public QObject, public ATVDeviceControllerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ATVDeviceControllerDelegate)
public:
    static constexpr int quietMs = 500;
    static constexpr int emptyQuietMs = 2000;

    using ControllerFactory = std::function<ATVDeviceController *(QObject *parent)>;
    // The controller on the system's DNS-SD daemon, or the one a factory makes (tests).
    explicit ServerDiscovery(ControllerFactory factory = {});
    ~ServerDiscovery() override;

    // Runs discovery until quiet or timeoutSeconds; the servers resolved and not lost by then, in
    // the order found.
    QList<FoundServer> run(double timeoutSeconds);
    // Whether the browse ever started on the daemon (false: the daemon did not answer).
    bool searched() const { return m_searched; }

    void servicesFound(const DeviceList &services) override;

private:
    // Takes in the controller's state; true once the run may end.
    bool quiet();

    ControllerFactory m_factory;
    QElapsedTimer m_clock;
    qint64 m_lastChangeMs = 0;
    // The controller's handles at the last look, each with whether it had resolved.
    QList<QPair<const void *, bool>> m_handles;
    bool m_searched = false;
    ATVDeviceController *m_controller = nullptr; // owned (child) while run() runs
};
