#pragma once

#include <QtGlobal>

#include <functional>

// Small helpers shared by the loopback peers and the tests that drive them.
namespace kw::test {

// Runs the Qt event loop until done() holds, for at most limitMs of real
// time (a bound for a broken test, not a wait: loopback I/O lands at once).
// Returns done(). Waits on events, so it never spins or sleeps.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 5000);

// Runs the event loop until done() holds or the loopback is quiet: busy()
// (work other threads do for the test, such as HTTP requests in flight) is
// false and two turns in a row find no event ready. Manual time moves only
// then, so no wait of the code under test runs out while an answer is still
// on its way, however loaded the machine. limitMs bounds a broken test.
// Returns done().
bool pumpUntilQuiet(const std::function<bool()>& done, const std::function<bool()>& busy = {}, int limitMs = 5000);

// Runs the event loop until no more events are ready: lets queued writes and
// reads on loopback sockets land, however many turns the frames take, without
// waiting for anything in particular.
void pumpPending();

// A 127.0.0.1 port that was just bound and closed: connecting to it is
// refused.
quint16 closedLoopbackPort();

}  // namespace kw::test
