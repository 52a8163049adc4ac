#include "pages/main/controllers/home_controller.h"

#include "services/platform/trade_platform_service.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_chart_presentation.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kw {

namespace {

QString upperTrimmed(const QString& text) { return text.trimmed().toUpper(); }

bool isSpotType(const QString& type) { return upperTrimmed(type) == QLatin1String("SPOT"); }

// The interval as the key and the stream carry it: lower case, except the
// month, whose capital tells it from a minute.
QString keyInterval(const QString& interval) {
  const QString trimmed = interval.trimmed();
  return trimmed == QLatin1String("1M") ? trimmed : trimmed.toLower();
}

bool hasCandles(ChartWindowModel& chart) {
  const KLineSeries& candles = chart.klines().current();
  return candles && !candles->empty();
}

}  // namespace

// The board's side of the presentation bridge, forwarding to the controller.
class HomeController::BridgePresentation : public HomeChartPresentation {
 public:
  explicit BridgePresentation(HomeController& owner) : owner_(owner) {}
  std::vector<ChartWindowModel*> chartWindows() const override { return owner_.chartWindowsSnapshot(); }
  QString chartWindowKey(const ChartWindowModel& window) const override { return owner_.chartWindowKey(window); }
  QString activeChartWindowKey() const override { return owner_.activeChartWindowKey.current(); }
  QCoro::Task<void> refreshChartData(ChartWindowModel& window, bool showLoading, bool preserveDataOnEmpty) override {
    return owner_.refreshChartData(window, showLoading, preserveDataOnEmpty);
  }
  QCoro::Task<void> resetChartsForMode() override { return owner_.resetChartsForMode(); }
  void openChartWindow(const HomeChartOpenRequest& request) override { owner_.openChartWindow(request); }
  void changeChartInterval(ChartWindowModel& window, const QString& interval) override {
    owner_.changeChartInterval(interval, window);
  }
  void requestArrangeWindows() override { owner_.requestArrangeWindows(); }
  void requestColumnArrangeWindows() override { owner_.requestColumnArrangeWindows(); }
  void syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row, std::optional<double> takeProfitPrice,
                                                  std::optional<double> stopLossPrice) override {
    owner_.syncPendingSpotOpenOrderTradeLineOverrides(row, takeProfitPrice, stopLossPrice);
  }

 private:
  HomeController& owner_;
};

HomeController::HomeController(HomeChartFeeds feeds) : feeds_(std::move(feeds)) {
  if (auto* config = tryFind<ConfigService>()) pointerMode.set(config->chartSettings().current().pointerMode);
}

HomeController::~HomeController() = default;

// ---- Keys and activity ------------------------------------------------------

QString HomeController::windowKey(const QString& symbol, const QString& prefix, const QString& suffix,
                                  const QString& type, const std::optional<QString>& mode, const QString& interval,
                                  const std::optional<QString>& extra) {
  return QStringList{upperTrimmed(symbol),
                     upperTrimmed(prefix),
                     upperTrimmed(suffix),
                     upperTrimmed(type),
                     upperTrimmed(mode.value_or(QString())),
                     keyInterval(interval),
                     extra.value_or(QString()).trimmed()}
      .join(u'|');
}

QString HomeController::chartWindowKey(const ChartWindowModel& chart) const {
  return windowKey(chart.symbol(), chart.prefix(), chart.suffix(), chart.type(), chart.mode(), chart.interval(),
                   chart.extra());
}

bool HomeController::isChartWindowActive(const ChartWindowModel& chart) const {
  const QString& active = activeChartWindowKey.current();
  return !active.isEmpty() && active == chartWindowKey(chart);
}

void HomeController::setActiveChartWindowKey(const QString& key) {
  const QString current = activeChartWindowKey.current();
  if (!current.isEmpty() && current != key) {
    if (const ChartPtr previous = findChart(current)) {
      const QString tool = previous->activeToolName().current();
      // A brush or highlighter is a gesture on one chart; it never follows
      // the user to another.
      if (tool == QLatin1String("Brush") || tool == QLatin1String("Highlighter")) previous->clearTool();
    }
  }
  activeChartWindowKey.set(key);
}

QString HomeController::getChartNavItemKey(const QString& windowKey) {
  auto found = chartNavItemKeys_.find(windowKey);
  if (found == chartNavItemKeys_.end()) {
    found = chartNavItemKeys_.emplace(windowKey, QStringLiteral("chart-nav-%1").arg(nextNavItemKey_++)).first;
  }
  return found->second;
}

QPointF HomeController::defaultOffset(size_t existingCharts) {
  const double n = double(existingCharts);
  return {std::fmod(n * 24, 180) + 40, std::fmod(n * 20, 140) + 40};
}

HomeController::ChartPtr HomeController::findChart(const QString& key) const {
  for (const ChartPtr& chart : chartWindows.items()) {
    if (chartWindowKey(*chart) == key) return chart;
  }
  return nullptr;
}

std::optional<size_t> HomeController::indexOf(const ChartWindowModel& chart) const {
  const auto& items = chartWindows.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == &chart) return i;
  }
  return std::nullopt;
}

std::vector<ChartWindowModel*> HomeController::chartWindowsSnapshot() const {
  std::vector<ChartWindowModel*> out;
  out.reserve(chartWindows.size());
  for (const ChartPtr& chart : chartWindows.items()) out.push_back(chart.get());
  return out;
}

// ---- Intervals and default symbols ------------------------------------------

std::optional<QString> HomeController::resolveTableInterval(const QString& interval) {
  const QString given = interval.trimmed();
  if (given.isEmpty()) return std::nullopt;
  const Value table = TradePlatform::platformRow(TradePlatform::dataSourceSetting()).value(QStringLiteral("interval"));
  if (!table.isList()) return std::nullopt;
  const QString lower = given.toLower();
  std::optional<QString> lowered;
  for (const Value& entry : table.asList()) {
    const Value value = entry.value(QStringLiteral("value"));
    if (!value.isString()) continue;
    const QString name = value.stringRef();
    if (name == given) return name;
    if (name == lower) lowered = name;
  }
  return lowered;
}

std::pair<QString, QString> HomeController::splitDefaultSymbol(const QString& symbol, bool futures) {
  const QString upper = upperTrimmed(symbol);
  if (upper.isEmpty()) return {};
  if (auto* config = tryFind<ConfigService>()) {
    const std::optional<Value> item =
        config->findSymbolCatalogItem(futures, TradePlatform::dataSourceSetting(), upper);
    if (item) {
      const QString base = upperTrimmed(item->value(QStringLiteral("base_asset")).toString());
      const QString quote = upperTrimmed(item->value(QStringLiteral("quote_asset")).toString());
      if (!base.isEmpty() && !quote.isEmpty()) return {base, quote};
    }
  }
  for (const char* quote : {"USDT", "USDC", "USD", "BTC", "ETH"}) {
    const QString q = QString::fromLatin1(quote);
    if (upper.endsWith(q) && upper.size() > q.size()) return {upper.chopped(q.size()), q};
  }
  if (upper.size() <= 4) return {upper, QString()};
  return {upper.chopped(4), upper.right(4)};
}

// ---- Opening and closing ----------------------------------------------------

HomeController::ChartPtr HomeController::makeChart(const ChartIdentity& identity, QPointF offset, QSizeF size) const {
  return std::make_shared<ChartWindowModel>(ChartWindowModelArgs{.symbol = identity.symbol,
                                                                 .prefix = identity.prefix,
                                                                 .suffix = identity.suffix,
                                                                 .type = identity.type,
                                                                 .mode = identity.mode,
                                                                 .tag = identity.tag,
                                                                 .interval = identity.interval,
                                                                 .extra = identity.extra,
                                                                 .position = offset,
                                                                 .size = size});
}

void HomeController::startChart(const ChartPtr& chart) {
  spawn(refreshChartData(*chart));
  subscribe(chart->symbol(), chart->interval());
}

void HomeController::openChartWindow(ChartIdentity identity) {
  identity.symbol = upperTrimmed(identity.symbol);
  identity.prefix = upperTrimmed(identity.prefix);
  identity.suffix = upperTrimmed(identity.suffix);
  if (identity.symbol.isEmpty()) return;
  // A spot chart has no contract family: a mode would make a second key for
  // the same chart.
  if (isSpotType(identity.type)) identity.mode.reset();
  const std::optional<QString> interval = resolveTableInterval(identity.interval);
  if (!interval) {
    debugPrint(QStringLiteral("[HomeController] chart not opened: interval \"%1\" is not one of the exchange's")
                   .arg(identity.interval));
    return;
  }
  identity.interval = *interval;
  const QString key = windowKey(identity.symbol, identity.prefix, identity.suffix, identity.type, identity.mode,
                                identity.interval, identity.extra);
  if (const ChartPtr existing = findChart(key)) {
    chartWindows.update([&](std::vector<ChartPtr>& items) {
      std::erase(items, existing);
      items.push_back(existing);
    });
    setActiveChartWindowKey(key);
    return;
  }
  ChartPtr chart =
      makeChart(identity, defaultOffset(chartWindows.size()), QSizeF(kDefaultChartWidth, kDefaultChartHeight));
  chartWindows.append(chart);
  setActiveChartWindowKey(key);
  startChart(chart);
}

void HomeController::closeChartWindow(const ChartIdentity& identity) {
  const QString key = windowKey(identity.symbol, identity.prefix, identity.suffix, identity.type,
                                isSpotType(identity.type) ? std::nullopt : identity.mode, identity.interval,
                                identity.extra);
  const ChartPtr chart = findChart(key);
  if (!chart) return;
  const bool wasActive = activeChartWindowKey.current() == key;
  chartWindows.update([&](std::vector<ChartPtr>& items) { std::erase(items, chart); });
  chartNavItemKeys_.erase(key);
  chart->dispose();
  releaseKlineStream(*chart);
  if (wasActive) {
    setActiveChartWindowKey(chartWindows.empty() ? QString() : chartWindowKey(*chartWindows.items().back()));
  }
}

void HomeController::minimizeChartWindow(const ChartWindowModel& chart) {
  const std::optional<size_t> index = indexOf(chart);
  if (!index) return;
  const ChartPtr model = chartWindows.at(*index);
  if (model->minimized().current()) return;
  const QString key = chartWindowKey(chart);
  isChartMaximized.set(false);
  minimizeRequestKey.set(key);
  minimizeRequestVersion.set(minimizeRequestVersion.current() + 1);
  model->minimized().set(true);
  if (activeChartWindowKey.current() != key) return;
  const auto& items = chartWindows.items();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!(*it)->minimized().current()) {
      setActiveChartWindowKey(chartWindowKey(**it));
      return;
    }
  }
  setActiveChartWindowKey(QString());
}

void HomeController::restoreChartWindow(const ChartWindowModel& chart) {
  const std::optional<size_t> index = indexOf(chart);
  if (!index) return;
  const QString key = chartWindowKey(chart);
  chartWindows.at(*index)->minimized().set(false);
  restoreRequestKey.set(key);
  restoreRequestVersion.set(restoreRequestVersion.current() + 1);
  setActiveChartWindowKey(key);
}

void HomeController::requestArrangeWindows() {
  arrangeMode.set(ChartWindowArrangeMode::grid);
  arrangeRequestVersion.set(arrangeRequestVersion.current() + 1);
}

void HomeController::requestColumnArrangeWindows() {
  arrangeMode.set(ChartWindowArrangeMode::columnQueue);
  arrangeRequestVersion.set(arrangeRequestVersion.current() + 1);
}

// ---- Default charts ---------------------------------------------------------

void HomeController::initDefaultChartsIfNeeded() {
  if (defaultChartsInitialized_) return;
  defaultChartsInitialized_ = true;
  auto* config = tryFind<ConfigService>();
  if (!config) {
    requestArrangeWindows();
    return;
  }
  const auto skipped = [](const QString& why) { debugPrint(QStringLiteral("[HomeController] default chart skipped: ") + why); };
  if (config->marketMode().current() != QLatin1String("Futures")) {
    for (const QString& symbol : config->chartSymbols().items()) {
      const auto [prefix, suffix] = splitDefaultSymbol(symbol, false);
      if (prefix.isEmpty() || suffix.isEmpty()) {
        skipped(QStringLiteral("\"%1\" has no base and quote").arg(symbol));
        continue;
      }
      openChartWindow({.symbol = symbol, .prefix = prefix, .suffix = suffix, .type = QStringLiteral("Spot")});
    }
  } else {
    for (const Value& entry : config->futuresChartSymbols().items()) {
      const QString symbol = entry.value(QStringLiteral("symbol")).toString().trimmed();
      const QString mode = entry.value(QStringLiteral("mode")).toString().trimmed();
      if (symbol.isEmpty() || mode.isEmpty()) {
        skipped(QStringLiteral("a futures entry without symbol or mode"));
        continue;
      }
      const auto [prefix, suffix] = splitDefaultSymbol(symbol, true);
      if (prefix.isEmpty() || suffix.isEmpty()) {
        skipped(QStringLiteral("\"%1\" has no base and quote").arg(symbol));
        continue;
      }
      QString tag;
      try {
        tag = TradePlatform::getTradePlatformService().getContractTagText(symbol);
      } catch (...) {
        // No exchange service of the data source: the chart shows no label.
      }
      openChartWindow({.symbol = symbol,
                       .prefix = prefix,
                       .suffix = suffix,
                       .type = QStringLiteral("Futures"),
                       .mode = mode,
                       .tag = tag.isEmpty() ? Value() : Value(tag)});
    }
  }
  requestArrangeWindows();
}

QCoro::Task<void> HomeController::resetChartsForMode() {
  const std::vector<ChartPtr> charts = chartWindows.items();
  for (const ChartPtr& chart : charts) {
    // A reset follows a change of market or data source: the old streams go
    // whatever a strategy holds, it re-subscribes on its own.
    unsubscribe(chart->symbol(), chart->interval());
    chart->dispose();
  }
  chartWindows.clear();
  chartNavItemKeys_.clear();
  setActiveChartWindowKey(QString());
  defaultChartsInitialized_ = false;
  initDefaultChartsIfNeeded();
  co_return;
}

void HomeController::syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row,
                                                                std::optional<double> takeProfitPrice,
                                                                std::optional<double> stopLossPrice) {
  Value symbol = row.row.value(QStringLiteral("rawSymbol"));
  if (symbol.isNull()) symbol = row.row.value(QStringLiteral("symbol"));
  const QString normalized = GeneralUtils::normalizeSymbolPair(symbol);
  if (normalized.isEmpty()) return;
  for (const ChartPtr& chart : chartWindows.items()) {
    if (!isSpotType(chart->type())) continue;
    if (GeneralUtils::normalizeSymbolPair(Value(chart->symbol())) != normalized) continue;
    chart->syncPendingSpotOpenOrderTradeLineOverrides(row, takeProfitPrice, stopLossPrice);
  }
}

// ---- Streams ------------------------------------------------------------------

void HomeController::subscribe(const QString& symbol, const QString& interval) {
  if (feeds_.subscribeKline) {
    feeds_.subscribeKline(symbol, interval);
  } else if (auto* hub = tryFind<WebSocketStreamService>()) {
    spawn(hub->subscribeKline(symbol, interval));
  }
}

void HomeController::unsubscribe(const QString& symbol, const QString& interval) {
  if (feeds_.unsubscribeKline) {
    feeds_.unsubscribeKline(symbol, interval);
  } else if (auto* hub = tryFind<WebSocketStreamService>()) {
    spawn(hub->unsubscribeKline(symbol, interval));
  }
}

void HomeController::releaseKlineStream(const ChartWindowModel& chart) {
  if (!feeds_.unsubscribeKline && !isRegistered<WebSocketStreamService>()) return;
  if (feeds_.retainIfStrategyRunning) {
    if (feeds_.retainIfStrategyRunning(chart.symbol(), chart.interval(), chart.type())) return;
  } else if (auto* manager = tryFind<BlueprintLiveRuntimeManager>()) {
    if (manager->retainChartKlineSubscriptionIfRunning(chart.symbol(), chart.interval(), chart.type())) return;
  }
  unsubscribe(chart.symbol(), chart.interval());
}

// ---- Candle history -----------------------------------------------------------

QCoro::Task<KlineHistoryResult> HomeController::fetchKline(ChartWindowModel& chart, std::optional<qint64> endTime,
                                                           bool rethrowOnError) {
  const QString symbol = chart.symbol();
  const QString interval = chart.interval();
  const QString mode = chart.mode().value_or(QString());
  const QString type = chart.type();
  try {
    if (feeds_.fetchKline) {
      auto fetch = feeds_.fetchKline(symbol, interval, mode, type, endTime);
      KlineHistoryResult result;
      result.klines = co_await std::move(fetch);
      co_return result;
    }
    auto* streams = tryFind<StreamService>();
    if (!streams) {
      KlineHistoryResult none;
      none.failed = true;
      co_return none;
    }
    auto fetch = streams->fetchKlineWithRetry(symbol, endTime, interval, mode, type);
    KlineHistoryResult result = co_await std::move(fetch);
    co_return result;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    debugPrint(QStringLiteral("K线加载失败: ") + describeException(error));
    if (rethrowOnError) std::rethrow_exception(error);
  }
  co_return KlineHistoryResult{};
}

QCoro::Task<void> HomeController::refreshChartData(ChartWindowModel& chart, bool showLoading,
                                                   bool preserveDataOnEmpty) {
  if (!isListed(chart)) co_return;
  // Keep the model alive across the await even if the board drops it.
  const ChartPtr model = chartWindows.at(*indexOf(chart));
  auto guard = lifetime_.guard();
  const quint64 generation = model->beginKlineHistoryLoad();
  const bool hadData = hasCandles(*model);
  const bool visible = showLoading || !hadData;
  if (visible) model->loading().set(true);
  model->reopenOlderHistory();
  auto fetch = fetchKline(*model, std::nullopt, false);
  KlineHistoryResult result = co_await std::move(fetch);
  if (!guard.alive()) co_return;
  const std::vector<KLineEntity>& candles = result.klines;
  const auto current = [&] { return isListed(*model) && model->klineHistory().generation() == generation; };
  if (current()) {
    if (!(preserveDataOnEmpty && hadData && candles.empty())) {
      model->klines().set(std::make_shared<const std::vector<KLineEntity>>(candles));
    }
    if (!candles.empty()) {
      model->lastPrice().set(candles.back().close);
      model->chartController().setInitialDataLength(qint64(candles.size()));
    }
    if (model->markKlineHistoryLoaded(generation)) {
      if (feeds_.flushPendingRealtimeKlines) {
        feeds_.flushPendingRealtimeKlines(*model);
      } else if (auto* hub = tryFind<WebSocketStreamService>()) {
        hub->flushPendingRealtimeKlinesForWindow(*model);
      }
    }
  }
  if (visible && current()) model->loading().set(false);
}

QCoro::Task<void> HomeController::loadMoreHistory(ChartWindowModel& chart) {
  if (!isListed(chart)) co_return;
  const ChartPtr model = chartWindows.at(*indexOf(chart));
  if (model->loading().current() || model->loadingMore().current() || !model->hasMoreHistory().current() ||
      !hasCandles(*model)) {
    co_return;
  }
  auto guard = lifetime_.guard();
  model->loadingMore().set(true);
  const qint64 first = model->klines().current()->front().timestamp;
  if (first <= 0) {
    model->hasMoreHistory().set(false);
    model->loadingMore().set(false);
    co_return;
  }
  // A page asked before a newer history load would be glued to candles it
  // does not border: it is dropped, and the next scroll asks again.
  const quint64 generation = model->klineHistory().generation();
  const auto current = [&] { return isListed(*model) && model->klineHistory().generation() == generation; };
  std::optional<QString> failure;
  KlineHistoryResult page;
  try {
    auto fetch = fetchKline(*model, first - 1, true);
    page = co_await std::move(fetch);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!guard.alive()) co_return;
  if (failure) {
    if (current()) model->olderHistoryFailed().set(true);
    if (isListed(*model)) model->loadingMore().set(false);
    QObject* context = ServiceRegistry::instance().navigatorContext();
    if (!context) context = ServiceRegistry::instance().overlayContext();
    auto alert = AppAlertDialog::show(context, QStringLiteral("加载更早的K线失败：") + *failure,
                                      AppAlertType::error, {.title = QStringLiteral("operation_failed")});
    spawn(std::move(alert));
    co_return;
  }
  if (current()) model->applyOlderPage(page.klines, page.failed, first);
  if (isListed(*model)) model->loadingMore().set(false);
}

void HomeController::changeChartInterval(const QString& interval, ChartWindowModel& chart) {
  const QString wanted = interval.trimmed();
  if (wanted.isEmpty() || wanted == chart.interval()) return;
  const std::optional<size_t> index = indexOf(chart);
  if (!index) return;
  const std::optional<QString> resolved = resolveTableInterval(wanted);
  if (!resolved) {
    debugPrint(QStringLiteral("[HomeController] interval not changed: \"%1\" is not one of the exchange's").arg(wanted));
    return;
  }
  if (*resolved == chart.interval()) return;
  const ChartPtr old = chartWindows.at(*index);
  const QString oldKey = chartWindowKey(*old);
  releaseKlineStream(*old);
  ChartPtr next = makeChart({.symbol = old->symbol(),
                             .prefix = old->prefix(),
                             .suffix = old->suffix(),
                             .type = old->type(),
                             .mode = old->mode(),
                             .tag = old->tag(),
                             .extra = old->extra(),
                             .interval = *resolved},
                            old->position().current(), old->size().current());
  next->style().set(old->style().current());
  next->chartStyle().set(old->chartStyle().current());
  next->indicators().assign(old->indicators().items());
  next->quickTradeEnabled().set(old->quickTradeEnabled().current());
  next->showTradeLines().set(old->showTradeLines().current());
  next->quickTradeAmount().set(old->quickTradeAmount().current());
  next->tradeLines().assign(old->tradeLines().items());
  chartWindows.update([&](std::vector<ChartPtr>& items) { items[*index] = next; });
  chartNavItemKeys_.erase(oldKey);
  const QString active = activeChartWindowKey.current();
  if (active == oldKey || active.isEmpty()) setActiveChartWindowKey(chartWindowKey(*next));
  startChart(next);
  old->dispose();
}

void HomeController::removeChartIndicatorFromWidget(const QString& rendererType, ChartWindowModel& chart) {
  if (!isListed(chart)) return;
  chart.indicators().update([&](std::vector<ChartIndicator>& items) {
    std::erase_if(items, [&](const ChartIndicator& indicator) { return indicator.rendererType == rendererType; });
  });
}

// ---- Pane sizes -----------------------------------------------------------------

HomeController::DividerBounds HomeController::columnBounds(double usableWidth) const {
  double a = minLeftWidth.current();
  double b = minRightWidth.current();
  if (usableWidth < a + b) {
    const double scale = usableWidth > 0 ? usableWidth / (a + b) : 0;
    a *= scale;
    b *= scale;
  }
  double lower = std::max(std::min(a, usableWidth), 0.0);
  const double upper = std::clamp(usableWidth - b, 0.0, std::max(usableWidth, 0.0));
  if (lower > upper) lower = upper;
  return {lower, upper};
}

HomeController::DividerBounds HomeController::rightColumnBounds(double usableHeight) const {
  double t = 0;
  double d = 0;
  if (usableHeight != 0) {
    t = std::clamp(minTopHeight.current() / usableHeight, 0.0, 1.0);
    d = std::clamp(minBottomHeight.current() / usableHeight, 0.0, 1.0);
  }
  if (t + d > 1) {
    const double sum = t + d;
    t /= sum;
    d /= sum;
  }
  double lower = t;
  const double upper = std::clamp(1 - d, 0.0, 1.0);
  if (lower > upper) lower = upper;
  return {lower, upper};
}

HomeController::DividerBounds HomeController::leftColumnBounds(double height, double* resourceMin) const {
  double m = 0;
  double r = 0;
  if (height != 0) {
    m = minMarketPaneHeight.current() / height;
    r = minResourcePaneHeight.current() / height;
  }
  if (m + r > 1) {
    const double sum = m + r;
    m /= sum;
    r /= sum;
  }
  m = std::clamp(m, 0.0, 1.0);
  r = std::clamp(r, 0.0, 1.0);
  if (resourceMin) *resourceMin = r;
  const double upper = std::clamp(1 - r, 0.0, 1.0);
  return {std::min(m, upper), upper};
}

void HomeController::updateLeftWidthFraction(double dx, double usableWidth) {
  const DividerBounds bounds = columnBounds(usableWidth);
  leftPaneWidth.set(std::clamp(leftPaneWidth.current() + dx, bounds.lower, bounds.upper));
}

void HomeController::updateTopHeightFraction(double dy, double usableHeight, double lower, double upper) {
  if (!(usableHeight > 0)) return;
  lower = std::min(lower, upper);
  topHeightFraction.set(std::clamp(topHeightFraction.current() + dy / usableHeight, lower, upper));
}

double HomeController::resolveMarketPaneFraction(double height, double lower, double resourceMin) {
  const double upper = std::clamp(1 - resourceMin, 0.0, 1.0);
  lower = std::min(lower, upper);
  if (height > 0 && !marketPaneFractionInitialized_) {
    marketPaneFractionInitialized_ = true;
    marketPaneFraction.set(std::clamp(1 - std::min(1.0, 350 / height), lower, upper));
    return marketPaneFraction.current();
  }
  return std::clamp(marketPaneFraction.current(), lower, upper);
}

void HomeController::updateMarketPaneFraction(double dy, double height, double lower, double resourceMin) {
  if (!(height > 0)) return;
  const double upper = std::clamp(1 - resourceMin, 0.0, 1.0);
  lower = std::min(lower, upper);
  marketPaneFractionInitialized_ = true;
  marketPaneFraction.set(std::clamp(marketPaneFraction.current() + dy / height, lower, upper));
}

// ---- Lifecycle ------------------------------------------------------------------

void HomeController::applyChartSettings() {
  auto* config = tryFind<ConfigService>();
  if (!config) return;
  const AppChartSettings& settings = config->chartSettings().current();
  pointerMode.set(settings.pointerMode);
  for (const ChartPtr& chart : chartWindows.items()) {
    chart->pointerMode().set(settings.pointerMode);
    chart->chartStyle().set(settings.chartStyle);
    chart->applyDefaultStyle(*config);
    chart->showTradeLines().set(settings.showTradeLines);
  }
  chartWindows.refresh();
}

void HomeController::onInit() {
  if (auto* bridge = tryFind<HomePresentationBridgeService>()) {
    presentation_ = std::make_unique<BridgePresentation>(*this);
    bridge->registerChartPresentation(*presentation_, bridgeRegistration_);
  }
  if (auto* config = tryFind<ConfigService>()) {
    config->chartSettings().changes([this](const AppChartSettings&) { applyChartSettings(); }, settingsSubscription_);
  }
}

void HomeController::onReady() { initDefaultChartsIfNeeded(); }

void HomeController::onClose() {
  bridgeRegistration_.release();
  settingsSubscription_.release();
  const std::vector<ChartPtr> charts = chartWindows.items();
  for (const ChartPtr& chart : charts) {
    releaseKlineStream(*chart);
    chart->dispose();
  }
  chartWindows.clear();
  chartNavItemKeys_.clear();
  activeChartWindowKey.set(QString());
  lifetime_.release();
}

}  // namespace kw
