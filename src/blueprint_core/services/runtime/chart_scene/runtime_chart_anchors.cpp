#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kw::runtime {

namespace {

// The first of the keys present with a value; null when none is.
Value firstPresent(const Value& state, const QString& first, const QString& second) {
  const Value a = state.value(first);
  return a.isNull() ? state.value(second) : a;
}

qint64 clampIndex(qint64 index, qint64 size) { return std::clamp<qint64>(index, 0, size - 1); }

// t - n * interval, saturating instead of overflowing.
qint64 stepBack(qint64 t, qint64 barsAgo, qint64 intervalMs) {
  qint64 offset = 0;
  qint64 result = 0;
  if (__builtin_mul_overflow(barsAgo, intervalMs, &offset) || __builtin_sub_overflow(t, offset, &result))
    return (barsAgo > 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  return result;
}

Value liveCandles(const QString& symbol, const Value& state) {
  return state.value(keys::marketOhlcv(symbol, resolveChartLiveInterval(state)));
}

}  // namespace

namespace {

Value freshTimeAnchor(qint64 value) {
  static const ChartMapShape shape{"type", "value", "snap"};
  static const QString kTime = QStringLiteral("time");
  static const QString kNearest = QStringLiteral("nearest");
  return shape.make(kTime, value, kNearest);
}

}  // namespace

Value chartTimeAnchor(qint64 value) {
  if (!detail::copiesOnWrite()) return freshTimeAnchor(value);
  // Filed by time: a bar's anchor is asked for again while later bars are
  // drawn (a level's start some bars back, a box's left edge, a fill or an
  // order's bar), more apart than a handful of anchors made since; 256
  // keep a template's look-backs of a hundred bars and more from taking
  // each other's slots.
  struct Made {
    qint64 value = 0;
    Value anchor;
  };
  constexpr int kBits = 8;
  thread_local std::array<Made, size_t{1} << kBits> made;
  Made& slot = made[(static_cast<quint64>(value) * 0x9e3779b97f4a7c15ull) >> (64 - kBits)];
  if (slot.anchor.isNull() || slot.value != value) slot = {value, freshTimeAnchor(value)};
  return slot.anchor;
}

Value chartAnchorForTimestamp(qint64 timestampMs) { return chartTimeAnchor(std::max<qint64>(timestampMs, 0)); }

Value chartAnchorForBarsAgo(qint64 barsAgo, qint64 stepTimeMs, Value& state) {
  return chartTimeAnchor(resolveChartTimestampForBarsAgo(barsAgo, stepTimeMs, state));
}

namespace {

// resolveChartTimestampForBarsAgo for several counts, the state read once.
template <size_t N>
std::array<qint64, N> timestampsForBarsAgo(const std::array<qint64, N>& barsAgo, qint64 stepTimeMs, Value& state) {
  std::array<qint64, N> out{};
  // Far beyond any list: the clamps below then pick an end.
  const auto far = [](qint64 count) { return std::clamp<qint64>(count, -(qint64{1} << 40), qint64{1} << 40); };
  const ChartPrimarySymbol primary = chartPrimarySymbol(state);
  if (!primary.symbol.isEmpty()) {
    // Read in place when stored as integers, as a backtest keeps them.
    // The symbol's key is the cache's own while the symbol stays. One
    // thread-local block, so a call passes one guard of its first use.
    struct Reads {
      const Key* barTimesKey = nullptr;
      std::optional<ChartStateKey> barTimes;
      ChartStateKey index{keys::backtestIndex};
    };
    thread_local Reads reads;
    if (reads.barTimesKey != primary.barTimesKey) reads.barTimes.emplace(*(reads.barTimesKey = primary.barTimesKey));
    const Value* stored = reads.barTimes->find(state);
    const bool inPlace = stored && stored->isIntSeries();
    const Value copied = inPlace || !stored ? Value() : stateIntSeries(state, *primary.barTimesKey);
    const Value* series = inPlace ? stored : &copied;
    if (series->isIntSeries() && !series->asIntSeries().empty()) {
      const IntSeries& times = series->asIntSeries();
      const auto size = static_cast<qint64>(times.size());
      const qint64 current = clampIndex(toInt(reads.index.get(state), size - 1), size);
      for (size_t i = 0; i < N; ++i) out[i] = times[static_cast<size_t>(clampIndex(current - far(barsAgo[i]), size))];
      return out;
    }
    const QString symbol = primary.symbol;
    const std::vector<qint64> live = resolveChartLiveTimeline(symbol, state);
    if (!live.empty()) {
      const auto size = static_cast<qint64>(live.size());
      for (size_t i = 0; i < N; ++i) out[i] = live[static_cast<size_t>(clampIndex(size - 1 - far(barsAgo[i]), size))];
      return out;
    }
  }
  const Value interval = firstPresent(state, keys::backtestInterval, keys::contextInterval);
  // The engine's conversion reads anything unusable as one minute.
  const qint64 intervalMs = intervalToMilliseconds(interval.isNull() ? QStringLiteral("1m") : valueText(interval));
  for (size_t i = 0; i < N; ++i) out[i] = stepBack(stepTimeMs, barsAgo[i], intervalMs);
  return out;
}

}  // namespace

qint64 resolveChartTimestampForBarsAgo(qint64 barsAgo, qint64 stepTimeMs, Value& state) {
  return timestampsForBarsAgo<1>({barsAgo}, stepTimeMs, state)[0];
}

std::pair<qint64, qint64> resolveChartTimestampsForBarsAgo(qint64 first, qint64 second, qint64 stepTimeMs,
                                                           Value& state) {
  const auto both = timestampsForBarsAgo<2>({first, second}, stepTimeMs, state);
  return {both[0], both[1]};
}

QString resolveChartLiveInterval(const Value& state) {
  const Value interval = firstPresent(state, keys::contextInterval, keys::backtestInterval);
  const QString text = interval.isNull() ? QStringLiteral("1m") : valueText(interval).trimmed();
  if (text.endsWith(u'M')) return text.left(text.size() - 1).toLower() + u'M';
  return text.toLower();
}

std::vector<qint64> resolveChartLiveTimeline(const QString& symbol, const Value& state) {
  std::vector<qint64> out;
  const Value candles = liveCandles(symbol, state);
  if (!candles.isMap()) return out;
  const Value times = candles.value(QStringLiteral("time"));
  if (!isListLike(times)) return out;
  const auto size = static_cast<size_t>(times.size());
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const qint64 t = toInt(listElement(times, i), -1);
    if (t >= 0) out.push_back(t);
  }
  return out;
}

std::vector<double> resolveChartLiveOhlcvSeries(const QString& field, const QString& symbol, const Value& state) {
  std::vector<double> out;
  const Value candles = liveCandles(symbol, state);
  if (!candles.isMap()) return out;
  const Value series = candles.value(field);
  if (!isListLike(series)) return out;
  const auto size = static_cast<size_t>(series.size());
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const double v = toDouble(listElement(series, i), std::numeric_limits<double>::quiet_NaN());
    if (std::isfinite(v)) out.push_back(v);
  }
  return out;
}

qint64 resolveChartSeriesIndexForTimestamp(qint64 timestampMs, std::span<const qint64> times) {
  if (times.empty()) return -1;
  qint64 best = 0;
  // Unsigned distances: two far-apart 64-bit times do not overflow.
  auto distance = [&](qint64 t) {
    return t >= timestampMs ? static_cast<quint64>(t) - static_cast<quint64>(timestampMs)
                            : static_cast<quint64>(timestampMs) - static_cast<quint64>(t);
  };
  quint64 bestDistance = distance(times[0]);
  for (size_t i = 0; i < times.size(); ++i) {
    if (times[i] == timestampMs) return static_cast<qint64>(i);
    const quint64 d = distance(times[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<qint64>(i);
    }
  }
  return best;
}

namespace {

// Whether the series is strictly increasing, read once per series. With
// copy-on-write the memo holds the series it read: a write into it by
// anyone would have copied it first, so the same container is the same
// content. Without, a write in place would go unseen, so nothing is kept.
bool isStrictlyIncreasing(const Value& series) {
  struct Seen {
    Value held;
    bool increasing = false;
  };
  thread_local Seen seen;
  if (seen.held.sameRef(series)) return seen.increasing;
  const IntSeries& times = series.asIntSeries();
  seen.held = series;
  seen.increasing =
      std::adjacent_find(times.begin(), times.end(), [](qint64 a, qint64 b) { return b <= a; }) == times.end();
  return seen.increasing;
}

}  // namespace

qint64 resolveChartBarIndexForTimestamp(qint64 timestampMs, const Value& barTimes) {
  if (!barTimes.isIntSeries()) return -1;
  const IntSeries& times = barTimes.asIntSeries();
  if (times.empty() || !detail::copiesOnWrite() || !isStrictlyIncreasing(barTimes))
    return resolveChartSeriesIndexForTimestamp(timestampMs, times);
  // The scan's answer: the exact time, else the nearer neighbour, the
  // earlier one on a tie.
  const auto at = std::lower_bound(times.begin(), times.end(), timestampMs);
  const auto index = static_cast<qint64>(at - times.begin());
  if (at == times.end()) return index - 1;
  if (*at == timestampMs || index == 0) return index;
  const auto distance = [&](qint64 t) {
    return t >= timestampMs ? static_cast<quint64>(t) - static_cast<quint64>(timestampMs)
                            : static_cast<quint64>(timestampMs) - static_cast<quint64>(t);
  };
  return distance(*at) < distance(times[static_cast<size_t>(index - 1)]) ? index : index - 1;
}

}  // namespace kw::runtime
