#include "pages/window/backtest/controller/back_test_controller.h"

#include "foundation/async.h"

namespace kw {

BackTestController::BackTestController(BackTestControllerArgs args, StrategyRunHost& host)
    : args_(std::move(args)),
      host_(host),
      chart_(StrategyRunChartPolicy::backtest(), clock()),
      chartStyle_(StrategyRunChart::defaultStyle()) {
  seedRunSettings();
}

BackTestController::~BackTestController() {
  playbackTimer_.cancel();
  lifetime_.release();
}

void BackTestController::seedRunSettings() {
  selectedSymbol_.set(args_.symbol.trimmed().toUpper());
  selectedMarketType_.set(normalizeMarketType(args_.marketType));
  selectedContractMode_.set(args_.contractMode.trimmed());
  const QString interval = args_.interval.trimmed();
  selectedInterval_.set(interval.isEmpty() ? QStringLiteral("15m") : interval);
  selectedStartTimeMs_.set(args_.startTimeMs);
  selectedEndTimeMs_.set(args_.endTimeMs);
  selectedInitialCapital_.set(args_.initialCapital);
  selectedMargin_.set(args_.margin > 0 ? args_.margin : args_.initialCapital);
  selectedLeverage_.set(args_.leverage > 0 ? args_.leverage : 10);
}

void BackTestController::onInit() {
  if (closed_) return;
  seedRunSettings();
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

void BackTestController::setSymbol(const QString& text) {
  const QString symbol = text.trimmed().toUpper();
  if (!symbol.isEmpty()) selectedSymbol_.set(symbol);
}

void BackTestController::setMarketType(const QString& text) {
  const QString next = normalizeMarketType(text);
  if (next == selectedMarketType_.current()) return;
  selectedMarketType_.set(next);
  if (next == QLatin1String("futures")) {
    if (selectedContractMode_.current().trimmed().isEmpty()) selectedContractMode_.set(QStringLiteral("USDT"));
  } else {
    selectedContractMode_.set(QString());
  }
}

void BackTestController::setInterval(const QString& text) {
  const QString interval = text.trimmed();
  if (!interval.isEmpty()) selectedInterval_.set(interval);
}

void BackTestController::setDateRange(std::optional<qint64> startTimeMs, std::optional<qint64> endTimeMs) {
  qint64 start = startTimeMs.value_or(selectedStartTimeMs_.current());
  qint64 end = endTimeMs.value_or(selectedEndTimeMs_.current());
  if (startTimeMs && start > end) {
    end = start;
  } else if (endTimeMs && end < start) {
    start = end;
  } else if (start > end) {
    end = start;
  }
  selectedStartTimeMs_.set(start);
  selectedEndTimeMs_.set(end);
}

void BackTestController::setInitialCapital(double value) {
  if (value > 0) selectedInitialCapital_.set(value);
}
void BackTestController::setMargin(double value) {
  if (value > 0) selectedMargin_.set(value);
}
void BackTestController::updateLeverage(double value) {
  if (value > 0) selectedLeverage_.set(value);
}
void BackTestController::setFeePercent(double value) {
  if (value >= 0) selectedFeePercent_.set(value);
}

void BackTestController::changeChartStyle(ChartStyle style) {
  chartStyle_.set(chartStyle_.current()->copyWith(style));
}

void BackTestController::setActiveTab(BackTestDetailTab tab) { activeTab_.set(tab); }
void BackTestController::setParametersPanelWidth(double width) { parametersPanelWidth_.set(width); }

QString BackTestController::effectiveSymbol() const { return selectedSymbol_.current().trimmed().toUpper(); }
QString BackTestController::effectiveMarketType() const { return normalizeMarketType(selectedMarketType_.current()); }
bool BackTestController::isFuturesMarket() const { return effectiveMarketType() == QLatin1String("futures"); }
QString BackTestController::effectiveContractMode() const { return selectedContractMode_.current().trimmed(); }
QString BackTestController::effectiveInterval() const { return selectedInterval_.current().trimmed(); }

QString BackTestController::normalizeMarketType(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty() || t == QLatin1String("futures") || t == QLatin1String("future") ||
      t == QLatin1String("contract")) {
    return QStringLiteral("futures");
  }
  return QStringLiteral("spot");
}

}  // namespace kw
