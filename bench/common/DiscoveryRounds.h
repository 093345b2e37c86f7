#pragma once
// One measured round of discovery, by the remote's controller and by avahi-browse, on the phone
// host of the private-LAN harness. Both start from nothing and stop at the same point: the
// wanted servers found and resolved.

#include "discovery/ATVDeviceController.h"

#include <functional>

namespace bench {

// Milliseconds from creating an ATVDeviceController to its first delivery for which enough(list)
// holds; -1 when none came within timeoutMs.
double controllerRound(const std::function<bool(const DeviceList &)> &enough, int timeoutMs);
// Milliseconds from starting avahi-browse -rp _zelkoran._tcp to the line that completes the
// resolution of `services` distinct services (resolved over IPv4 only, with ipv4Only); -1 when
// that did not happen within timeoutMs.
double avahiBrowseRound(int services, int timeoutMs, bool ipv4Only);

// Runs `rounds` rounds of ours and of the peer, alternating which goes first (so that neither
// always meets a daemon just woken by the other), and appends their times.
void alternate(int rounds, const std::function<double()> &ourRound,
               const std::function<double()> &peerRound, QList<double> &ours, QList<double> &peer);

} // namespace bench
