#include "pages/window/backtest/playback/strategy_run_chart.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace kw {
namespace {

const Key kStartIndex("backtest.startIndex");

// The larger and smaller of two reals: NaN wins, and 0.0 is larger than -0.0.
double larger(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

double smaller(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

bool isEmptyState(const Value& state) { return !state.isMap() || state.asMap().empty(); }

}  // namespace

std::shared_ptr<const JovChartStyle> StrategyRunChart::defaultStyle() {
  if (ConfigService* config = tryFind<ConfigService>()) return config->buildDefaultChartStyle();
  return std::make_shared<const JovChartStyle>();
}

void StrategyRunChart::followChartSettings(ObservableValue<std::shared_ptr<const JovChartStyle>>& style,
                                           ObservableValue<int>& signal, Lifetime& lifetime) {
  ConfigService* config = tryFind<ConfigService>();
  if (config == nullptr) return;
  config->chartSettings().changes(
      [&style, &signal](const AppChartSettings&) {
        style.set(defaultStyle());
        signal.set(signal.current() + 1);
      },
      lifetime);
}

StrategyRunChartPolicy StrategyRunChartPolicy::backtest() { return {}; }

StrategyRunChartPolicy StrategyRunChartPolicy::debug() {
  StrategyRunChartPolicy policy;
  policy.refreshMinIntervalMs = 50;
  policy.maxCandles = 7200;
  policy.forceRebuildsCandles = false;
  policy.cacheSeries = false;
  policy.closedHistoryBars = 600;
  policy.historyBarsPerViewport = 10;
  policy.minHistoryBars = 600;
  policy.maxHistoryBars = 3600;
  policy.unlaidHistoryBars = 1200;
  policy.itemLimits = {3, 120, 640, 2, 80, 480, 64};
  policy.deepCopyScene = false;
  policy.sceneRebuildMinBars = 0;
  policy.skipUnchangedScene = false;
  policy.offsetSyncWaitsForFollow = false;
  policy.logTag = QStringLiteral("BluePrintsDebug");
  return policy;
}

StrategyRunChart::StrategyRunChart(StrategyRunChartPolicy policy, Clock& clock)
    : policy_(std::move(policy)),
      clock_(clock),
      chartController_(std::make_unique<JovChartController>()),
      drawingController_(std::make_unique<DrawingController>()),
      visualController_(std::make_unique<JovVisualController>()) {
  chartController_->setDataRefreshMinInterval(std::chrono::milliseconds(policy_.refreshMinIntervalMs));
}

StrategyRunChart::~StrategyRunChart() = default;

qint64 StrategyRunChart::frameMinIntervalMs(qsizetype size, bool hasData) {
  if (size <= 0 || !hasData) return 0;
  if (size <= 2000) return 60;
  if (size <= 8000) return 90;
  if (size <= 24000) return 130;
  return 180;
}

// ---- Candles -------------------------------------------------------------------

void StrategyRunChart::setCandleBounds(const QString& symbol, qint64 first, qint64 last) {
  candleSymbol_ = symbol;
  candleStartIndex_ = first;
  candleEndIndex_ = last;
}

void StrategyRunChart::updateHasChartData(bool has) {
  if (!closed_ && hasChartData_.current() != has) hasChartData_.set(has);
}

StrategyRunChart::DataSyncOutcome StrategyRunChart::syncDataCache(qint64 endIndex, bool force, const Value& state,
                                                                  const QString& symbol) {
  DataSyncOutcome outcome;
  if (closed_) {
    outcome.kind = DataSyncOutcome::unchanged;
    return outcome;
  }
  if (isEmptyState(state) || symbol.isEmpty()) {
    candles_.clear();
    seriesCache_.clear();
    setCandleBounds(QString(), 0, -1);
    updateHasChartData(false);
    return outcome;
  }
  // The debug window converts anew on every call; these hold its series.
  std::vector<qint64> ownTime;
  std::vector<double> ownOpen, ownHigh, ownLow, ownClose;
  const Series series = [&]() -> Series {
    if (policy_.cacheSeries) return seriesCache_.read(state, symbol);
    const BacktestChartSeriesCache::Values values = BacktestChartSeriesCache::valuesOf(state, symbol);
    ownTime = BacktestChartSeriesCache::toIntSeries(values.time);
    ownClose = BacktestChartSeriesCache::toDoubleSeries(values.close);
    ownOpen = BacktestChartSeriesCache::toDoubleSeries(values.open);
    ownHigh = BacktestChartSeriesCache::toDoubleSeries(values.high);
    ownLow = BacktestChartSeriesCache::toDoubleSeries(values.low);
    return {ownTime, ownOpen, ownHigh, ownLow, ownClose};
  }();
  outcome.timeCount = qsizetype(series.time.size());
  outcome.closeCount = qsizetype(series.close.size());
  if (series.time.empty() || series.close.empty()) {
    outcome.kind = DataSyncOutcome::noSeries;
    candles_.clear();
    setCandleBounds(symbol, 0, -1);
    updateHasChartData(false);
    return outcome;
  }
  const qint64 n = series.barCount();

  const qint64 start = std::clamp<qint64>(backtest_replay::toInt(state.get(kStartIndex), 0), 0, n - 1);
  const qint64 end = std::clamp<qint64>(endIndex >= 0 ? endIndex : n - 1, 0, n - 1);
  outcome.startIndex = start;
  outcome.endIndex = end;
  if (end < start) {
    outcome.kind = DataSyncOutcome::endBeforeStart;
    candles_.clear();
    setCandleBounds(symbol, start, end);
    updateHasChartData(false);
    return outcome;
  }

  const bool consistent = qint64(candles_.size()) == candleEndIndex_ - candleStartIndex_ + 1;
  const bool mayAppend = !force || !policy_.forceRebuildsCandles;
  if (mayAppend && symbol == candleSymbol_ && start == candleStartIndex_ && end >= candleEndIndex_ && consistent) {
    outcome.kind = DataSyncOutcome::appended;
    if (end == candleEndIndex_) {
      outcome.kind = DataSyncOutcome::unchanged;
      return outcome;
    }
    candles_.reserve(size_t(end - start + 1));
    for (qint64 bar = candleEndIndex_ + 1; bar <= end; ++bar) candles_.push_back(buildCandleAt(series, bar));
    setCandleBounds(symbol, start, end);
    enforceMaxCandles();
  } else {
    outcome.kind = DataSyncOutcome::rebuilt;
    // Only the bars the cap keeps are built.
    const qint64 from = policy_.maxCandles > 0 ? std::max(start, end - qint64(policy_.maxCandles) + 1) : start;
    candles_.clear();
    candles_.reserve(size_t(end - from + 1));
    for (qint64 bar = from; bar <= end; ++bar) candles_.push_back(buildCandleAt(series, bar));
    setCandleBounds(symbol, from, end);
  }
  updateHasChartData(!candles_.empty());
  return outcome;
}

KLineEntity StrategyRunChart::buildCandleAt(const Series& series, qint64 index) {
  const auto at = size_t(index);
  KLineEntity candle;
  candle.close = series.close[at];
  candle.open = series.open.empty() ? candle.close : series.open[at];
  candle.high = series.high.empty() ? larger(candle.open, candle.close) : series.high[at];
  candle.low = series.low.empty() ? smaller(candle.open, candle.close) : series.low[at];
  candle.timestamp = series.time[at];
  candle.volume = 0;
  return candle;
}

// Once trimmed, the first candle is no longer the start bar, so every later
// sync rebuilds the range, of the newest bars only.
void StrategyRunChart::enforceMaxCandles() {
  if (policy_.maxCandles <= 0 || qsizetype(candles_.size()) <= policy_.maxCandles) return;
  const auto removed = qint64(candles_.size()) - qint64(policy_.maxCandles);
  candles_.erase(candles_.begin(), candles_.begin() + removed);
  candleStartIndex_ += removed;
}

void StrategyRunChart::resetData() {
  candles_.clear();
  seriesCache_.clear();
  setCandleBounds(QString(), 0, -1);
  updateHasChartData(false);
}

// ---- Viewport ----------------------------------------------------------------------

void StrategyRunChart::refreshViewport(bool force, qsizetype shown) {
  if (closed_) return;
  if (shown <= 0) {
    lastDataLength_ = 0;
    return;
  }
  const qsizetype previous = lastDataLength_;
  JovChartController& chart = *chartController_;
  if (!followLatest_) {
    chart.requestDataRefresh(force);
  } else if (previous < 1 || force || shown < previous) {
    chart.setInitialDataLength(shown);
  } else if (shown == previous || !chart.isNearEnd(previous)) {
    // The user's view was away from the end before the new candles came.
    chart.requestDataRefresh(force);
  } else {
    chart.followLatest(shown);
  }
  lastDataLength_ = shown;
}

void StrategyRunChart::syncViewportOffset(qint64 barIndex, bool force, qsizetype shown) {
  if (closed_ || shown <= 0) return;
  if (policy_.offsetSyncWaitsForFollow && followLatest_) return;
  JovChartController& chart = *chartController_;
  const qint64 local = std::clamp<qint64>(barIndex - candleStartIndex_, 0, qint64(shown) - 1);
  const double viewport = chart.viewportWidth().value_or(0.0);
  const double width = chart.candleWidth() > 0 ? chart.candleWidth() : 8.0;
  qint64 visible = shown;
  if (viewport > 0) {
    const double fit = std::round(viewport / width * 0.8);
    visible = std::isfinite(fit) ? qint64(std::min(fit, double(shown))) : 0;
  }
  visible = std::clamp<qint64>(visible, 1, shown);
  const double target =
      double(std::clamp<qint64>(local - visible + 1, 0, std::max<qint64>(qint64(shown) - visible, 0)));
  if (!force && std::abs(chart.scrollOffset() - target) <= 1e-6) return;
  chart.setInitialScrollOffset(target);
}

// ---- Strategy scene --------------------------------------------------------------

int StrategyRunChart::historyBars() const {
  return playback_scene::historyBars(policy_, closed_, chartController_->viewportWidth(),
                                     chartController_->candleWidth());
}

void StrategyRunChart::syncVisualScene(qint64 barIndex, qint64 displayTimeMs, bool force, const Value& rawScene) {
  if (closed_) return;
  if (!rawScene.isMap() || rawScene.asMap().empty()) {
    if (sceneShown_) clearScene();
    return;
  }
  if (policy_.sceneRebuildMinBars > 0 && !force && lastSceneIndex_ >= 0 && barIndex >= 0 &&
      std::abs(barIndex - lastSceneIndex_) < policy_.sceneRebuildMinBars) {
    return;
  }
  playback_scene::Cursor cursor{barIndex, displayTimeMs, historyBars(), {}};
  cursor.window = playback_scene::visualWindow(barIndex, cursor.historyBars, candles_, candleStartIndex_);
  // The picture on the chart stays when the scene is malformed; a scene that
  // keeps failing frame after frame is reported once.
  try {
    const playback_scene::CutScene cut = playback_scene::cutScene(rawScene, cursor, policy_, sceneCut_);
    const quint64 signature = cut.signature;
    if (!sceneShown_ || !policy_.skipUnchangedScene || signature != lastSceneSignature_) {
      const ChartVisualSceneBuildMemory::Scope remembered(sceneMemory_);
      visualController_->setScene(BackTestChartVisualSceneBuilder::build(cut.scene, candles_));
      sceneShown_ = true;
      lastSceneSignature_ = signature;
    }
    sceneFailures_.noteSuccess();
  } catch (const std::exception& error) {
    reportChartVisualSceneFailure(rawScene, error, sceneFailures_, QStringLiteral("[%1]").arg(policy_.logTag));
    return;
  }
  lastSceneIndex_ = barIndex;
}

void StrategyRunChart::resetSceneState() {
  lastSceneIndex_ = -1;
  lastSceneSignature_.reset();
}

void StrategyRunChart::clearScene() {
  visualController_->clear();
  sceneShown_ = false;
  resetSceneState();
}

Value StrategyRunChart::freezeScene(const Value& rawScene) { return playback_scene::freezeScene(rawScene); }

void StrategyRunChart::close() {
  if (closed_) return;
  closed_ = true;
  sceneCut_.clear();
  sceneMemory_.clear();
  chartController_->dispose();
  drawingController_->dispose();
}

}  // namespace kw
