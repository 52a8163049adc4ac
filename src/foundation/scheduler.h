#pragma once

#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace kw {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual qint64 nowMs() const = 0;
  virtual qint64 nowUs() const { return nowMs() * 1000; }
};

// Whether a scheduled callback is still due, shared by the scheduler and the
// handles: a cancel or a one-shot's run ends it. Not a liveness guard.
struct TimerState {
  bool active = true;
};

// A scheduled callback. Cancelling is idempotent; a finished one-shot timer
// reports inactive.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
  void cancel() {
    if (state_) state_->active = false;
  }
  bool isActive() const { return state_ && state_->active; }

 private:
  std::shared_ptr<TimerState> state_;
};

class Scheduler;

// Awaitable that resumes the coroutine after a delay on the given scheduler.
class DelayAwaiter {
 public:
  DelayAwaiter(Scheduler& scheduler, qint64 ms) : scheduler_(scheduler), ms_(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle);
  void await_resume() const noexcept {}

 private:
  Scheduler& scheduler_;
  qint64 ms_;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual TimerHandle singleShot(qint64 ms, std::function<void()> callback) = 0;
  virtual TimerHandle periodic(qint64 ms, std::function<void()> callback) = 0;
  // Runs the callback on the next turn of the event loop.
  TimerHandle post(std::function<void()> callback) { return singleShot(0, std::move(callback)); }
  // co_await scheduler.delay(240);
  DelayAwaiter delay(qint64 ms) { return DelayAwaiter(*this, ms); }
};

class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override;
  qint64 nowUs() const override;
};

// Qt's own timers, one object per thread holding them; a callback runs on
// the thread that started it, in that thread's event loop.
class QtScheduler final : public Scheduler {
 public:
  TimerHandle singleShot(qint64 ms, std::function<void()> callback) override;
  TimerHandle periodic(qint64 ms, std::function<void()> callback) override;
};

// Manual time for tests: nothing runs until advance() or runPending().
// Callbacks due at the same time run in the order they were scheduled;
// callbacks scheduled while advancing run when their time is reached.
class ManualScheduler final : public Scheduler, public Clock {
 public:
  explicit ManualScheduler(qint64 startMs = 1'700'000'000'000) : nowMs_(startMs) {}

  qint64 nowMs() const override { return nowMs_; }
  qint64 nowUs() const override { return nowMs_ * 1000 + extraUs_; }

  TimerHandle singleShot(qint64 ms, std::function<void()> callback) override;
  TimerHandle periodic(qint64 ms, std::function<void()> callback) override;

  // Moves time forward by ms, running everything that falls due.
  void advance(qint64 ms);
  // Runs what is due now (zero-delay posts included) without moving time.
  void runPending() { advance(0); }
  // Microsecond nudge for code that needs distinct microsecond stamps.
  void advanceUs(qint64 us) { extraUs_ += us; }
  size_t pendingCount() const;

 private:
  struct Task {
    std::function<void()> callback;
    std::shared_ptr<TimerState> state;
    qint64 periodMs = -1;
  };
  void schedule(qint64 dueMs, Task task);

  qint64 nowMs_;
  qint64 extraUs_ = 0;
  quint64 seq_ = 0;
  std::multimap<std::pair<qint64, quint64>, Task> queue_;
};

// The clock and scheduler services read. Tests install a manual one for the
// duration of a test with ScopedTime.
Clock& clock();
Scheduler& scheduler();
void setTime(Clock* clock, Scheduler* scheduler);  // nullptr restores the real ones

// A stopwatch that neither the user nor the system can set, for what must
// not follow the wall clock (throttles, clock agreement checks). Its epoch is
// arbitrary. Tests install one with setMonotonicClock (nullptr restores it).
Clock& monotonicClock();
void setMonotonicClock(Clock* clock);

class ScopedManualTime {
 public:
  explicit ScopedManualTime(qint64 startMs = 1'700'000'000'000) : manual_(startMs) {
    setTime(&manual_, &manual_);
  }
  ~ScopedManualTime() { setTime(nullptr, nullptr); }
  ManualScheduler& operator*() { return manual_; }
  ManualScheduler* operator->() { return &manual_; }

 private:
  ManualScheduler manual_;
};

}  // namespace kw
