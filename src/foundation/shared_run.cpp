#include "foundation/shared_run.h"

#include "foundation/async.h"
#include "foundation/errors.h"

#include <exception>
#include <utility>

namespace kw {

Completion SharedRun::join(Work work) {
  if (isRunning()) return *running_;
  const Completion run;
  running_ = run;
  spawn(drive(std::move(work), run));
  return run;
}

QCoro::Task<void> SharedRun::drive(Work work, Completion run) {
  CompletionSettler settle(
      run, std::make_exception_ptr(Error(QStringLiteral("the shared run ended before it finished"))));
  std::exception_ptr failure;
  try {
    auto task = work();
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  settle.complete(failure);
}

}  // namespace kw
