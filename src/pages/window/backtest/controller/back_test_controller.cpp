#include "pages/window/backtest/controller/back_test_controller.h"

#include "foundation/async.h"

namespace kw {

BackTestController::BackTestController(BackTestControllerArgs args, StrategyRunHost& host)
    : StrategyRunSettings(RangeOrder::moveOtherBound),
      args_(std::move(args)),
      host_(host),
      chart_(StrategyRunChartPolicy::backtest(), clock()),
      chartStyle_(StrategyRunChart::defaultStyle()) {
  seedRunSettings(args_);
}

BackTestController::~BackTestController() {
  playbackTimer_.cancel();
  lifetime_.release();
}

void BackTestController::onInit() {
  if (closed_) return;
  seedRunSettings(args_);
  selectedFeePercent_.set(initialFeePercent(host_, args_.blueprintId));
  StrategyRunChart::followChartSettings(chartStyle_, chartUiSignal_, lifetime_);
  chartController().setDataRefreshMinInterval(std::chrono::milliseconds(kChartRefreshMinIntervalMs));
  playbackTimer_ = scheduler().periodic(kPlaybackTickMs, [this, guard = lifetime_.guard()] {
    if (!guard || closed_) return;
    onTick();
  });
  host_.isBacktestReplayRunning().changes([this](const bool&) { onRunningChanged(); }, lifetime_);
  host_.isBacktestReplayPaused().changes([this](const bool& paused) { onPausedChanged(paused); }, lifetime_);
  host_.runtimeStateRevision().changes(
      [this](const int&) {
        if (closed_) return;
        captureLatestPlaybackFrame(false);
        requestChartFrame();
      },
      lifetime_);
}

void BackTestController::onTick() {
  captureLatestPlaybackFrame(false);
  advancePlaybackFrame(false);
  requestChartFrame();
}

void BackTestController::onRunningChanged() {
  if (closed_) return;
  const bool running = host_.isBacktestReplayRunning().current();
  captureLatestPlaybackFrame(true);
  if (!running && stopRequested_) {
    finishStopBacktestReset();
    return;
  }
  if (!running && isPlaybackPaused_.current()) return;
  applyChartFrame(true);
  if (!running) advancePlaybackFrame(true);
}

void BackTestController::onPausedChanged(bool paused) {
  if (closed_ || !host_.isBacktestReplayRunning().current()) return;
  if (stopRequested_) {
    isPlaybackPaused_.set(true);
    chart_.setFollowLatest(false);
    return;
  }
  isPlaybackPaused_.set(paused);
  chart_.setFollowLatest(!paused);
  captureLatestPlaybackFrame(true);
  applyChartFrame(true);
}

void BackTestController::onClose() {
  if (closed_) return;
  aboutToClose_.emit();
  closed_ = true;
  const bool wasRunning = host_.isBacktestReplayRunning().current();
  playbackTimer_.cancel();
  lifetime_.release();
  chart_.close();
  StrategyRunHost* host = &host_;
  if (wasRunning) {
    // Closing the window stops its running backtest.
    scheduler().post([host] { spawn(host->stopToolbarExecution()); });
  }
  spawn(clearReplayStateWhenLastRunWindowClosed(host));
}

std::vector<KLineEntity> BackTestController::chartData() const {
  if (!chart_.candles().empty()) return chart_.candles();
  return host_.backtestChartCandlesFor(args_.blueprintId);
}

// ---- Run settings ------------------------------------------------------------------

void BackTestController::changeChartStyle(ChartStyle style) {
  chartStyle_.set(chartStyle_.current()->copyWith(style));
}

void BackTestController::setActiveTab(BackTestDetailTab tab) { activeTab_.set(tab); }
void BackTestController::setParametersPanelWidth(double width) { parametersPanelWidth_.set(width); }

}  // namespace kw
