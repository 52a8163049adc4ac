#pragma once

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace kw {

// A one-shot signal that any number of coroutines can wait for. It may
// complete with an error, which every waiter then receives. Copies share the
// one signal. A waiter whose frame is destroyed while it waits leaves the
// list, so completing never resumes freed memory.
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
    // One at a time: a resumed waiter may destroy a later one, which then
    // takes itself off the list.
    while (!state->waiters.empty()) {
      const auto handle = state->waiters.front();
      state->waiters.erase(state->waiters.begin());
      handle.resume();
    }
  }

  auto wait() const {
    class Awaiter {
     public:
      explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
      // g++ 12 copies the awaiter of `co_await x.wait()`; a copy is not yet
      // waiting, whichever of the two then suspends.
      Awaiter(const Awaiter& other) : state_(other.state_) {}
      Awaiter& operator=(const Awaiter&) = delete;
      ~Awaiter() {
        if (!handle_) return;
        auto& waiters = state_->waiters;
        waiters.erase(std::remove(waiters.begin(), waiters.end(), handle_), waiters.end());
      }
      bool await_ready() const noexcept { return state_->done; }
      void await_suspend(std::coroutine_handle<> handle) {
        handle_ = handle;
        state_->waiters.push_back(handle);
      }
      void await_resume() const {
        if (state_->error) std::rethrow_exception(state_->error);
      }

     private:
      std::shared_ptr<State> state_;
      std::coroutine_handle<> handle_;
    };
    return Awaiter(state_);
  }

 private:
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Completes a completion however the scope holding it ends: with complete(),
// or, left without it (a coroutine frame destroyed before it finished), with
// the error `abandoned` so that no waiter waits for ever.
class CompletionSettler {
 public:
  CompletionSettler(Completion completion, std::exception_ptr abandoned)
      : completion_(std::move(completion)), abandoned_(std::move(abandoned)) {}
  CompletionSettler(const CompletionSettler&) = delete;
  CompletionSettler& operator=(const CompletionSettler&) = delete;
  ~CompletionSettler() { completion_.complete(abandoned_); }

  void complete(std::exception_ptr error = {}) { completion_.complete(std::move(error)); }

 private:
  Completion completion_;
  std::exception_ptr abandoned_;
};

}  // namespace kw
