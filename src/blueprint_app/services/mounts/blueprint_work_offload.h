#pragma once
// Work handed to another thread by a coroutine that waits for it: the
// waiter resumes on the application's thread, and an error the work threw
// is rethrown there.
#include <QCoro/QCoroTask>

#include <functional>

class QThreadPool;

namespace kw {

// The same contract for every offload: runs `work` and resumes the caller on
// its own thread once it is done.
using WorkOffload = std::function<QCoro::Task<void>(std::function<void()> work)>;

// Runs `work` on the calling thread, before the task is first awaited.
QCoro::Task<void> runWorkInline(std::function<void()> work);
// Runs `work` on one of `pool`'s threads; the pool must outlive the wait.
QCoro::Task<void> runWorkOnPool(QThreadPool& pool, std::function<void()> work);
// Runs `work` on the application's shared pool (file reads and writes).
QCoro::Task<void> runWorkOnGlobalPool(std::function<void()> work);
// Waits for the work on the application's shared pool (file reads and
// writes) to end, so that each one's waiter is told before the terminal's
// event queue is emptied at exit.
void drainGlobalPool();
// Work handed to a pool whose waiter has not resumed yet (tests wait for it
// as for requests in flight).
int workOnPoolsInFlight();

}  // namespace kw
