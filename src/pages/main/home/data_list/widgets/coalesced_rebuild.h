#pragma once

#include "foundation/observable.h"

#include <functional>

namespace kw {

// Runs a rebuild once at the end of the current event-loop turn however
// often it is asked for; nothing after the owner goes.
class CoalescedRebuild {
 public:
  explicit CoalescedRebuild(std::function<void()> run) : run_(std::move(run)) {}
  ~CoalescedRebuild() { lifetime_.release(); }
  CoalescedRebuild(const CoalescedRebuild&) = delete;
  CoalescedRebuild& operator=(const CoalescedRebuild&) = delete;

  void request();
  bool isScheduled() const { return scheduled_; }
  // What the owner subscribes its sources with.
  Lifetime& lifetime() { return lifetime_; }

 private:
  std::function<void()> run_;
  bool scheduled_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
