#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace kw {

// An action a control runs for its owner (a tap, a choice). Two actions
// compare equal when both are set or both are empty: a control that is
// handed a fresh closure for the same job shows nothing new, so options
// holding actions keep a defaulted operator== and an unchanged look
// repaints nothing. The control always keeps the latest closure.
template <class... Args>
class KitAction {
 public:
  KitAction() = default;
  template <class F>
    requires(std::is_invocable_v<F&, Args...> && !std::is_same_v<std::decay_t<F>, KitAction>)
  KitAction(F&& run) : run_(std::forward<F>(run)) {}  // NOLINT: closures convert

  explicit operator bool() const { return static_cast<bool>(run_); }
  void operator()(Args... args) const {
    if (run_) run_(std::forward<Args>(args)...);
  }
  bool operator==(const KitAction& other) const { return static_cast<bool>(run_) == static_cast<bool>(other.run_); }

 private:
  std::function<void(Args...)> run_;
};

// A function an option holds that answers something (a row's view, a
// search text). Like KitAction, two compare equal when both are set or both
// are empty, so options keep a defaulted operator==. The owner sets it
// before it is called.
template <class Signature>
class KitFunction;
template <class R, class... Args>
class KitFunction<R(Args...)> {
 public:
  KitFunction() = default;
  template <class F>
    requires(std::is_invocable_r_v<R, F&, Args...> && !std::is_same_v<std::decay_t<F>, KitFunction>)
  KitFunction(F&& run) : run_(std::forward<F>(run)) {}  // NOLINT: closures convert

  explicit operator bool() const { return static_cast<bool>(run_); }
  R operator()(Args... args) const { return run_(std::forward<Args>(args)...); }
  bool operator==(const KitFunction& other) const { return static_cast<bool>(run_) == static_cast<bool>(other.run_); }

 private:
  std::function<R(Args...)> run_;
};

}  // namespace kw
