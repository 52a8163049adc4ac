#pragma once

#include <utility>

namespace kw {

// One process-wide function that a higher layer installs for a lower one
// that may not know it (a view builder, a scene builder); empty until
// installed. Owner only tells the hooks apart.
template <class Owner, class Fn>
class InstalledHook {
 public:
  static void install(Fn fn) { slot() = std::move(fn); }
  // A copy, so a hook may replace itself while it runs.
  static Fn current() { return slot(); }

 private:
  static Fn& slot() {
    static Fn fn;
    return fn;
  }
};

// Calls an installed function, or answers the empty value of its result
// where none is installed.
template <class F, class... Args>
auto callInstalled(const F& fn, Args&&... args) -> decltype(fn(std::forward<Args>(args)...)) {
  if (!fn) return {};
  return fn(std::forward<Args>(args)...);
}

}  // namespace kw
