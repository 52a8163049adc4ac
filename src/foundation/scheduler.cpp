#include "foundation/scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <unordered_map>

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

// The Qt timers of one thread, all held by one object that maps each Qt
// timer id to its callback: a QTimer each cost every request an object, a
// connection and a deferred delete per timer. A cancel only marks the
// handle's state, so a cancelled timer stays registered with the event loop
// until it next fires: a request's 15 s connect timer, cancelled when the
// answer comes, lingered for those 15 s, and Qt walks every registered timer
// of the thread whenever an object changes thread (the network manager
// moves one to its own thread for each request). Once the map has doubled,
// the next turn of the event loop kills the cancelled ones, so the walk
// stays proportional to the timers really pending; killing one walks the
// thread's timers too, which the request that armed the timer should not
// wait for.
class ThreadTimers final : public QObject {
 public:
  using QObject::QObject;

  TimerHandle start(qint64 ms, bool repeat, std::function<void()> callback) {
    auto state = std::make_shared<TimerState>();
    if (timers_.size() >= sweepAt_ && !sweepPosted_) {
      sweepPosted_ = true;
      QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    const int id = startTimer(static_cast<int>(std::max<qint64>(0, ms)), Qt::PreciseTimer);
    if (id != 0) timers_.emplace(id, Timer{state, std::move(callback), repeat});
    return TimerHandle(state);
  }

 protected:
  void customEvent(QEvent*) override {
    sweepPosted_ = false;
    killCancelled();
  }

  void timerEvent(QTimerEvent* event) override {
    const int id = event->timerId();
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    const std::shared_ptr<TimerState> state = it->second.state;
    if (!state->active || !it->second.repeat) {
      killTimer(id);
      std::function<void()> callback = std::move(it->second.callback);
      timers_.erase(it);
      if (!state->active) return;
      state->active = false;
      callback();
      return;
    }
    // The callback may start timers (the map may rehash), or run a nested
    // event loop whose sweep drops this one once it cancelled itself, and Qt
    // may hand this id to a new timer: it runs from a local and goes back
    // only to its own entry.
    std::function<void()> callback = std::move(it->second.callback);
    callback();
    const auto after = timers_.find(id);
    if (after == timers_.end() || after->second.state != state) return;
    if (state->active) {
      after->second.callback = std::move(callback);
    } else {
      killTimer(id);
      timers_.erase(after);
    }
  }

 private:
  struct Timer {
    std::shared_ptr<TimerState> state;
    std::function<void()> callback;
    bool repeat = false;
  };

  void killCancelled() {
    std::erase_if(timers_, [this](const auto& entry) {
      if (entry.second.state->active) return false;
      killTimer(entry.first);
      return true;
    });
    sweepAt_ = std::max<std::size_t>(64, 2 * timers_.size());
  }

  std::unordered_map<int, Timer> timers_;
  std::size_t sweepAt_ = 64;
  bool sweepPosted_ = false;
};

// The calling thread's timers. The application thread's are owned by the
// application object, so timers still pending at exit are freed with it;
// another thread's go when that thread finishes.
ThreadTimers& threadTimers() {
  thread_local QPointer<ThreadTimers> timers;
  if (!timers) {
    QCoreApplication* const application = QCoreApplication::instance();
    QThread* const thread = QThread::currentThread();
    if (application && application->thread() == thread) {
      timers = new ThreadTimers(application);
    } else {
      auto* const own = new ThreadTimers();
      QObject::connect(thread, &QThread::finished, own, &QObject::deleteLater);
      timers = own;
    }
  }
  return *timers;
}

}  // namespace

TimerHandle QtScheduler::singleShot(qint64 ms, std::function<void()> callback) {
  return threadTimers().start(ms, false, std::move(callback));
}

TimerHandle QtScheduler::periodic(qint64 ms, std::function<void()> callback) {
  return threadTimers().start(ms, true, std::move(callback));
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
