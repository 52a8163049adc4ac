#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"

#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::backtest_replay {

namespace {

const QString kPosition = QStringLiteral("position.");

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

bool isSpotBacktestRuntime(const Value& state) {
  return runtime::valueText(state.value(QStringLiteral("context.marketType"))).trimmed().toLower() ==
         QStringLiteral("spot");
}

double resolveBacktestConfiguredMargin(const Value& state) {
  const double capital = toDouble(state.value(QStringLiteral("backtest.initialCapital")), 10000.0);
  const double margin = toDouble(state.value(QStringLiteral("backtest.margin")), capital);
  const double leverage = std::clamp(toDouble(state.value(QStringLiteral("backtest.leverage")), 10.0), 1.0, 125.0);
  return std::clamp(margin, 10.0, 1e9) / leverage;
}

double resolveBacktestEquityBase(const Value& state) {
  if (!isSpotBacktestRuntime(state)) return resolveBacktestConfiguredMargin(state);
  if (const double capital = toDouble(state.value(QStringLiteral("backtest.initialCapital")), 0.0); capital > 0)
    return capital;
  if (const double previous = toDouble(state.value(QStringLiteral("stats.equityBase")), 0.0); previous > 0)
    return previous;
  return 10000.0;
}

double resolveBacktestCurrentPrice(const Value& state, const QString& symbol, BacktestReplayCursor* cursor) {
  const Value& close = state.get(key3("backtest.close.", symbol, ""));
  const Value& series = close.isNull() ? state.get(key3("backtest.series.", symbol, "")) : close;
  // The finite numbers of the series (as toDoubleList reads them) at the
  // index, clamped to them; read in place, as this runs after every bar
  // over the whole history, and with a cursor only once.
  const qint64 wanted = toInt(state.value(QStringLiteral("backtest.index")), std::numeric_limits<qint64>::max());
  if (series.isIntSeries()) {
    const IntSeries& numbers = series.asIntSeries();
    if (numbers.empty()) return 0.0;
    return static_cast<double>(numbers[static_cast<size_t>(std::clamp<qint64>(wanted, 0, static_cast<qint64>(numbers.size()) - 1))]);
  }
  if (series.isRealSeries()) {
    const RealSeries& numbers = series.asRealSeries();
    if (numbers.empty()) return 0.0;
    const auto k = static_cast<size_t>(std::clamp<qint64>(wanted, 0, static_cast<qint64>(numbers.size()) - 1));
    // Nothing skipped up to k: the k-th finite number is element k.
    if (finiteThrough(series, numbers, k, cursor ? &cursor->prices[symbol] : nullptr)) return numbers[k];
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

double resolveBacktestSymbolUnrealizedPnl(const Value& state, const QString& symbol, BacktestReplayCursor* cursor) {
  const double qty = toDouble(state.value(key3("position.", symbol, ".qty")));
  const double avg = toDouble(state.value(key3("position.", symbol, ".avgPrice")));
  if (qty == 0.0 || std::abs(qty) <= 1e-7) return 0.0;
  if (avg <= 0.0) return 0.0;
  const double price = resolveBacktestCurrentPrice(state, symbol, cursor);
  if (price <= 0.0) return 0.0;
  if (isSpotBacktestRuntime(state)) return qty <= 0 ? 0.0 : (price - avg) * std::abs(qty);
  return qty > 0 ? (price - avg) * std::abs(qty) : (avg - price) * std::abs(qty);
}

double resolveBacktestAggregateUnrealizedPnl(const Value& state, BacktestReplayCursor* cursor) {
  double sum = 0.0;
  for (const auto& [key, item] : state.asMap()) {
    if (!key.startsWith(kPosition) || !key.endsWith(QStringLiteral(".qty"))) continue;
    const QStringList parts = key.split(u'.');
    if (parts.size() < 3) continue;
    sum += resolveBacktestSymbolUnrealizedPnl(state, parts[1], cursor);
  }
  return sum;
}

double updateRealtimeBacktestStats(Value& state, BacktestReplayCursor* cursor) {
  const double base = resolveBacktestEquityBase(state);
  const double realized = toDouble(state.value(QStringLiteral("stats.realizedPnl")));
  const double unrealized = resolveBacktestAggregateUnrealizedPnl(state, cursor);
  state.insert(QStringLiteral("stats.unrealizedPnl"), unrealized);
  state.insert(QStringLiteral("stats.equityBase"), base);
  const double equity = base + realized + unrealized;
  state.insert(QStringLiteral("stats.equity"), equity);
  const double peak = std::max(toDouble(state.value(QStringLiteral("stats.equityPeak")), base), equity);
  state.insert(QStringLiteral("stats.equityPeak"), peak);
  const double drawdown = std::abs(peak) > 1e-7 ? std::clamp((peak - equity) / std::abs(peak) * 100.0, 0.0, 100.0) : 0.0;
  state.insert(QStringLiteral("stats.maxDrawdownPct"),
               std::max(toDouble(state.value(QStringLiteral("stats.maxDrawdownPct")), 0.0), drawdown));
  if (isSpotBacktestRuntime(state)) {
    state.insert(QStringLiteral("stats.marginBalance"), equity);
    state.insert(QStringLiteral("stats.liquidated"), false);
  } else {
    const double marginBalance = resolveBacktestConfiguredMargin(state) + realized + unrealized;
    state.insert(QStringLiteral("stats.marginBalance"), marginBalance);
    state.insert(QStringLiteral("stats.liquidated"), marginBalance <= 1e-7);
  }
  return equity;
}

Value buildReplayProgressRuntimeState(const Value& state, const std::optional<Value>& scenePayload) {
  static const QStringList figures = {
      QStringLiteral("backtest.index"),     QStringLiteral("stats.realizedPnl"),  QStringLiteral("stats.unrealizedPnl"),
      QStringLiteral("stats.maxDrawdownPct"), QStringLiteral("stats.totalFees"),  QStringLiteral("stats.winTrades"),
      QStringLiteral("stats.lossTrades"),   QStringLiteral("stats.equity"),       QStringLiteral("stats.equityPeak"),
      QStringLiteral("stats.marginBalance"), QStringLiteral("stats.liquidated")};
  Value out = Value::map();
  for (const QString& key : figures) out.insert(key, state.value(key));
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
    if (key.startsWith(kPosition)) out.insert(key, item.deepCopy());
  return out;
}

}  // namespace kw::backtest_replay
