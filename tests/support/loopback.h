#pragma once

#include <QtGlobal>

#include <functional>

namespace kw {
class ManualScheduler;
}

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

// Loopback I/O and manual time together, until done() holds: the event loop
// runs until the loopback is quiet (as pumpUntilQuiet says, busy() included),
// and only then does manual time move on by stepMs, at most maxSteps times.
// How long the machine takes to answer never counts, only the manual time
// the code under test waits. Returns done().
//
//   settleOnManualTime(*time, [&] { return pending->done; }, 50, 200,
//                      [&] { return http->requestsInFlight() > 0; });
bool settleOnManualTime(ManualScheduler& time, const std::function<bool()>& done, qint64 stepMs, int maxSteps,
                        const std::function<bool()>& busy = {});

// Runs the event loop until no more events are ready: lets queued writes and
// reads on loopback sockets land, however many turns the frames take, without
// waiting for anything in particular (but busy(), work other threads do).
void pumpPending(const std::function<bool()>& busy = {});

// A 127.0.0.1 port that was just bound and closed: connecting to it is
// refused.
quint16 closedLoopbackPort();

}  // namespace kw::test
