#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace kw::test {

// Runs the event loop until the task finishes and returns its result,
// rethrowing its error. (QCoro::waitFor never returns when a task throws.)
template <class T>
T awaitSync(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    auto runner = [&]() -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> {
      try {
        result.emplace(co_await std::move(task));
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace kw::test
