#pragma once

#include "foundation/observable.h"

#include <QtGlobal>

#include <functional>

namespace kw {

// A repaint trigger: a count that only grows and tells its listeners at
// every increment. Listeners compare nothing; they react. After dispose()
// the count stays and no one is told again.
class JovCounterNotifier {
 public:
  qint64 value() const { return value_; }

  void increment() {
    if (disposed_) return;
    ++value_;
    incremented_.emit();
  }
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

  void subscribe(std::function<void()> listener, Lifetime& lifetime) {
    incremented_.subscribe(std::move(listener), lifetime);
  }
  size_t listenerCount() const { return incremented_.listenerCount(); }

 private:
  qint64 value_ = 0;
  bool disposed_ = false;
  Signal<> incremented_;
};

}  // namespace kw
