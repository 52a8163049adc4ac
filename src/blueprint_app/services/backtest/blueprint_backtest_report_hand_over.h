#pragma once

#include "blueprint_app/services/backtest/blueprint_backtest_replay_progress.h"

#include <chrono>
#include <functional>
#include <vector>

namespace kw {

// The worker's side of handing its progress reports to the UI loop: a
// hand-over wakes the loop, which costs both threads more than a small
// report, so reports made within `interval` of the last hand-over are held
// and handed over together, in order. The first report goes at once;
// whatever is held goes as soon as the interval has passed, at the next
// report or the next bar (a slow bar never keeps a made report back for
// longer than itself), and before the worker may wait or ends (flush).
class BlueprintBacktestReportHandOver {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = TimePoint (*)();
  using Post = std::function<void(std::vector<BlueprintBacktestReplayProgress>)>;

  BlueprintBacktestReportHandOver(std::chrono::milliseconds interval, Post post,
                                  Clock clock = &std::chrono::steady_clock::now);

  void add(BlueprintBacktestReplayProgress report);
  // Before each bar: what is held goes once the interval has passed.
  void barBegins();
  // Everything held goes now.
  void flush();

 private:
  bool due() const;

  std::chrono::milliseconds interval_;
  Post post_;
  Clock clock_;
  std::vector<BlueprintBacktestReplayProgress> held_;
  TimePoint last_{};
  bool handedOver_ = false;
};

}  // namespace kw
