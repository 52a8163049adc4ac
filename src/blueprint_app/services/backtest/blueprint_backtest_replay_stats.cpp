#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"

#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace kw::backtest_replay {

namespace {

const QString kPosition = QStringLiteral("position.");
const Key kIndexKey("backtest.index");
const Key kMarketTypeKey("context.marketType");
const Key kInitialCapitalKey("backtest.initialCapital");
const Key kMarginKey("backtest.margin");
const Key kLeverageKey("backtest.leverage");
const Key kRealizedKey("stats.realizedPnl");
const Key kUnrealizedKey("stats.unrealizedPnl");
const Key kEquityBaseKey("stats.equityBase");
const Key kEquityKey("stats.equity");
const Key kEquityPeakKey("stats.equityPeak");
const Key kMaxDrawdownKey("stats.maxDrawdownPct");
const Key kMarginBalanceKey("stats.marginBalance");
const Key kLiquidatedKey("stats.liquidated");

QString key3(const char* a, const QString& symbol, const char* b) {
  return QString::fromLatin1(a) + symbol + QString::fromLatin1(b);
}

// Whether elements 0..k of `numbers`, the real series `series`, are all
// finite; a cursor reads only what it has not read yet.
bool finiteThrough(const Value& series, const RealSeries& numbers, size_t k, BacktestPriceCursor* cursor) {
  if (!cursor) {
    for (size_t i = 0; i <= k; ++i)
      if (!std::isfinite(numbers[i])) return false;
    return true;
  }
  if (!cursor->series.sameRef(series) || cursor->size != numbers.size()) *cursor = {series, numbers.size()};
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  for (; cursor->scanned <= k && cursor->firstNonFinite == kNone; ++cursor->scanned)
    if (!std::isfinite(numbers[cursor->scanned])) cursor->firstNonFinite = cursor->scanned;
  return k < cursor->firstNonFinite;
}

// The symbol of a "position.<symbol>.<...>.qty" key (the text between its
// first two dots), none for any other key; no list of parts is made, as
// every key of the state passes here after every bar.
std::optional<QStringView> positionQtySymbol(const QString& key) {
  static constexpr char16_t kPrefix[] = u"position.";
  static constexpr char16_t kSuffix[] = u".qty";
  constexpr qsizetype prefix = 9;
  constexpr qsizetype suffix = 4;
  // "position.qty" is the shortest key with both ends (its dot shared).
  if (key.size() < prefix + suffix - 1 || key.front() != u'p') return std::nullopt;
  const QChar* text = key.constData();
  if (std::memcmp(text, kPrefix, prefix * sizeof(char16_t)) != 0 ||
      std::memcmp(text + key.size() - suffix, kSuffix, suffix * sizeof(char16_t)) != 0)
    return std::nullopt;
  const qsizetype dot = key.indexOf(u'.', prefix);
  if (dot < 0) return std::nullopt;  // two parts only
  return QStringView(key).mid(prefix, dot - prefix);
}

bool isSpotMarketType(const Value& marketType) {
  return runtime::valueText(marketType).trimmed().toLower() == QStringLiteral("spot");
}

// isSpotBacktestRuntime, the text's answer kept while the text stays.
bool spotRuntime(const Value& state, BacktestReplayCursor* cursor) {
  const Value& marketType = state.get(kMarketTypeKey);
  if (!cursor || !marketType.isString()) return isSpotMarketType(marketType);
  if (!cursor->marketTypeRead || cursor->marketType != marketType.stringRef()) {
    cursor->marketType = marketType.stringRef();
    cursor->spot = isSpotMarketType(marketType);
    cursor->marketTypeRead = true;
  }
  return cursor->spot;
}

double equityBase(const Value& state, bool spot) {
  if (!spot) return resolveBacktestConfiguredMargin(state);
  if (const double capital = toDouble(state.get(kInitialCapitalKey), 0.0); capital > 0) return capital;
  if (const double previous = toDouble(state.get(kEquityBaseKey), 0.0); previous > 0) return previous;
  return 10000.0;
}

// The series a symbol's price is read from: its closes, else its series.
template <typename K>
const Value& priceSeries(const Value& state, const K& close, const K& series) {
  const Value& closes = state.get(close);
  return closes.isNull() ? state.get(series) : closes;
}

// resolveBacktestCurrentPrice over the symbol's series.
double priceIn(const Value& state, const Value& series, BacktestPriceCursor* cursor) {
  // The finite numbers of the series (as toDoubleList reads them) at the
  // index, clamped to them; read in place, as this runs after every bar
  // over the whole history, and with a cursor only once.
  const qint64 wanted = toInt(state.get(kIndexKey), std::numeric_limits<qint64>::max());
  if (series.isIntSeries()) {
    const IntSeries& numbers = series.asIntSeries();
    if (numbers.empty()) return 0.0;
    return static_cast<double>(
        numbers[static_cast<size_t>(std::clamp<qint64>(wanted, 0, static_cast<qint64>(numbers.size()) - 1))]);
  }
  if (series.isRealSeries()) {
    const RealSeries& numbers = series.asRealSeries();
    if (numbers.empty()) return 0.0;
    const auto k = static_cast<size_t>(std::clamp<qint64>(wanted, 0, static_cast<qint64>(numbers.size()) - 1));
    // Nothing skipped up to k: the k-th finite number is element k.
    if (finiteThrough(series, numbers, k, cursor)) return numbers[k];
  }
  qint64 at = -1;
  double last = 0.0;
  const auto take = [&](double d) {
    if (!std::isfinite(d)) return false;
    last = d;
    return ++at >= wanted;
  };
  if (series.isRealSeries()) {
    for (const double d : series.asRealSeries())
      if (take(d)) return d;
  } else if (series.isList()) {
    for (const Value& item : series.asList())
      if (take(toDouble(item, std::nan("")))) return last;
  }
  return last;
}

// A position's unrealized result; the price is read only when it counts.
template <typename Price>
double unrealizedOf(double qty, double avg, bool spot, Price&& price) {
  if (qty == 0.0 || std::abs(qty) <= 1e-7) return 0.0;
  if (avg <= 0.0) return 0.0;
  const double current = price();
  if (current <= 0.0) return 0.0;
  if (spot) return qty <= 0 ? 0.0 : (current - avg) * std::abs(qty);
  return qty > 0 ? (current - avg) * std::abs(qty) : (avg - current) * std::abs(qty);
}

// The keys of the position a "qty" key names, made the first time it is
// met; the keys are met in the state's order, so the one after the last
// found is tried first.
BacktestPositionKeys& positionKeys(BacktestReplayCursor& cursor, const QString& qtyKey, QStringView symbol,
                                   size_t& next) {
  auto& known = cursor.positions;
  size_t at = next;
  if (at >= known.size() || known[at]->qtyKey != qtyKey) {
    at = 0;
    while (at < known.size() && known[at]->qtyKey != qtyKey) ++at;
  }
  if (at == known.size()) {
    const QString name = symbol.toString();
    known.push_back(std::make_unique<BacktestPositionKeys>(BacktestPositionKeys{
        qtyKey, Key(key3("position.", name, ".qty")), Key(key3("position.", name, ".avgPrice")),
        Key(key3("backtest.close.", name, "")), Key(key3("backtest.series.", name, "")), name, &cursor.prices[name]}));
  }
  next = at + 1;
  return *known[at];
}

double aggregateUnrealized(const Value& state, BacktestReplayCursor& cursor, bool spot) {
  double sum = 0.0;
  size_t next = 0;
  for (const auto& [key, item] : state.asMap()) {
    const std::optional<QStringView> symbol = positionQtySymbol(key);
    if (!symbol) continue;
    const BacktestPositionKeys& keys = positionKeys(cursor, key, *symbol, next);
    sum += unrealizedOf(toDouble(state.get(keys.qty)), toDouble(state.get(keys.avgPrice)), spot,
                        [&] { return priceIn(state, priceSeries(state, keys.close, keys.series), keys.price); });
  }
  return sum;
}

// A figure of the state, found where the cursor last found it when its
// entry there still has that very key text (see BacktestFigurePlace): a
// report reads eleven of them from a state of a few hundred keys, which a
// look-up hashed and probed for at every report.
const Value& figureOf(const Value& state, const Key& key, BacktestFigurePlace* place) {
  if (!place) return state.get(key);
  const ValueMap& entries = state.asMap();
  const auto& ordered = entries.values_container();
  if (place->at < ordered.size()) {
    const auto& [text, item] = ordered[place->at];
    if (text.constData() == place->key.constData() && text.size() == place->key.size()) return item;
  }
  const auto found = entries.find(key.text(), key.hash());
  if (found == entries.end()) {
    *place = {};
    static const Value none;
    return none;
  }
  *place = {static_cast<size_t>(found - entries.begin()), found->first};
  return found->second;
}

}  // namespace

qint64 toInt(const Value& value, qint64 fallback) {
  if (value.isNumber()) return runtime::toInt(value, fallback);
  if (value.isString()) {
    bool ok = false;
    const qint64 n = value.stringRef().trimmed().toLongLong(&ok, 10);
    return ok ? n : fallback;
  }
  return fallback;
}

double toDouble(const Value& value, double fallback) {
  if (value.isNumber()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double d = value.stringRef().trimmed().toDouble(&ok);
    return ok ? d : fallback;
  }
  return fallback;
}

std::vector<double> toDoubleList(const Value& value) {
  std::vector<double> out;
  if (value.isRealSeries()) {
    for (const double d : value.asRealSeries())
      if (std::isfinite(d)) out.push_back(d);
    return out;
  }
  if (value.isIntSeries()) {
    for (const qint64 n : value.asIntSeries()) out.push_back(static_cast<double>(n));
    return out;
  }
  if (!value.isList()) return out;
  out.reserve(value.asList().size());
  for (const Value& item : value.asList())
    if (const double d = toDouble(item, std::nan("")); std::isfinite(d)) out.push_back(d);
  return out;
}

bool isSpotBacktestRuntime(const Value& state) { return isSpotMarketType(state.get(kMarketTypeKey)); }

double resolveBacktestConfiguredMargin(const Value& state) {
  const double capital = toDouble(state.get(kInitialCapitalKey), 10000.0);
  const double margin = toDouble(state.get(kMarginKey), capital);
  const double leverage = std::clamp(toDouble(state.get(kLeverageKey), 10.0), 1.0, 125.0);
  return std::clamp(margin, 10.0, 1e9) / leverage;
}

double resolveBacktestEquityBase(const Value& state) { return equityBase(state, isSpotBacktestRuntime(state)); }

double resolveBacktestCurrentPrice(const Value& state, const QString& symbol, BacktestReplayCursor* cursor) {
  const Value& series = priceSeries(state, key3("backtest.close.", symbol, ""), key3("backtest.series.", symbol, ""));
  return priceIn(state, series, cursor ? &cursor->prices[symbol] : nullptr);
}

double resolveBacktestSymbolUnrealizedPnl(const Value& state, const QString& symbol, BacktestReplayCursor* cursor) {
  return unrealizedOf(toDouble(state.get(key3("position.", symbol, ".qty"))),
                      toDouble(state.get(key3("position.", symbol, ".avgPrice"))), spotRuntime(state, cursor),
                      [&] { return resolveBacktestCurrentPrice(state, symbol, cursor); });
}

double resolveBacktestAggregateUnrealizedPnl(const Value& state, BacktestReplayCursor* cursor) {
  if (cursor) return aggregateUnrealized(state, *cursor, spotRuntime(state, cursor));
  double sum = 0.0;
  for (const auto& [key, item] : state.asMap())
    if (const std::optional<QStringView> symbol = positionQtySymbol(key))
      sum += resolveBacktestSymbolUnrealizedPnl(state, symbol->toString());
  return sum;
}

double updateRealtimeBacktestStats(Value& state, BacktestReplayCursor* cursor) {
  // Nothing written here is read back for the market type or the margin.
  const bool spot = spotRuntime(state, cursor);
  const double margin = spot ? 0.0 : resolveBacktestConfiguredMargin(state);
  const double base = spot ? equityBase(state, true) : margin;
  const double realized = toDouble(state.get(kRealizedKey));
  const double unrealized =
      cursor ? aggregateUnrealized(state, *cursor, spot) : resolveBacktestAggregateUnrealizedPnl(state);
  state.insert(kUnrealizedKey, unrealized);
  state.insert(kEquityBaseKey, base);
  const double equity = base + realized + unrealized;
  state.insert(kEquityKey, equity);
  const double peak = std::max(toDouble(state.get(kEquityPeakKey), base), equity);
  state.insert(kEquityPeakKey, peak);
  const double drawdown = std::abs(peak) > 1e-7 ? std::clamp((peak - equity) / std::abs(peak) * 100.0, 0.0, 100.0) : 0.0;
  state.insert(kMaxDrawdownKey, std::max(toDouble(state.get(kMaxDrawdownKey), 0.0), drawdown));
  if (spot) {
    state.insert(kMarginBalanceKey, equity);
    state.insert(kLiquidatedKey, false);
  } else {
    const double marginBalance = margin + realized + unrealized;
    state.insert(kMarginBalanceKey, marginBalance);
    state.insert(kLiquidatedKey, marginBalance <= 1e-7);
  }
  return equity;
}

Value buildReplayProgressRuntimeState(const Value& state, const std::optional<Value>& scenePayload,
                                      BacktestReplayCursor* cursor) {
  static const std::array<Key, 11> figures = {
      kIndexKey,     kRealizedKey,   kUnrealizedKey,    kMaxDrawdownKey,   Key("stats.totalFees"), Key("stats.winTrades"),
      Key("stats.lossTrades"), kEquityKey, kEquityPeakKey, kMarginBalanceKey, kLiquidatedKey};
  // Sized up front for the figures, the scene and the position keys of a
  // symbol, so that a report's delta is not grown and placed again entry by
  // entry as its keys are added. The figures' entries are placed once, in
  // a map of the same size whose table and entries a delta's assignment
  // takes over in the room it has made: each figure's value then goes in
  // its place, no key looked for or placed. The entries stay under the
  // 1,008 bytes past which the C library serves a block from its sorted
  // bins: such a block first merges every small block freed since (the
  // last reports' maps and lists), and room for a few dozen position keys
  // made each report's delta pay for that merge, 6,500 instructions a block.
  constexpr size_t kFigures = std::tuple_size_v<std::remove_cvref_t<decltype(figures)>>;
  constexpr size_t kRoom = std::max<size_t>(kFigures + 1, 1000 / sizeof(std::pair<QString, Value>));
  static const ValueMap placed = [] {
    ValueMap out;
    out.reserve(kRoom);
    for (const Key& key : figures) out.emplace(key.text(), Value());
    return out;
  }();
  ValueMap sized;
  sized.reserve(kRoom);
  sized = placed;
  static_assert(kFigures == std::tuple_size_v<decltype(BacktestReplayCursor::figures)>);
  auto entry = sized.begin();
  for (size_t f = 0; f < kFigures; ++f)
    (entry++).value() = figureOf(state, figures[f], cursor ? &cursor->figures[f] : nullptr);
  Value out(std::move(sized));
  if (scenePayload && scenePayload->isMap() && scenePayload->size() > 0) {
    const QString mode = runtime::valueText(scenePayload->value(QStringLiteral("mode"))).trimmed().toLower();
    if (mode == QStringLiteral("full")) {
      if (const Value scene = scenePayload->value(QStringLiteral("scene")); scene.isMap())
        out.insert(QStringLiteral("chart.visual.scene"), scene);
    } else if (mode == QStringLiteral("patch")) {
      out.insert(QStringLiteral("chart.visual.scene.patch"), *scenePayload);
    }
  }
  // Positions are scalars; anything nested is copied so nothing stays shared.
  for (const auto& [key, item] : state.asMap())
    if (!key.isEmpty() && key.front() == u'p' && key.startsWith(kPosition)) out.insert(key, item.deepCopy());
  return out;
}

}  // namespace kw::backtest_replay
