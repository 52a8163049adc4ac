#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace kw {

// A one-shot signal that any number of coroutines can wait for. It may
// complete with an error, which every waiter then receives. Copies share the
// one signal.
class Completion {
 public:
  bool isDone() const { return state_->done; }
  // The same signal (one copy of the other).
  bool operator==(const Completion& other) const { return state_ == other.state_; }

  void complete(std::exception_ptr error = {}) {
    auto state = state_;  // a resumed waiter may drop the last other copy
    if (state->done) return;
    state->done = true;
    state->error = std::move(error);
    for (auto handle : std::exchange(state->waiters, {})) handle.resume();
  }

  auto wait() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->done; }
      void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
      void await_resume() const {
        if (state->error) std::rethrow_exception(state->error);
      }
    };
    return Awaiter{state_};
  }

 private:
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kw
