#include "pages/window/backtest/controller/back_test_controller.h"

namespace kw {

BackTestController::BackTestController(BackTestControllerArgs args, StrategyRunHost& host)
    : args_(std::move(args)), host_(host), chart_(StrategyRunChartPolicy::backtest(), clock()) {}

BackTestController::~BackTestController() = default;

void BackTestController::onInit() {}
void BackTestController::onClose() { closed_ = true; }

std::vector<KLineEntity> BackTestController::chartData() const { return chart_.candles(); }

void BackTestController::setSymbol(const QString& text) { selectedSymbol_.set(text.trimmed().toUpper()); }
void BackTestController::setMarketType(const QString& text) { selectedMarketType_.set(normalizeMarketType(text)); }
void BackTestController::setInterval(const QString& text) { selectedInterval_.set(text.trimmed()); }
void BackTestController::setDateRange(std::optional<qint64> startTimeMs, std::optional<qint64> endTimeMs) {
  if (startTimeMs) selectedStartTimeMs_.set(*startTimeMs);
  if (endTimeMs) selectedEndTimeMs_.set(*endTimeMs);
}
void BackTestController::setInitialCapital(double value) { selectedInitialCapital_.set(value); }
void BackTestController::setMargin(double value) { selectedMargin_.set(value); }
void BackTestController::updateLeverage(double value) { selectedLeverage_.set(value); }
void BackTestController::setFeePercent(double value) { selectedFeePercent_.set(value); }
void BackTestController::changeChartStyle(ChartStyle) {}
void BackTestController::setActiveTab(BackTestDetailTab tab) { activeTab_.set(tab); }
void BackTestController::setParametersPanelWidth(double width) { parametersPanelWidth_.set(width); }

QString BackTestController::effectiveSymbol() const { return selectedSymbol_.current().trimmed().toUpper(); }
QString BackTestController::effectiveMarketType() const { return normalizeMarketType(selectedMarketType_.current()); }
bool BackTestController::isFuturesMarket() const { return effectiveMarketType() == QLatin1String("futures"); }
QString BackTestController::effectiveContractMode() const { return selectedContractMode_.current().trimmed(); }
QString BackTestController::effectiveInterval() const { return selectedInterval_.current().trimmed(); }
bool BackTestController::canRestartBacktest() const { return true; }

QString BackTestController::normalizeMarketType(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty() || t == QLatin1String("futures") || t == QLatin1String("future") ||
      t == QLatin1String("contract")) {
    return QStringLiteral("futures");
  }
  return QStringLiteral("spot");
}

QCoro::Task<void> BackTestController::startBacktest() { co_return; }
QCoro::Task<void> BackTestController::stopBacktest() { co_return; }
void BackTestController::requestAutoStart() {}

void BackTestController::togglePlayback() {}
void BackTestController::fastForwardPlayback() {}
void BackTestController::rewindPlayback() {}
void BackTestController::seekPlaybackProgress(double) {}
void BackTestController::jumpToEnd() {}

bool BackTestController::isPlaybackRunning() const { return false; }
double BackTestController::playbackProgress() const { return 0; }
BlueprintBacktestSummary BackTestController::playbackSummary() const { return host_.backtestSummary().current(); }
qint64 BackTestController::currentPlaybackSourceIndex() const { return 0; }
std::shared_ptr<const BackTestPlaybackFrame::OrderRecords> BackTestController::orderRecords() const {
  return std::make_shared<const BackTestPlaybackFrame::OrderRecords>(host_.backtestOrderRecords().items());
}
std::shared_ptr<const BackTestPlaybackFrame::LogRecords> BackTestController::logRecords() const {
  return std::make_shared<const BackTestPlaybackFrame::LogRecords>(host_.runLogRecords().items());
}
BlueprintBacktestRuntimeSnapshot BackTestController::runtimeSnapshot() const { return {}; }
std::optional<double> BackTestController::playbackEquityBase() const { return std::nullopt; }
double BackTestController::currentPrice() const { return 0; }

}  // namespace kw
