#pragma once

#include <QtGlobal>

#include <functional>

// Small helpers shared by the loopback peers and the tests that drive them.
namespace kw::test {

// Runs the Qt event loop until done() holds, for at most limitMs of real
// time (a bound for a broken test, not a wait: loopback I/O lands at once).
// Returns done(). Waits on events, so it never spins or sleeps.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 5000);

// Runs the event loop until no more events are ready: lets queued writes and
// reads on loopback sockets land without waiting for anything in particular.
void pumpPending();

// A 127.0.0.1 port that was just bound and closed: connecting to it is
// refused.
quint16 closedLoopbackPort();

}  // namespace kw::test
