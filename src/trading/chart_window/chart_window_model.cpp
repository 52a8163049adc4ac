#include "trading/chart_window/chart_window_model.h"

#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "jov_view_chart/core/drawing/measure_tool.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/symbol_precision.h"

namespace kw {
namespace {

// A mode that is absent or blank counts as none.
std::optional<QString> presentMode(const std::optional<QString>& mode) {
  if (!mode) return std::nullopt;
  QString text = mode->trimmed().toUpper();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

ChartWindowModel::ChartWindowModel(ChartWindowModelArgs args)
    : args_(std::move(args)),
      position_(args_.position),
      size_(args_.size),
      klines_(std::make_shared<const std::vector<KLineEntity>>()),
      quickTradeAmount_(isFutures() ? 300.0 : 0.15) {
  ConfigService& config = ConfigService::to();
  const AppChartSettings& settings = config.chartSettings().current();
  showTradeLines_.set(settings.showTradeLines);
  chartStyle_.set(settings.chartStyle);
  pointerMode_.set(settings.pointerMode);
  indicators_.assign({ChartIndicator{QStringLiteral("MARenderer"), QStringLiteral("MA")}});
  applyDefaultStyle(config);
  const auto restyle = [this](const std::vector<Value>&) {
    if (ConfigService* current = tryFind<ConfigService>()) applyDefaultStyle(*current);
  };
  (isFutures() ? config.futuresSymbolCatalog() : config.spotSymbolCatalog()).changes(restyle, catalogWatcher_);

  bindToolListener();
  bindAggTradeStream();
  bindTradeLineState();
  bindMountedScene();
}

ChartWindowModel::~ChartWindowModel() { dispose(); }

void ChartWindowModel::applyDefaultStyle(const ConfigService& config) {
  std::shared_ptr<const JovChartStyle> style = config.buildDefaultChartStyle();
  const std::optional<int> tick = SymbolPrecision::lookUp(isFutures(), ConfigService::resolveActiveExchangePlatform(),
                                                          args_.symbol, args_.mode.value_or(QString()))
                                      .price;
  if (style && tick && *tick > style->pricePrecision) {
    auto finer = std::make_shared<JovChartStyle>(*style);
    finer->pricePrecision = *tick;
    style = std::move(finer);
  }
  style_.set(std::move(style));
}

bool ChartWindowModel::isFutures() const { return args_.type.trimmed().toUpper() == QLatin1String("FUTURES"); }

// ---- Drawing tools ------------------------------------------------------------------

void ChartWindowModel::bindToolListener() {
  // A tool that finished or was cleared leaves no name on the toolbar.
  chartController_.addListener(
      [this] {
        if (!chartController_.currentTool() && !activeToolName_.current().isEmpty()) activeToolName_.set(QString());
      },
      toolListener_);
}

void ChartWindowModel::armMeasureTool() { chartController_.setTool(std::make_shared<MeasureTool>()); }

void ChartWindowModel::clearTool() { chartController_.setTool(nullptr); }

void ChartWindowModel::toggleGrid() {
  const std::shared_ptr<const JovChartStyle> current = style_.current();
  style_.set(current->copyWith(std::nullopt, !current->showGrid));
  klines_.refresh();
}

// ---- Trade prices -------------------------------------------------------------------

void ChartWindowModel::bindAggTradeStream() {
  if (GeneralUtils::normalizeSymbolPair(args_.symbol).isEmpty()) return;
  tradeSubscription_.release();
  WebSocketStreamService* hub = tryFind<WebSocketStreamService>();
  if (!hub) return;
  hub->aggTradeStream().listen([this](const AggTradePayload& trade) { onAggTrade(trade); }, tradeSubscription_);
}

void ChartWindowModel::onAggTrade(const AggTradePayload& trade) {
  if (GeneralUtils::normalizeSymbolPair(trade.symbol) != GeneralUtils::normalizeSymbolPair(args_.symbol)) return;
  const std::optional<QString> ownMode = presentMode(args_.mode);
  const std::optional<QString> tradeMode = presentMode(trade.mode);
  if (ownMode && tradeMode && *ownMode != *tradeMode) return;
  if (trade.aggressorSold) {
    pendingSellPrice_ = trade.price;
  } else {
    pendingBuyPrice_ = trade.price;
  }
  scheduleTradePriceFlush();
}

void ChartWindowModel::scheduleTradePriceFlush() {
  const qint64 elapsed = clock().nowMs() - lastFlushMs_;
  if (elapsed >= kTradePriceFlushMs) {
    flushTradePrices();
    return;
  }
  if (flushTimer_.isActive()) return;
  const LifetimeGuard guard = lifetime_.guard();
  flushTimer_ = scheduler().singleShot(kTradePriceFlushMs - elapsed, [this, guard] {
    if (!guard) return;
    flushTimer_ = TimerHandle();
    flushTradePrices();
  });
}

void ChartWindowModel::flushTradePrices() {
  lastFlushMs_ = clock().nowMs();
  if (pendingBuyPrice_) quickBuyPrice_.set(pendingBuyPrice_);
  if (pendingSellPrice_) quickSellPrice_.set(pendingSellPrice_);
  pendingBuyPrice_.reset();
  pendingSellPrice_.reset();
}

// ---- Realtime candles ---------------------------------------------------------------

void ChartWindowModel::applyOlderPage(const std::vector<KLineEntity>& page, bool failed, qint64 first) {
  olderHistoryFailed_.set(failed);
  if (failed) return;
  if (page.empty()) {
    hasMoreHistory_.set(false);
    return;
  }
  std::vector<KLineEntity> older;
  for (const KLineEntity& candle : page) {
    if (candle.timestamp < first) older.push_back(candle);
  }
  if (older.empty()) return;
  const qint64 count = qint64(older.size());
  if (const KLineSeries existing = klines_.current()) older.insert(older.end(), existing->begin(), existing->end());
  klines_.set(std::make_shared<const std::vector<KLineEntity>>(std::move(older)));
  chartController_.handleLoadedMore(count);
}

void ChartWindowModel::takeRealtimeKline(const KLineEntity& candle) {
  if (disposed_) return;
  if (!klineHistory_.loaded()) {
    // The history being loaded would replace it: kept aside until then.
    klineHistory_.putPending(candle);
    return;
  }
  applyRealtimeKlines({candle});
}

void ChartWindowModel::applyRealtimeKlines(const std::vector<KLineEntity>& candles) {
  if (disposed_ || candles.empty()) return;
  const KLineSeries published = klines_.current();
  std::vector<KLineEntity> series = published ? *published : std::vector<KLineEntity>{};
  bool added = false;
  for (const KLineEntity& candle : candles) {
    // From the back: updates are almost always of the newest candle.
    auto it = series.rbegin();
    while (it != series.rend() && it->timestamp > candle.timestamp) ++it;
    if (it != series.rend() && it->timestamp == candle.timestamp) {
      *it = candle;
    } else {
      series.insert(it.base(), candle);
      added = true;
    }
  }
  bool trimmed = false;
  if (series.size() > static_cast<size_t>(kSeriesLimit)) {
    series.erase(series.begin(), series.end() - kSeriesLimit);
    trimmed = true;
  }
  const qint64 length = static_cast<qint64>(series.size());
  const double newestClose = series.back().close;
  klines_.set(std::make_shared<const std::vector<KLineEntity>>(std::move(series)));
  if (loading_.current()) loading_.set(false);
  // The newest candle's close: an older candle merged last is no current price.
  lastPrice_.set(newestClose);
  chartController_.requestDataRefresh(true);
  // A view that showed the newest candles keeps following them.
  if ((added || trimmed) && chartController_.isNearEnd(length)) chartController_.setInitialDataLength(length);
}

// ---- Chart settings -----------------------------------------------------------------

void ChartWindowModel::toggleTradeLines() {
  const bool next = !showTradeLines_.current();
  showTradeLines_.set(next);
  ConfigService& config = ConfigService::to();
  spawn(config.updateChartSettings(
      config.chartSettings().current().copyWith([next](AppChartSettings& s) { s.showTradeLines = next; })));
}

// ---- Dispose ------------------------------------------------------------------------

void ChartWindowModel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  toolListener_.release();
  chartController_.dispose();
  drawingController_.dispose();
  // The visual controller has no dispose of its own: emptying it lets the
  // scene go.
  visualController_.clear();
  tradeSubscription_.release();
  flushTimer_.cancel();
  tradeLineWatcher_.release();
  sceneWatcher_.release();
  (void)klineHistory_.takePending();
  pendingOverrides_.dispose();
  lifetime_.release();
}

}  // namespace kw
