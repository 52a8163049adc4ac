#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstring>
#include <stdexcept>

namespace kw::test {

// Destroys the frame of a task suspended part-way, as a compiler that
// destroys a task twice does (g++ 12 with some co_await temporaries), and
// leaves the task empty. QCoro 0.8's task holds nothing but its coroutine
// handle, and destroying a task never destroys a running frame, so the
// handle is taken from the task's bytes.
template <class T>
void destroySuspendedFrame(QCoro::Task<T>& task) {
  static_assert(sizeof(QCoro::Task<T>) == sizeof(std::coroutine_handle<>));
  std::coroutine_handle<> handle;
  std::memcpy(static_cast<void*>(&handle), static_cast<const void*>(&task), sizeof handle);
  if (!handle || handle.done()) throw std::logic_error("the task is not suspended part-way");
  handle.destroy();
  const std::coroutine_handle<> none;
  std::memcpy(static_cast<void*>(&task), static_cast<const void*>(&none), sizeof none);
}

}  // namespace kw::test
