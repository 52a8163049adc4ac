#pragma once

#include "foundation/completion.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kw {

// One piece of work at a time that any number of callers wait for: the
// first caller starts it, later ones join it, and all of them get its end
// (its error too). The work runs on its own, owned by no caller, and each
// caller waits on the completion itself, not on a task: a caller destroyed
// while it waits takes nothing with it and is never resumed. When the
// work's frame is destroyed before it finishes, every waiter gets an error
// instead of waiting for ever.
//
//   const Completion measured = measurement_.join([this] { return measure(); });
//   co_await measured.wait();
class SharedRun {
 public:
  using Work = std::function<QCoro::Task<void>()>;

  // The run under way, or a new run of `work` when none is.
  Completion join(Work work);
  bool isRunning() const { return running_ && !running_->isDone(); }

 private:
  static QCoro::Task<void> drive(Work work, Completion run);

  std::optional<Completion> running_;
};

}  // namespace kw
