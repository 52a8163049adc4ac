#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace kw {

namespace md = blueprint_metadata;

namespace {

const QString kInfoLevel = QStringLiteral("INFO");
const QString kFuturesMarket = QStringLiteral("Futures");
const QString kSpotMarket = QStringLiteral("Spot");

constexpr int kKlinePageSize = 1500;
// What the Binance candle endpoints answer at most per page.
constexpr int kFuturesPageCap = 1500;
constexpr int kSpotPageCap = 1000;
constexpr qint64 kYearMs = 31'536'000'000;
constexpr int kMinBars = 10;
constexpr int kMaxBars = 600'000;
constexpr int kWarmupExtraBars = 80;
constexpr int kMinFetchBars = 120;
constexpr int kMaxFetchBars = 602'000;
constexpr int kMinAlignedBars = 30;
constexpr int kDefaultLookback = 200;

int pageCapOf(const QString& market) { return market == kFuturesMarket ? kFuturesPageCap : kSpotPageCap; }

// A page shorter than this is the data source's last one: a spot page
// never holds more than the spot cap, however many rows were asked for.
int fullPageSize(int asked, const QString& market) { return std::min(asked, pageCapOf(market)); }

// One symbol's series after the load, keyed by its upper-cased name.
struct LoadedSeries {
  QString symbol;
  BacktestSeriesBuffers buffers;
};

// The open times every series holds, ascending, each once.
std::vector<qint64> sharedTimes(const std::vector<LoadedSeries>& loaded) {
  std::vector<qint64> times = loaded.front().buffers.timeline;
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  for (size_t s = 1; s < loaded.size() && !times.empty(); ++s) {
    const std::unordered_set<qint64> present(loaded[s].buffers.timeline.begin(), loaded[s].buffers.timeline.end());
    std::erase_if(times, [&](qint64 t) { return !present.contains(t); });
  }
  return times;
}

// The series' bars at exactly these times (the last row of a repeated time).
BacktestSeriesBuffers pickTimes(const BacktestSeriesBuffers& source, const std::vector<qint64>& times) {
  std::unordered_map<qint64, size_t> rowAt;
  rowAt.reserve(source.timeline.size());
  for (size_t i = 0; i < source.timeline.size(); ++i) rowAt[source.timeline[i]] = i;
  BacktestSeriesBuffers out;
  for (auto* list : {&out.opens, &out.highs, &out.lows, &out.closes}) list->reserve(times.size());
  out.timeline = times;
  for (const qint64 t : times) {
    const size_t i = rowAt.at(t);
    out.opens.push_back(source.opens[i]);
    out.highs.push_back(source.highs[i]);
    out.lows.push_back(source.lows[i]);
    out.closes.push_back(source.closes[i]);
  }
  return out;
}

Value realSeries(const std::vector<double>& values) { return Value(RealSeries(values.begin(), values.end())); }

}  // namespace

QStringList BlueprintController::collectBacktestSymbols(const BlueprintDocumentPtr& document) {
  QStringList symbols;
  const auto add = [&](const Value& candidate) {
    const QString text = md::textOf(candidate).trimmed();
    if (text.isEmpty()) return;
    const QString upper = text.toUpper();
    if (!symbols.contains(upper)) symbols.append(upper);
  };
  if (document) {
    const Value& metadata = document->metadata();
    add(metadata.value(QStringLiteral("symbol")));
    const Value execution = metadata.value(QStringLiteral("execution"));
    if (execution.isMap()) add(execution.value(QStringLiteral("symbol")));
    const Value defaults = metadata.value(QStringLiteral("defaultSymbols"));
    if (defaults.isList()) {
      for (const Value& item : defaults.asList()) add(item);
    }
  }
  if (symbols.isEmpty()) symbols.append(QStringLiteral("BTCUSDT"));
  return symbols;
}

int BlueprintController::collectBacktestLookback(const BlueprintDocumentPtr& document) {
  qint64 lookback = kDefaultLookback;
  if (document) {
    for (const BlueprintNodePtr& node : document->nodes()) {
      if (node->schemaId() != QStringLiteral("market.get_ohlcv")) continue;
      lookback = std::max(lookback, md::toInt(node->params().value(QStringLiteral("limit")), kDefaultLookback));
    }
  }
  return static_cast<int>(std::clamp<qint64>(lookback, 50, 1500));
}

qint64 BlueprintController::intervalToMilliseconds(const QString& interval) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d+)([smhdwM])$"));
  const QRegularExpressionMatch match = pattern.match(interval.trimmed());
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const qint64 count = match.captured(1).toLongLong(&ok);
  if (!ok || count <= 0) return 0;
  static const QHash<QChar, qint64> units{{u's', 1000},       {u'm', 60'000},      {u'h', 3'600'000},
                                          {u'd', 86'400'000}, {u'w', 604'800'000}, {u'M', 2'592'000'000}};
  const qint64 unit = units.value(match.captured(2).front());
  // A count so large that the product overflows is as unreadable as none.
  if (count > std::numeric_limits<qint64>::max() / unit) return 0;
  return count * unit;
}

int BlueprintController::resolveDefaultBacktestBars() const {
  const qint64 intervalMs = intervalToMilliseconds(activeExecutionInterval());
  if (intervalMs <= 0) return 365;
  const qint64 bars = (kYearMs + intervalMs - 1) / intervalMs;
  return static_cast<int>(std::clamp<qint64>(bars, kMinBars, kMaxBars));
}

int BlueprintController::resolveBacktestBarsByRange(qint64 endMs, qint64 startMs) const {
  const qint64 intervalMs = intervalToMilliseconds(activeExecutionInterval());
  if (intervalMs <= 0) return resolveDefaultBacktestBars();
  const qint64 span = std::max(intervalMs, endMs > startMs ? endMs - startMs : startMs - endMs);
  const qint64 bars = (span + intervalMs - 1) / intervalMs + 1;
  return static_cast<int>(std::clamp<qint64>(bars, kMinBars, kMaxBars));
}

TradePlatformService* BlueprintController::resolveBacktestTradePlatformService() {
  const QString binance = QStringLiteral("Binance");
  try {
    return &TradePlatformRouter::getService(binance);
  } catch (const std::exception&) {
    return TradePlatformRouter::installedService(binance);
  }
}

QCoro::Task<std::vector<KLineEntity>> BlueprintController::fetchBacktestKlinePage(
    std::optional<qint64> endTime, QString interval, int limit, QString market, QString contractMode, QString symbol,
    std::optional<qint64> startTime) {
  TradePlatformService* service = resolveBacktestTradePlatformService();
  if (!service) co_return std::vector<KLineEntity>{};
  auto fetching = service->fetchKline(std::move(symbol), std::move(interval), limit, std::move(contractMode),
                                      std::move(market), startTime, endTime);
  co_return co_await std::move(fetching);
}

QCoro::Task<std::vector<KLineEntity>> BlueprintController::fetchBacktestKlineRows(
    QString interval, QString market, QString contractMode, QString symbol, int bars,
    std::optional<qint64> startTime, std::optional<qint64> endTime) {
  const LifetimeGuard guard = lifetime_.guard();
  std::vector<KLineEntity> rows;
  if (startTime && endTime && *startTime > 0 && *endTime > 0) {
    qint64 cursor = *startTime;
    while (*endTime >= cursor) {
      auto fetching = fetchBacktestKlinePage(endTime, interval, kKlinePageSize, market, contractMode, symbol, cursor);
      const std::vector<KLineEntity> page = co_await std::move(fetching);
      if (!guard) co_return std::vector<KLineEntity>{};
      if (page.empty()) break;
      rows.insert(rows.end(), page.begin(), page.end());
      const qint64 last = page.back().timestamp;
      if (last < 1 || last >= *endTime) break;
      if (static_cast<int>(page.size()) < fullPageSize(kKlinePageSize, market)) break;
      cursor = last + 1;
    }
    co_return rows;
  }

  std::vector<std::vector<KLineEntity>> pages;  // newest first
  std::optional<qint64> pageEnd = endTime;
  int collected = 0;
  while (collected < bars) {
    const int want = std::clamp(bars - collected, 1, kKlinePageSize);
    auto fetching = fetchBacktestKlinePage(pageEnd, interval, want, market, contractMode, symbol, std::nullopt);
    std::vector<KLineEntity> page = co_await std::move(fetching);
    if (!guard) co_return std::vector<KLineEntity>{};
    if (page.empty()) break;
    const qint64 first = page.front().timestamp;
    const int size = static_cast<int>(page.size());
    pages.push_back(std::move(page));
    if (first < 1 || size < fullPageSize(want, market)) break;
    pageEnd = first - 1;
    collected += size;
  }
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) rows.insert(rows.end(), page->begin(), page->end());
  co_return rows;
}

BacktestSeriesBuffers BlueprintController::extractBacktestSeriesBuffers(const std::vector<KLineEntity>& rows) {
  BacktestSeriesBuffers out;
  for (auto* list : {&out.opens, &out.highs, &out.lows, &out.closes}) list->reserve(rows.size());
  out.timeline.reserve(rows.size());
  for (const KLineEntity& row : rows) {
    // A NaN price fails every comparison and is dropped with the rest.
    if (!(row.open > 0 && row.high > 0 && row.low > 0 && row.close > 0 && row.timestamp > 0)) continue;
    out.opens.push_back(row.open);
    out.highs.push_back(row.high);
    out.lows.push_back(row.low);
    out.closes.push_back(row.close);
    out.timeline.push_back(row.timestamp);
  }
  return out;
}

QCoro::Task<std::optional<PreparedBacktestData>> BlueprintController::prepareBacktestData(
    int bars, BlueprintDocumentPtr document, qint64 endTimeMs, qint64 startTimeMs, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString requestedSymbol = symbol.trimmed().toUpper();
  const QStringList symbols = requestedSymbol.isEmpty() ? collectBacktestSymbols(document)
                                                        : QStringList{requestedSymbol};
  const int lookback = collectBacktestLookback(document);

  const bool hasRange = startTimeMs >= 1 || endTimeMs >= 1;
  const qint64 end = endTimeMs >= 1 ? endTimeMs : clock().nowMs();
  const qint64 start = startTimeMs >= 1 ? startTimeMs : end - kYearMs;
  const qint64 requestedStart = std::min(start, end);
  const qint64 requestedEnd = std::max(start, end);

  const QString interval = activeExecutionInterval();
  const qint64 intervalMs = intervalToMilliseconds(interval);
  std::optional<qint64> warmupStart;
  if (hasRange) {
    const qint64 warmupBars = lookback + kWarmupExtraBars;
    qint64 warmup = requestedStart;
    // An interval too long to step back that far starts the warm-up at 0.
    if (intervalMs > 0) warmup = intervalMs > requestedStart / warmupBars ? 0 : requestedStart - intervalMs * warmupBars;
    warmupStart = std::max<qint64>(0, warmup);
  }
  const int barsWanted = hasRange ? resolveBacktestBarsByRange(requestedEnd, requestedStart)
                                  : std::max(bars, resolveDefaultBacktestBars());
  const int fetchBars =
      static_cast<int>(std::clamp<qint64>(qint64(lookback) + barsWanted + kWarmupExtraBars, kMinFetchBars,
                                          kMaxFetchBars));

  const QString marketType = activeExecutionMarketType();
  const bool futures = marketType == QStringLiteral("futures");
  const QString market = futures ? kFuturesMarket : kSpotMarket;
  const QString contractMode = futures ? activeExecutionContractMode() : QString();
  const double capital = activeExecutionInitialCapital();
  const double margin = futures ? activeExecutionMargin() : capital;
  const double leverage = futures ? activeExecutionLeverage() : 1.0;

  // Every load starts before the first is awaited, so the symbols' pages
  // are on their way together.
  const std::optional<qint64> loadEnd = hasRange ? std::optional<qint64>(requestedEnd) : std::nullopt;
  std::vector<QCoro::Task<std::optional<BacktestSymbolSeriesData>>> loads;
  loads.reserve(symbols.size());
  for (const QString& name : symbols) {
    loads.push_back(loadBacktestSeries(loadEnd, interval, market, contractMode, warmupStart, name, fetchBars));
  }
  PreparedBacktestData prepared;
  std::vector<LoadedSeries> loaded;
  bool ownerGone = false;
  for (qsizetype i = 0; i < symbols.size(); ++i) {
    // Every load is awaited to its end, so none is dropped mid-request.
    std::optional<BacktestSymbolSeriesData> series = co_await std::move(loads[static_cast<size_t>(i)]);
    if (!guard) ownerGone = true;
    if (ownerGone || !series || series->closes.empty()) continue;
    ++(series->fromCache ? prepared.cacheHitCount : prepared.networkFetchCount);
    loaded.push_back({symbols[i], std::move(static_cast<BacktestSeriesBuffers&>(*series))});
  }
  if (ownerGone || loaded.empty()) co_return std::nullopt;
  prepared.symbolCount = static_cast<int>(loaded.size());

  // Several symbols meet on the bars they all have: a gap in one series
  // must not shift the others' bars against it.
  if (loaded.size() > 1) {
    const std::vector<qint64> times = sharedTimes(loaded);
    for (LoadedSeries& series : loaded) series.buffers = pickTimes(series.buffers, times);
  }
  const int totalBars = static_cast<int>(loaded.front().buffers.closes.size());
  if (totalBars < kMinAlignedBars) co_return std::nullopt;

  const std::vector<qint64>& primaryTimes = loaded.front().buffers.timeline;
  int startIndex = 0;
  if (hasRange) {
    const auto first =
        std::find_if(primaryTimes.begin(), primaryTimes.end(), [&](qint64 t) { return t >= requestedStart; });
    if (first == primaryTimes.end()) co_return std::nullopt;
    startIndex = static_cast<int>(first - primaryTimes.begin());
  } else {
    startIndex = std::max(lookback, totalBars - barsWanted);
  }
  startIndex = std::clamp(startIndex, 0, totalBars - 1);
  const int replayBars = totalBars - startIndex;
  if (replayBars < kMinBars) co_return std::nullopt;

  const QString& primary = loaded.front().symbol;
  const double equityBase = futures ? margin / std::clamp(leverage, 1.0, 125.0) : capital;
  Value seed = Value::map();
  seed.insert(QStringLiteral("backtest.enabled"), true);
  seed.insert(QStringLiteral("backtest.index"), startIndex);
  seed.insert(QStringLiteral("backtest.startIndex"), startIndex);
  seed.insert(QStringLiteral("backtest.interval"), interval);
  seed.insert(QStringLiteral("backtest.primarySymbol"), primary);
  seed.insert(QStringLiteral("context.symbol"), primary);
  seed.insert(QStringLiteral("context.interval"), interval);
  seed.insert(QStringLiteral("context.marketType"), futures ? QStringLiteral("futures") : QStringLiteral("spot"));
  if (futures && !contractMode.trimmed().isEmpty()) {
    seed.insert(QStringLiteral("context.contractMode"), contractMode.trimmed());
  }
  seed.insert(QStringLiteral("backtest.initialCapital"), capital);
  seed.insert(QStringLiteral("backtest.margin"), margin);
  seed.insert(QStringLiteral("backtest.leverage"), leverage);
  for (const char* key : {"stats.equityBase", "stats.equity", "stats.equityPeak", "stats.marginBalance"}) {
    seed.insert(QString::fromLatin1(key), equityBase);
  }
  for (const char* key :
       {"stats.realizedPnl", "stats.maxDrawdownPct", "stats.winTrades", "stats.lossTrades", "stats.totalFees"}) {
    seed.insert(QString::fromLatin1(key), 0.0);
  }
  seed.insert(QStringLiteral("stats.liquidated"), false);
  seed.insert(QStringLiteral("backtest.equityCurve"), Value::list());
  for (const LoadedSeries& series : loaded) {
    const BacktestSeriesBuffers& b = series.buffers;
    const Value closes = realSeries(b.closes);
    seed.insert(QStringLiteral("backtest.open.") + series.symbol, realSeries(b.opens));
    seed.insert(QStringLiteral("backtest.high.") + series.symbol, realSeries(b.highs));
    seed.insert(QStringLiteral("backtest.low.") + series.symbol, realSeries(b.lows));
    seed.insert(QStringLiteral("backtest.close.") + series.symbol, closes);
    seed.insert(QStringLiteral("backtest.time.") + series.symbol,
                Value(IntSeries(b.timeline.begin(), b.timeline.end())));
    seed.insert(QStringLiteral("backtest.series.") + series.symbol, closes);
  }

  prepared.runtimeSeed = std::move(seed);
  prepared.replayBars = replayBars;
  prepared.startIndex = startIndex;
  prepared.timeline = primaryTimes;

  const auto number = [](qint64 v) { return QString::number(v); };
  const std::vector<qint64>& timeline = prepared.timeline;
  appendLog(kInfoLevel, tr(QStringLiteral("blueprint_backtest_range_confirmation_log"),
                           {{QStringLiteral("requestedStart"), number(requestedStart)},
                            {QStringLiteral("requestedEnd"), number(requestedEnd)},
                            {QStringLiteral("actualDataStart"), number(timeline.empty() ? 0 : timeline.front())},
                            {QStringLiteral("actualDataEnd"), number(timeline.empty() ? 0 : timeline.back())},
                            {QStringLiteral("actualReplayStart"),
                             number(timeline.empty() ? 0 : timeline[static_cast<size_t>(startIndex)])},
                            {QStringLiteral("actualReplayEnd"), number(timeline.empty() ? 0 : timeline.back())},
                            {QStringLiteral("totalBars"), number(totalBars)},
                            {QStringLiteral("replayBars"), number(replayBars)},
                            {QStringLiteral("startIndex"), number(startIndex)}}));
  co_return prepared;
}

}  // namespace kw
