#pragma once

#include "foundation/errors.h"

#include <QCoro/QCoroTask>

namespace kw {

namespace detail {
template <class T>
QCoro::Task<void> guarded(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportZoneError(std::current_exception());
  }
}
}  // namespace detail

// Starts a coroutine without awaiting it. It runs to its end on the event
// loop; an error that escapes it reaches the zone handler.
template <class T>
void spawn(QCoro::Task<T> task) {
  auto detached = detail::guarded(std::move(task));
  (void)detached;  // the frame frees itself when the coroutine finishes
}

}  // namespace kw
