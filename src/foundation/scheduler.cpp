#include "foundation/scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kw {

void DelayAwaiter::await_suspend(std::coroutine_handle<> handle) {
  scheduler_.singleShot(ms_, [handle] { handle.resume(); });
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::nowUs() const {
  // QDateTime has millisecond precision; add a monotonic sub-millisecond
  // part so that ids built from microseconds stay distinct.
  static qint64 lastUs = 0;
  qint64 us = QDateTime::currentMSecsSinceEpoch() * 1000;
  if (us <= lastUs) us = lastUs + 1;
  lastUs = us;
  return us;
}

namespace {

// The Qt timers started here and still running. A cancel only marks the
// handle's state, so a cancelled timer would stay registered with the event
// loop until it next fires: a request's 15 s connect timer, cancelled when
// the answer comes, lingered for those 15 s, and Qt walks every registered
// timer of the thread whenever an object changes thread (the network
// manager moves one to its own thread for each request). The cancelled ones
// are stopped and released at the next start once the list has doubled, so
// the walk stays proportional to the timers really pending.
struct StartedTimer {
  std::shared_ptr<TimerState> state;
  QPointer<QTimer> timer;
};
std::vector<StartedTimer> startedTimers;
std::size_t sweepAt = 64;

void releaseCancelledTimers() {
  std::erase_if(startedTimers, [](const StartedTimer& started) {
    if (!started.timer) return true;  // fired and gone
    if (started.state->active) return false;
    started.timer->stop();
    started.timer->deleteLater();
    return true;
  });
  sweepAt = std::max<std::size_t>(64, 2 * startedTimers.size());
}

TimerHandle startQtTimer(qint64 ms, bool repeat, std::function<void()> callback) {
  auto state = std::make_shared<TimerState>();
  // Owned by the application object, so timers still pending at exit are
  // freed with it; a cancelled timer deletes itself when it next fires or
  // when releaseCancelledTimers finds it (the list is the application
  // thread's alone).
  QCoreApplication* const application = QCoreApplication::instance();
  auto* timer = new QTimer(application);
  if (application && application->thread() == QThread::currentThread()) {
    if (startedTimers.size() >= sweepAt) releaseCancelledTimers();
    startedTimers.push_back({state, timer});
  }
  timer->setSingleShot(!repeat);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, state, repeat, cb = std::move(callback)] {
    if (!state->active) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (!repeat) state->active = false;
    cb();
    if (!repeat || !state->active) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(static_cast<int>(std::max<qint64>(0, ms)));
  return TimerHandle(state);
}

}  // namespace

TimerHandle QtScheduler::singleShot(qint64 ms, std::function<void()> callback) {
  return startQtTimer(ms, false, std::move(callback));
}

TimerHandle QtScheduler::periodic(qint64 ms, std::function<void()> callback) {
  return startQtTimer(ms, true, std::move(callback));
}

void ManualScheduler::schedule(qint64 dueMs, Task task) {
  queue_.emplace(std::make_pair(dueMs, seq_++), std::move(task));
}

TimerHandle ManualScheduler::singleShot(qint64 ms, std::function<void()> callback) {
  auto state = std::make_shared<TimerState>();
  schedule(nowMs_ + std::max<qint64>(0, ms), Task{std::move(callback), state, -1});
  return TimerHandle(state);
}

TimerHandle ManualScheduler::periodic(qint64 ms, std::function<void()> callback) {
  auto state = std::make_shared<TimerState>();
  const qint64 period = std::max<qint64>(1, ms);
  schedule(nowMs_ + period, Task{std::move(callback), state, period});
  return TimerHandle(state);
}

void ManualScheduler::advance(qint64 ms) {
  const qint64 target = nowMs_ + std::max<qint64>(0, ms);
  while (!queue_.empty()) {
    auto it = queue_.begin();
    if (it->first.first > target) break;
    Task task = std::move(it->second);
    nowMs_ = std::max(nowMs_, it->first.first);
    queue_.erase(it);
    if (!task.state->active) continue;
    if (task.periodMs > 0) {
      schedule(nowMs_ + task.periodMs, Task{task.callback, task.state, task.periodMs});
    } else {
      task.state->active = false;
    }
    task.callback();
  }
  nowMs_ = target;
}

size_t ManualScheduler::pendingCount() const {
  size_t n = 0;
  for (const auto& [k, t] : queue_)
    if (t.state->active) ++n;
  return n;
}

namespace {
SystemClock& systemClock() {
  static SystemClock c;
  return c;
}
QtScheduler& qtScheduler() {
  static QtScheduler s;
  return s;
}
class SteadyClock final : public Clock {
 public:
  qint64 nowMs() const override { return nowUs() / 1000; }
  qint64 nowUs() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
Clock* g_clock = nullptr;
Clock* g_monotonic = nullptr;
Scheduler* g_scheduler = nullptr;
}  // namespace

Clock& clock() { return g_clock ? *g_clock : systemClock(); }
Scheduler& scheduler() { return g_scheduler ? *g_scheduler : qtScheduler(); }

Clock& monotonicClock() {
  static SteadyClock steady;
  return g_monotonic ? *g_monotonic : steady;
}
void setMonotonicClock(Clock* c) { g_monotonic = c; }

void setTime(Clock* c, Scheduler* s) {
  g_clock = c;
  g_scheduler = s;
}

}  // namespace kw
