/*
 * Puts the header's two-lookup rules into effect with one Side record per address family. Each
 * entry point (start, a lookup result, a timer call or a daemon event) updates the sides and then
 * calls evaluate(). evaluate() either finishes, lets the IPv6 lookup join or waits. finishWith()
 * frees any lookup still out, clears m_running and hands the outcome to the driver.
 */
#include "platform/dnssd/avahi/ResolveSession.h"

namespace platform {

void ResolveSession::start(bool connected)
{
    // Frees the lookups and resets both sides of any resolution already running, so nothing from
    // it leaks into this one.
    cancel();
    m_running = true;
    m_connected = connected;
    if (m_connected)
        startLookup(IPv4);
    evaluate();
}

void ResolveSession::cancel()
{
    freeLookups();
    m_running = false;
    m_ipv6Joined = false;
    m_v4 = Side();
    m_v6 = Side();
}

void ResolveSession::freeLookups()
{
    for (Family f : {IPv4, IPv6}) {
        if (side(f).lookingUp) {
            side(f).lookingUp = false;
            m_driver->freeLookup(f);
        }
    }
}

void ResolveSession::startLookup(Family family)
{
    Side &s = side(family);
    // A side is never started twice. A start error marks it done with that error, so evaluate()
    // treats it as a failed lookup.
    if (s.done || s.lookingUp)
        return;
    const int error = m_driver->startLookup(family);
    if (error != 0) {
        s.done = true;
        s.error = error;
        return;
    }
    s.lookingUp = true;
}

void ResolveSession::found(Family family, const Answer &answer)
{
    Side &s = side(family);
    // Drops results that arrive after finish or cancel, or for a family whose lookup was already
    // freed.
    if (!m_running || !s.lookingUp)
        return; // abandoned, or not ours any more
    s.lookingUp = false;
    m_driver->freeLookup(family); // one result per lookup
    s.done = true;
    s.found = true;
    s.answer = answer;
    evaluate();
}

void ResolveSession::failed(Family family, int error)
{
    Side &s = side(family);
    if (!m_running || !s.lookingUp)
        return;
    s.lookingUp = false;
    m_driver->freeLookup(family);
    s.done = true;
    s.error = error;
    evaluate();
}

void ResolveSession::ipv6JoinDue()
{
    if (!m_running || m_ipv6Joined)
        return;
    m_ipv6Joined = true;
    if (m_connected)
        startLookup(IPv6);
    evaluate();
}

void ResolveSession::fallbackDue()
{
    // Acts only on an IPv6 answer with no IPv4 answer; with an IPv4 answer, evaluate() has already
    // finished.
    if (!m_running || !m_v6.found || m_v4.found)
        return;
    Outcome o;
    o.found = true;
    o.addresses = {m_v6.answer.address};
    o.txt = m_v6.answer.txt;
    o.host = m_v6.answer.host;
    o.port = m_v6.answer.port;
    finishWith(o);
}

void ResolveSession::daemonLost()
{
    if (!m_running)
        return;
    // The lookups died with the daemon; they are freed now, before the client goes.
    freeLookups();
    // m_ipv6Joined is kept, so daemonConnected() restarts the IPv6 lookup too if it had joined.
    m_connected = false;
    m_v4 = Side();
    m_v6 = Side();
}

void ResolveSession::daemonConnected()
{
    if (!m_running || m_connected)
        return;
    m_connected = true;
    startLookup(IPv4);
    if (m_ipv6Joined)
        startLookup(IPv6);
    evaluate();
}

void ResolveSession::evaluate()
{
    // While disconnected nothing is decided, since the sides were just cleared.
    if (!m_running || !m_connected)
        return;
    if (m_v4.found) {
        Outcome o;
        o.found = true;
        o.addresses = {m_v4.answer.address};
        if (m_v6.found)
            o.addresses.append(m_v6.answer.address);
        o.txt = m_v4.answer.txt;
        o.host = m_v4.answer.host;
        o.port = m_v4.answer.port;
        finishWith(o);
        return;
    }
    // Example: IPv4 fails with error E, so IPv6 starts here. If IPv6 later answers, fallbackDue()
    // finishes with its address alone; if it fails, the outcome carries E.
    if (m_v4.done && !m_ipv6Joined) {
        // IPv4 gave up: the IPv6 lookup joins now instead of later.
        m_ipv6Joined = true;
        startLookup(IPv6);
    }
    if (m_v6.found && m_v4.done) {
        fallbackDue(); // no IPv4 address is coming: the IPv6 one stands alone
        return;
    }
    if (m_v4.done && m_v6.done) {
        Outcome o;
        o.error = m_v4.error != 0 ? m_v4.error : m_v6.error;
        finishWith(o);
    }
}

void ResolveSession::finishWith(const Outcome &outcome)
{
    freeLookups();
    // Cleared before finish(), so later results and timer calls are ignored until the next
    // start().
    m_running = false;
    m_driver->finish(outcome);
}

} // namespace platform
