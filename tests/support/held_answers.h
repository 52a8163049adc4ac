#pragma once

#include <coroutine>
#include <cstddef>
#include <vector>

namespace kw::test {

// Answers a fake keeps back until the test lets them go: its coroutines
// `co_await gate()`, which goes on at once unless `hold` is set.
class HeldAnswers {
 public:
  bool hold = false;

  // Lets every held answer go on, in the order they were asked.
  void release() {
    hold = false;
    auto waiting = std::move(held_);
    held_.clear();
    for (auto handle : waiting) handle.resume();
  }
  std::size_t heldCount() const { return held_.size(); }

 protected:
  struct Gate {
    const HeldAnswers* owner;
    bool await_ready() const noexcept { return !owner->hold; }
    void await_suspend(std::coroutine_handle<> handle) const { owner->held_.push_back(handle); }
    void await_resume() const noexcept {}
  };
  Gate gate() const { return Gate{this}; }

 private:
  mutable std::vector<std::coroutine_handle<>> held_;
};

}  // namespace kw::test
