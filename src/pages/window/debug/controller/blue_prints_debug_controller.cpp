// The debug window's run settings, launch, pause, resume and stop, its
// poll and listeners, and its clean-up.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "foundation/async.h"
#include "services/settings/config_service.h"

#include <cmath>
#include <stdexcept>

namespace kw {

namespace {

std::shared_ptr<const JovChartStyle> defaultChartStyle() {
  if (ConfigService* config = tryFind<ConfigService>()) return config->buildDefaultChartStyle();
  return std::make_shared<const JovChartStyle>();
}

}  // namespace

qint64 DebugTimelineView::at(qsizetype i) const {
  // The source may have been reconverted since the view was taken.
  if (source_ == nullptr || i < 0 || i >= length_ || start_ + i >= qsizetype(source_->size())) {
    throw std::out_of_range("debug timeline index out of range");
  }
  return (*source_)[size_t(start_ + i)];
}

BluePrintsDebugController::BluePrintsDebugController(BluePrintsDebugControllerArgs args, StrategyRunHost& host)
    : args_(std::move(args)),
      host_(host),
      chart_(StrategyRunChartPolicy::debug(), clock()),
      chartStyle_(defaultChartStyle()),
      debugInstanceId_(reinterpret_cast<quintptr>(this)) {
  seedRunSettings();
}

BluePrintsDebugController::~BluePrintsDebugController() {
  pollTimer_.cancel();
  chartSyncTimer_.cancel();
  lifetime_.release();
}

void BluePrintsDebugController::seedRunSettings() {
  selectedSymbol_.set(args_.symbol.trimmed().toUpper());
  selectedMarketType_.set(BackTestController::normalizeMarketType(args_.marketType));
  selectedContractMode_.set(args_.contractMode.trimmed());
  const QString interval = args_.interval.trimmed();
  selectedInterval_.set(interval.isEmpty() ? QStringLiteral("15m") : interval);
  selectedStartTimeMs_.set(args_.startTimeMs);
  selectedEndTimeMs_.set(args_.endTimeMs);
  selectedInitialCapital_.set(args_.initialCapital);
  selectedMargin_.set(args_.margin > 0 ? args_.margin : args_.initialCapital);
  selectedLeverage_.set(args_.leverage > 0 ? args_.leverage : 10);
}

void BluePrintsDebugController::onInit() {
  // TODO(run): listeners, poll, ready step.
  (void)defaultChartStyle;
}

void BluePrintsDebugController::onReady() {}
void BluePrintsDebugController::onPoll() {}
void BluePrintsDebugController::onDebugRunningChanged() {}
void BluePrintsDebugController::resetForLaunch() {}
void BluePrintsDebugController::showWindowAlert(const QString&, AppAlertType) {}

void BluePrintsDebugController::onClose() {
  if (closed_) return;
  aboutToClose_.emit();
  closed_ = true;
  pollTimer_.cancel();
  chartSyncTimer_.cancel();
  lifetime_.release();
  chart_.close();
}

// ---- Run settings ------------------------------------------------------------------

void BluePrintsDebugController::setSymbol(const QString& text) {
  const QString symbol = text.trimmed().toUpper();
  if (!symbol.isEmpty()) selectedSymbol_.set(symbol);
}

void BluePrintsDebugController::setMarketType(const QString& text) {
  const QString next = BackTestController::normalizeMarketType(text);
  if (next == selectedMarketType_.current()) return;
  selectedMarketType_.set(next);
  if (next == QLatin1String("futures")) {
    if (selectedContractMode_.current().trimmed().isEmpty()) selectedContractMode_.set(QStringLiteral("USDT"));
  } else {
    selectedContractMode_.set(QString());
  }
}

void BluePrintsDebugController::setInterval(const QString& text) {
  const QString interval = text.trimmed();
  if (!interval.isEmpty()) selectedInterval_.set(interval);
}

void BluePrintsDebugController::setDateRange(std::optional<qint64> startTimeMs, std::optional<qint64> endTimeMs) {
  const qint64 start = startTimeMs.value_or(selectedStartTimeMs_.current());
  const qint64 end = endTimeMs.value_or(selectedEndTimeMs_.current());
  selectedStartTimeMs_.set(std::min(start, end));
  selectedEndTimeMs_.set(std::max(start, end));
}

void BluePrintsDebugController::setInitialCapital(double value) {
  if (value > 0) selectedInitialCapital_.set(value);
}
void BluePrintsDebugController::setMargin(double value) {
  if (value > 0) selectedMargin_.set(value);
}
void BluePrintsDebugController::setLeverage(double value) {
  if (value > 0) selectedLeverage_.set(value);
}
void BluePrintsDebugController::setFeePercent(double value) {
  if (value >= 0) selectedFeePercent_.set(value);
}

void BluePrintsDebugController::changeChartStyle(ChartStyle style) {
  chartStyle_.set(chartStyle_.current()->copyWith(style));
}

void BluePrintsDebugController::setParametersPanelWidth(double width) { parametersPanelWidth_.set(width); }

QString BluePrintsDebugController::effectiveSymbol() const { return selectedSymbol_.current().trimmed().toUpper(); }
QString BluePrintsDebugController::effectiveMarketType() const {
  return BackTestController::normalizeMarketType(selectedMarketType_.current());
}
bool BluePrintsDebugController::isFuturesMarket() const { return effectiveMarketType() == QLatin1String("futures"); }
QString BluePrintsDebugController::effectiveContractMode() const { return selectedContractMode_.current().trimmed(); }
QString BluePrintsDebugController::effectiveInterval() const { return selectedInterval_.current().trimmed(); }

bool BluePrintsDebugController::canStartReplay() const {
  return !host_.isBacktestReplayRunning().current() && !host_.isDebugReplayRunning().current() &&
         !isStartingReplay_.current();
}

bool BluePrintsDebugController::canStopReplay() const {
  return host_.isDebugReplayRunning().current() || isStartingReplay_.current();
}

// ---- Run control ------------------------------------------------------------------

QCoro::Task<void> BluePrintsDebugController::startDebugReplay() { co_return; }
void BluePrintsDebugController::pauseDebugReplay() {}
void BluePrintsDebugController::resumeDebugReplay() {}
QCoro::Task<void> BluePrintsDebugController::stopDebugReplay() { co_return; }
void BluePrintsDebugController::toggleReplayPlayback() {}
void BluePrintsDebugController::requestAutoStart() {}

// ---- Value coercions ------------------------------------------------------------------

qint64 BluePrintsDebugController::toInt(const Value& value, qint64 fallback) {
  return backtest_replay::toInt(value, fallback);
}

double BluePrintsDebugController::toDouble(const Value& value) {
  if (value.isInt()) return double(value.toInt());
  if (value.isReal()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.stringRef().trimmed().toDouble(&ok);
    if (ok) return parsed;
  }
  return std::nan("");
}

}  // namespace kw
