#pragma once

#include <coroutine>
#include <deque>
#include <utility>

namespace kw::db {

// Lets coroutines on one thread take turns in call order:
//   auto turn = co_await queue.acquire();   // released when `turn` ends
// The next waiter resumes as soon as the current turn ends.
class SerialQueue {
 public:
  class Turn {
   public:
    explicit Turn(SerialQueue* queue) : queue_(queue) {}
    Turn(Turn&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn() {
      if (queue_) queue_->release();
    }

   private:
    SerialQueue* queue_;
  };

  class Awaiter {
   public:
    explicit Awaiter(SerialQueue& queue) : queue_(queue) {}
    bool await_ready() noexcept {
      if (queue_.busy_) return false;
      queue_.busy_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { queue_.waiters_.push_back(handle); }
    Turn await_resume() noexcept { return Turn(&queue_); }

   private:
    SerialQueue& queue_;
  };

  Awaiter acquire() { return Awaiter(*this); }
  bool busy() const { return busy_; }

 private:
  void release() {
    if (waiters_.empty()) {
      busy_ = false;
      return;
    }
    // The turn passes straight to the next waiter: busy_ stays set.
    std::coroutine_handle<> next = waiters_.front();
    waiters_.pop_front();
    next.resume();
  }

  bool busy_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace kw::db
