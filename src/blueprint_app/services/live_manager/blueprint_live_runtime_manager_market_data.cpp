/*
 * Connects running mounts with chart candles and with the hub's candle subscriptions. Symbol,
 * interval and market texts are first normalised into a binding, which is then compared with chart
 * windows, running mounts and retained records. For a step, the matching chart's candles are
 * turned into series and stored in the state, and the summary later reads them back under the same
 * key. For subscriptions, retain counts references in retained_, and the release calls take
 * records out of that list before they await the hub. The services object is shared, so a release
 * in progress can outlive this object.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_market_data.h"

#include "blueprint_app/services/mounts/blueprint_mount_log.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kw {

namespace keys = runtime::keys;

namespace {

// A candle is dropped whole when any one number is NaN or infinite, because the series must stay
// equally long. Timestamp 0 passes; a negative one does not.
bool isFiniteCandle(const KLineEntity& candle) {
  return candle.timestamp >= 0 && std::isfinite(candle.open) && std::isfinite(candle.high) &&
         std::isfinite(candle.low) && std::isfinite(candle.close) && std::isfinite(candle.volume);
}

// The engine keeps candle fields as series; a payload read back from JSON
// holds plain lists.
bool isSequence(const Value& value) { return value.isList() || value.isRealSeries() || value.isIntSeries(); }

// Gives null for an empty sequence and for a value that is no sequence, so callers can pass a
// missing field straight in. The typed series hold plain numbers and skip the JSON conversion a
// list element gets.
Value lastElement(const Value& sequence) {
  const qsizetype n = isSequence(sequence) ? sequence.size() : 0;
  if (n == 0) return {};
  if (sequence.isRealSeries()) return sequence.asRealSeries().back();
  if (sequence.isIntSeries()) return sequence.asIntSeries().back();
  return BlueprintMountLog::jsonSafeValue(sequence.at(n - 1));
}

}  // namespace

// A null pointer is replaced by a default services object, which is why the methods below use
// services_ without a null check.
BlueprintLiveRuntimeManagerMarketData::BlueprintLiveRuntimeManagerMarketData(std::shared_ptr<const Services> services)
    : services_(services ? std::move(services) : std::make_shared<const Services>()) {}

// ---- Normalised texts ----------------------------------------------------------

QString BlueprintLiveRuntimeManagerMarketData::normalizeKlineInterval(const QString& interval) {
  const QString trimmed = interval.trimmed();
  // An empty interval becomes a real one here, so a blank text and "15m" give equal bindings and
  // the same state key.
  if (trimmed.isEmpty()) return QStringLiteral("15m");
  // "1M" is a month, "1m" a minute.
  if (trimmed == QLatin1String("1M")) return trimmed;
  return trimmed.toLower();
}

BlueprintTradeMountMarketType BlueprintLiveRuntimeManagerMarketData::normalizeKlineMarketType(
    const QString& marketType) {
  return marketType.trimmed().toLower() == QLatin1String("spot") ? BlueprintTradeMountMarketType::spot
                                                                 : BlueprintTradeMountMarketType::futures;
}

QString BlueprintLiveRuntimeManagerMarketData::normalizeKlineSymbol(const QString& symbol) {
  // The last trim and upper-casing apply to whatever the helper returns, so symbols can be
  // compared with a plain == afterwards.
  return GeneralUtils::normalizeSymbolPair(Value(symbol)).trimmed().toUpper();
}

QString BlueprintLiveRuntimeManagerMarketData::klineSubscriptionKey(const BlueprintKlineBinding& binding) {
  return name(binding.marketType) + u'|' + binding.symbol + u'|' + binding.interval;
}

std::optional<BlueprintKlineBinding> BlueprintLiveRuntimeManagerMarketData::klineBindingForSubscription(
    const QString& interval, const QString& marketType, const QString& symbol) {
  const QString normalized = normalizeKlineSymbol(symbol);
  // The symbol is the only part that can fail: interval and market type both have a default, but a
  // stream without a symbol names nothing.
  if (normalized.isEmpty()) return std::nullopt;
  return BlueprintKlineBinding{normalizeKlineInterval(interval), normalizeKlineMarketType(marketType), normalized};
}

std::optional<BlueprintKlineBinding> BlueprintLiveRuntimeManagerMarketData::klineBindingForMount(
    const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding) {
  // The symbol is the mount's while interval and market type are the binding's; going through the
  // same function as charts makes the two comparable.
  return klineBindingForSubscription(binding.interval, binding.marketType, mount.symbol);
}

// ---- Chart candles ---------------------------------------------------------------

bool BlueprintLiveRuntimeManagerMarketData::isChartWindowForBinding(const BlueprintRuntimeChartWindow& window,
                                                                   const BlueprintKlineBinding& binding) {
  // The window's texts are normalised for the comparison, the binding's are not: the caller must
  // pass a binding that is already normalised, as klineBindingForSubscription returns it.
  return normalizeKlineSymbol(window.symbol) == binding.symbol &&
         normalizeKlineInterval(window.interval) == binding.interval &&
         normalizeKlineMarketType(window.type) == binding.marketType;
}

std::optional<BlueprintRuntimeChartWindow> BlueprintLiveRuntimeManagerMarketData::resolveChartWindow(
    const std::vector<BlueprintRuntimeChartWindow>& windows, const QString& activeKey,
    const BlueprintKlineBinding& binding) {
  std::optional<BlueprintRuntimeChartWindow> fallback;
  for (const BlueprintRuntimeChartWindow& window : windows) {
    // A window without candles is passed over even when it is the active one, so a chart still
    // loading does not hide another that has data.
    if (!window.candles || window.candles->empty() || !isChartWindowForBinding(window, binding)) continue;
    if (!activeKey.isEmpty() && window.key == activeKey) return window;
    if (window.active) return window;
    // Each further match overwrites the fallback, so with matches A, B and C, none of them active,
    // C is returned.
    fallback = window;
  }
  return fallback;
}

Value BlueprintLiveRuntimeManagerMarketData::buildOhlcvPayloadFromChartData(const std::vector<KLineEntity>& candles) {
  std::vector<KLineEntity> kept;
  kept.reserve(candles.size());
  std::copy_if(candles.begin(), candles.end(), std::back_inserter(kept), isFiniteCandle);
  // Null instead of six empty series lets the caller tell "nothing usable" from data and leave its
  // state alone.
  if (kept.empty()) return {};
  // Candles with equal timestamps keep their incoming order and are all kept; this step sorts but
  // does not remove duplicates.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp < b.timestamp; });
  RealSeries open, high, low, close, volume;
  IntSeries time;
  for (RealSeries* series : {&open, &high, &low, &close, &volume}) series->reserve(kept.size());
  time.reserve(kept.size());
  // All six series grow in the same pass, so index i names the same candle in each of them.
  for (const KLineEntity& candle : kept) {
    open.push_back(candle.open);
    high.push_back(candle.high);
    low.push_back(candle.low);
    close.push_back(candle.close);
    volume.push_back(candle.volume);
    time.push_back(candle.timestamp);
  }
  return Value::object({{QStringLiteral("open"), Value(std::move(open))},
                        {QStringLiteral("high"), Value(std::move(high))},
                        {QStringLiteral("low"), Value(std::move(low))},
                        {QStringLiteral("close"), Value(std::move(close))},
                        {QStringLiteral("volume"), Value(std::move(volume))},
                        {QStringLiteral("time"), Value(std::move(time))}});
}

void BlueprintLiveRuntimeManagerMarketData::attachChartWindowOhlcvSnapshot(const BlueprintTradeMount& mount,
                                                                          const BlueprintTradeRuntimeBinding& binding,
                                                                          Value& state) const {
  const auto kline = klineBindingForMount(mount, binding);
  // Each early return up to the inserts leaves the state as it was. The order matters only for
  // cost: the windows are fetched after the binding is known, and the candles are copied last.
  if (!kline) return;
  const std::vector<BlueprintRuntimeChartWindow> windows = services_->chartWindows();
  if (windows.empty()) return;
  const auto window = resolveChartWindow(windows, services_->activeChartWindowKey(), *kline);
  if (!window) return;
  // The window holds a non-empty candle list here, since resolveChartWindow skips the others, so
  // the dereference needs no check. The payload can still be null when no candle is finite.
  Value payload = buildOhlcvPayloadFromChartData(*window->candles);
  if (payload.isNull()) return;
  // The normalised symbol and interval form the key, and the series and its source are written
  // together so that the source describes the series beside it.
  state.insert(keys::marketOhlcv(kline->symbol, kline->interval), std::move(payload));
  state.insert(keys::marketOhlcvSource(kline->symbol, kline->interval), QStringLiteral("chart_window"));
}

// ---- Step state ----------------------------------------------------------------------

Value BlueprintLiveRuntimeManagerMarketData::runtimeBindingState(const BlueprintTradeMount& mount,
                                                                const BlueprintTradeRuntimeBinding& binding,
                                                                qint64 leverage) {
  // Symbol and interval go in as the mount and binding spell them; only the market type is
  // normalised, to "spot" or "futures" in the enum's own naming.
  Value state = Value::object({{keys::contextMountId, mount.id},
                               {keys::contextSymbol, mount.symbol},
                               {keys::contextAccountKey, binding.accountKey},
                               {keys::contextPlatform, binding.accountPlatform},
                               {keys::contextInterval, binding.interval},
                               {keys::contextMarketType, name(normalizeKlineMarketType(binding.marketType))}});
  // The same number goes under the context and risk keys, so a reader of any of the four sees one
  // leverage.
  for (const QString& key : {keys::contextLeverage, keys::contextMountLeverage, keys::riskLeverage,
                             keys::riskMountLeverage}) {
    state.insert(key, leverage);
  }
  return state;
}

Value BlueprintLiveRuntimeManagerMarketData::executionMarketSummary(const BlueprintTradeMount& mount,
                                                                   const BlueprintTradeRuntimeBinding& binding,
                                                                   const Value& state) {
  const QString symbol = normalizeKlineSymbol(mount.symbol);
  // The reported interval is only trimmed, so the log shows the binding's own spelling. An empty
  // one is reported empty though the series is looked up under "15m".
  const QString interval = binding.interval.trimmed();
  // Read under the key the writers use, so "1H" finds the "1h" series.
  const Value series = state.value(keys::marketOhlcv(symbol, normalizeKlineInterval(interval)));
  Value summary = Value::object({{QStringLiteral("symbol"), symbol},
                                 {QStringLiteral("interval"), interval},
                                 {QStringLiteral("hasOhlcv"), series.isMap()}});
  // Without a series the summary ends at three keys; the length and last-value keys exist only
  // when hasOhlcv is true.
  if (!series.isMap()) return summary;
  for (const char* field : {"open", "high", "low", "close", "volume", "time"}) {
    const Value entry = series.value(QString::fromLatin1(field));
    // A missing or non-sequence field reports length 0, which makes series of unequal length
    // visible in the log.
    summary.insert(QString::fromLatin1(field) + QStringLiteral("Length"),
                   static_cast<qint64>(isSequence(entry) ? entry.size() : 0));
  }
  summary.insert(QStringLiteral("lastClose"), lastElement(series.value(QStringLiteral("close"))));
  summary.insert(QStringLiteral("lastTime"), lastElement(series.value(QStringLiteral("time"))));
  return summary;
}

// ---- Retained chart subscriptions ------------------------------------------------------

bool BlueprintLiveRuntimeManagerMarketData::isNeeded(const BlueprintKlineBinding& binding,
                                                    const std::vector<BlueprintKlineBinding>& running) {
  // The interval takes no part: a mount keeps its symbol's charts of any interval.
  return std::any_of(running.begin(), running.end(), [&](const BlueprintKlineBinding& mount) {
    // The market type has to agree as well: a futures mount on a symbol does not hold that
    // symbol's spot chart.
    return mount.symbol == binding.symbol && mount.marketType == binding.marketType;
  });
}

bool BlueprintLiveRuntimeManagerMarketData::retain(const QString& interval, const QString& marketType,
                                                   const QString& symbol,
                                                   const std::vector<BlueprintKlineBinding>& running) {
  // False on any path means nothing was recorded, so the reference stays with the caller.
  if (!services_->hasKlineHub()) return false;
  const auto binding = klineBindingForSubscription(interval, marketType, symbol);
  if (!binding || !isNeeded(*binding, running)) return false;
  // Records are matched on the full binding, interval included, although isNeeded ignores it:
  // closing a "1m" and a "5m" chart of one symbol makes two records.
  const auto found = std::find_if(retained_.begin(), retained_.end(),
                                  [&](const BlueprintRetainedKlineSubscription& r) { return r.binding == *binding; });
  if (found != retained_.end()) {
    // Two closed charts on one stream give count 2, which release later turns into two unsubscribe
    // calls.
    ++found->count;
  } else {
    retained_.push_back(BlueprintRetainedKlineSubscription{1, *binding});
  }
  return true;
}

QCoro::Task<void> BlueprintLiveRuntimeManagerMarketData::releaseUnused(std::vector<BlueprintKlineBinding> running) {
  if (retained_.empty()) co_return;
  // Every record leaves the map before the first unsubscribe: a retain
  // while the hub answers starts a fresh record instead of joining one
  // that is being given back.
  std::vector<BlueprintRetainedKlineSubscription> unused;
  // The predicate also collects: a record is copied into the unused list just before true removes
  // it from retained_. A record still needed stays with its full count.
  std::erase_if(retained_, [&](const BlueprintRetainedKlineSubscription& record) {
    if (isNeeded(record.binding, running)) return false;
    unused.push_back(record);
    return true;
  });
  if (unused.empty()) co_return;
  // The coroutine gets its own copy of the shared pointer and the list itself, so nothing it reads
  // after a suspension belongs to this object.
  co_await release(services_, std::move(unused));
}

QCoro::Task<void> BlueprintLiveRuntimeManagerMarketData::releaseAll() {
  if (retained_.empty()) co_return;
  std::vector<BlueprintRetainedKlineSubscription> all = std::move(retained_);
  // A moved-from vector has no guaranteed content, so it is cleared before the await, during which
  // retain may already add new records.
  retained_.clear();
  co_await release(services_, std::move(all));
}

QCoro::Task<void> BlueprintLiveRuntimeManagerMarketData::release(
    std::shared_ptr<const Services> services, std::vector<BlueprintRetainedKlineSubscription> records) {
  for (const BlueprintRetainedKlineSubscription& record : records) {
    // Asked again for each record, because the hub may have gone while an earlier unsubscribe was
    // awaited. A record met without a hub is passed over.
    if (!services->hasKlineHub()) continue;
    // One call per counted reference, each awaited before the next starts.
    for (int i = 0; i < record.count; ++i) {
      try {
        co_await services->unsubscribeKline(record.binding.symbol, record.binding.interval);
      } catch (const std::exception& error) {
        // A failing hub ends this pass; the caller's start or stop stands.
        debugPrint(QStringLiteral("[BlueprintLiveRuntime][kline][release] ") + klineSubscriptionKey(record.binding) +
                   QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        co_return;
      }
    }
  }
}

}  // namespace kw
