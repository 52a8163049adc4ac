#include "services/settings/switch_task_flow.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace kw {

double switchTaskWeight(SwitchTaskStatus status) {
  switch (status) {
    case SwitchTaskStatus::success:
    case SwitchTaskStatus::failed: return 1.0;
    case SwitchTaskStatus::running: return 0.45;
    case SwitchTaskStatus::pending: return 0.0;
  }
  return 0.0;
}

double switchTaskProgress(const std::vector<SwitchTaskStatus>& statuses) {
  if (statuses.empty()) return 0.0;
  double sum = 0;
  for (SwitchTaskStatus s : statuses) sum += switchTaskWeight(s);
  return qBound(0.0, sum / static_cast<double>(statuses.size()) * 100.0, 100.0);
}

QString shortSwitchError(const QString& text) {
  QString flat = text;
  flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
  flat = flat.trimmed();
  if (flat.isEmpty()) return tr(QStringLiteral("unknown_error"));
  if (flat.size() > kSwitchErrorMaxLength) return flat.left(kSwitchErrorMaxLength) + QStringLiteral("...");
  return flat;
}

SwitchTaskTimeout::SwitchTaskTimeout(qint64 limitMs)
    : Error(QStringLiteral("Timed out after %1 seconds").arg(static_cast<double>(limitMs) / 1000.0)) {}

namespace {

// Shared by the waiting caller, the running task and the limit timer;
// whichever of the last two comes first decides.
struct LimitState {
  bool ended = false;
  bool timedOut = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  TimerHandle timer;

  void wake() {
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }
};

QCoro::Task<void> runTracked(QCoro::Task<void> task, std::shared_ptr<LimitState> state) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  if (state->timedOut) co_return;  // the caller has moved on
  state->ended = true;
  state->error = error;
  state->timer.cancel();
  state->wake();
}

class LimitAwaiter {
 public:
  explicit LimitAwaiter(std::shared_ptr<LimitState> state) : state_(std::move(state)) {}
  bool await_ready() const noexcept { return state_->ended || state_->timedOut; }
  void await_suspend(std::coroutine_handle<> handle) { state_->waiter = handle; }
  void await_resume() const {
    if (state_->error) std::rethrow_exception(state_->error);
  }

 private:
  std::shared_ptr<LimitState> state_;
};

}  // namespace

QCoro::Task<void> runWithTimeLimit(QCoro::Task<void> task, qint64 limitMs) {
  auto state = std::make_shared<LimitState>();
  std::weak_ptr<LimitState> weak = state;
  state->timer = scheduler().singleShot(limitMs, [weak] {
    const auto s = weak.lock();
    if (!s || s->ended) return;
    s->timedOut = true;
    s->wake();
  });
  auto tracked = runTracked(std::move(task), state);
  (void)tracked;  // runs on by itself when the limit passes first
  LimitAwaiter awaiter(state);
  co_await awaiter;
  if (state->timedOut) throw SwitchTaskTimeout(limitMs);
}

QCoro::Task<SwitchTaskOutcome> runSwitchTaskAction(std::function<QCoro::Task<void>()> action) {
  SwitchTaskOutcome outcome;
  try {
    auto work = action();
    auto limited = runWithTimeLimit(std::move(work), kSwitchTaskTimeLimitMs);
    co_await std::move(limited);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

}  // namespace kw
