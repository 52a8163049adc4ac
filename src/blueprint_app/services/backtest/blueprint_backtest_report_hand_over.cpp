/*
 * Batches progress reports: add and barBegins post what is held once the interval has passed since
 * the last post, while flush posts it regardless.
 */
#include "blueprint_app/services/backtest/blueprint_backtest_report_hand_over.h"

#include <utility>

namespace kw {

BlueprintBacktestReportHandOver::BlueprintBacktestReportHandOver(std::chrono::milliseconds interval, Post post,
                                                                 Clock clock)
    : interval_(interval), post_(std::move(post)), clock_(clock) {}

bool BlueprintBacktestReportHandOver::due() const {
  return !handedOver_ || interval_.count() <= 0 || clock_() - last_ >= interval_;
}

void BlueprintBacktestReportHandOver::add(BlueprintBacktestReplayProgress report) {
  held_.push_back(std::move(report));
  if (due()) flush();
}

void BlueprintBacktestReportHandOver::barBegins() {
  if (!held_.empty() && due()) flush();
}

void BlueprintBacktestReportHandOver::flush() {
  if (held_.empty()) return;
  // The list is emptied before the call, so a report added from within it starts a new batch.
  post_(std::exchange(held_, {}));
  last_ = clock_();
  handedOver_ = true;
}

}  // namespace kw
