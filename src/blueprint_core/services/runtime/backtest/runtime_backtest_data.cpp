#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/kept_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kw::runtime {
namespace {

// A cache entry's text, "a|b|c".
QString cacheEntry(std::initializer_list<QStringView> parts) {
  QString entry;
  bool first = true;
  for (QStringView part : parts) {
    if (!first) entry += u'|';
    entry += part;
    first = false;
  }
  return entry;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const BundlePtr& emptyBundle() {
  static const BundlePtr empty = std::make_shared<const BacktestOhlcvBundle>();
  return empty;
}

qint64 clampIndex(qint64 index, qint64 size) { return std::clamp<qint64>(index, 0, size - 1); }

// Integers of a list, unreadable and negative ones dropped.
IntSeries timesOf(const Value& list) {
  IntSeries out;
  out.reserve(static_cast<size_t>(list.size()));
  const size_t n = static_cast<size_t>(list.size());
  for (size_t i = 0; i < n; ++i) {
    const qint64 t = toInt(listElement(list, i), -1);
    if (t >= 0) out.push_back(t);
  }
  return out;
}

void cutTo(RealSeries& series, size_t n) { series.resize(n); }

BacktestOhlcvBundle aggregate(const BacktestOhlcvBundle& base, qint64 length) {
  BacktestOhlcvBundle out;
  qint64 lastBucket = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    const qint64 bucket = base.openTimes[i] / length;
    if (i == 0 || bucket != lastBucket) {
      out.open.push_back(base.open[i]);
      out.high.push_back(base.high[i]);
      out.low.push_back(base.low[i]);
      out.close.push_back(base.close[i]);
      out.volume.push_back(base.volume[i]);
      out.openTimes.push_back(bucket * length);
      out.closeTimes.push_back(bucket * length + length);
      lastBucket = bucket;
      continue;
    }
    if (base.high[i] > out.high.back()) out.high.back() = base.high[i];
    if (base.low[i] < out.low.back()) out.low.back() = base.low[i];
    out.close.back() = base.close[i];
    out.volume.back() += base.volume[i];
  }
  return out;
}

// Where the state's entries a read looks up at every bar stood the last
// time (see placedGet): the thread's reads mostly step one state.
struct StatePlaces {
  std::uint32_t index = 0, interval = 0;
  std::uint32_t visibleBar = 0, visibleMap = 0, sliceBar = 0, sliceMap = 0;
};
StatePlaces& statePlaces() {
  thread_local StatePlaces places;
  return places;
}

// The per-bar cache map under `mapKey`, emptied when the bar under `barKey`
// is not the current one (`sameBar` says which) but for the entry `kept`
// under copy-on-write when the map holds it alone: its value is the last
// bar's, to be written again in its place. The keys are looked for at
// `barPlace` and `mapPlace` first.
ValueMap& barCache(Value& state, const Key& barKey, std::uint32_t& barPlace, const Key& mapKey, std::uint32_t& mapPlace,
                   qint64 bar, const Key& kept, bool& sameBar) {
  sameBar = bar == toInt(placedGet(state, barKey, barPlace), -1);
  if (!sameBar) refillEntry(placedMember(state, barKey, barPlace), Value(bar));  // a number over one, in line
  // The state's own map: entries added to it stay cached.
  Value& map = placedMember(state, mapKey, mapPlace);
  if (!map.isMap() || (!sameBar && !kw::detail::copiesOnWrite())) {
    map = Value::map();
  } else if (!sameBar) {
    // Emptied in place, its room kept; a holder of the last bar's map gets
    // its own copy first under copy-on-write.
    ValueMap& cache = map.mutableMap();
    if (cache.size() != 1 || !sameKeyText(cache.begin()->first, kept.text())) cache.clear();
    return cache;
  }
  return map.mutableMap();
}

qint64 currentBar(const Value& state, qint64 size) {
  return toInt(placedGet(state, keys::backtestIndex, statePlaces().index), size - 1);
}

template <typename Series>
Value windowOf(const Series& list, qint64 visible, qint64 count) {
  if (count <= 0) return Value(Series{});
  const qint64 from = std::max<qint64>(0, visible - count + 1);
  return Value(Series(list.begin() + from, list.begin() + visible + 1));
}

// A real window stamped with where it starts in the run, so that it can move
// on with the bars (see keptWindow).
Value stampedWindowOf(const RealSeries& list, qint64 visible, qint64 count) {
  if (count <= 0) return Value(RealSeries{});
  const qint64 from = std::max<qint64>(0, visible - count + 1);
  return stampedSeries(RealSeries(list.begin() + from, list.begin() + visible + 1), static_cast<std::uint64_t>(from));
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Brings a stamped window of `list` to the one ending at `visible`: as it is
// when it already ends there, moved on by the bars since (slideSeries: a
// series node reading it then extends by those bars alone) when it ends
// earlier and still overlaps. False when it must be cut anew. Only this file
// stamps the cache's windows; its two ends are checked against the run as a
// guard. `stamp` is the window's; `holder`, when given, is not counted as
// another holder of it (see CandleWindowHolders).
bool keptWindow(Value& window, const SeriesStamp& stamp, const RealSeries& list, qint64 visible, qint64 count,
                const Value* holder) {
  if (count <= 0 || stamp.lineage == 0) return false;
  const RealSeries& kept = std::as_const(window).asRealSeries();  // a read: the & form is a writer
  const auto from = static_cast<std::uint64_t>(std::max<qint64>(0, visible - count + 1));
  const auto end = static_cast<std::uint64_t>(visible + 1);
  const std::uint64_t keptEnd = stamp.dropped + static_cast<std::uint64_t>(kept.size());
  if (stamp.dropped == from && keptEnd == end) return true;
  if (kept.empty() || stamp.dropped > from || keptEnd > end || from > keptEnd || keptEnd > list.size()) return false;
  if (!sameBits(kept.front(), list[stamp.dropped]) || !sameBits(kept.back(), list[keptEnd - 1])) return false;
  const auto drop = static_cast<size_t>(from - stamp.dropped);
  const std::span<const double> appended(list.data() + keptEnd, static_cast<size_t>(end - keptEnd));
  if (holder)
    slideSeries(window, drop, appended, *holder);
  else
    slideSeries(window, drop, appended);
  return true;
}

// What a candle read left as its opening times' window: the times of
// `list` from `from` on, `size` of them, in the block at `data`. A later
// read that finds that very block of that size there, its two ends the
// run's, knows what it holds without reading it through: only this file
// writes the cache's windows, and under copy-on-write a write into one
// another Value holds copies it first.
struct LeftTimes {
  const IntSeries* list = nullptr;  // null: nothing known
  const qint64* data = nullptr;
  size_t from = 0;
  size_t size = 0;
};

// Brings a kept window of the opening times to the one of `count` ending at
// `visible`: as it is when it holds those times already, moved on in place
// by one bar or grown at the start of the run when the times it holds are
// the new window's from its first on. False when it must be cut anew. The
// times carry no stamp, so the kept ones are compared with the run's, but
// where `left` tells what they are. Moved only under copy-on-write, where a
// write into a window someone else holds copies it first; `holder`, when
// given, is not counted as another holder of it (see CandleWindowHolders).
bool keptTimes(Value& window, const IntSeries& list, qint64 visible, qint64 count, const LeftTimes* left,
               const Value* holder) {
  if (count <= 0) return false;
  const auto from = static_cast<size_t>(std::max<qint64>(0, visible - count + 1));
  const auto end = static_cast<size_t>(visible + 1);
  const IntSeries& kept = std::as_const(window).asIntSeries();  // a read: the & form is a writer
  const size_t size = kept.size();
  const bool known = left && kw::detail::copiesOnWrite() && left->list == &list && left->data == kept.data() &&
                     left->size == size && size > 0 && left->from + size <= list.size() &&
                     kept.front() == list[left->from] && kept.back() == list[left->from + size - 1];
  const auto same = [&](size_t keptFrom, size_t listFrom, size_t n) {
    if (n == 0 || (known && left->from + keptFrom == listFrom)) return true;
    return std::memcmp(kept.data() + keptFrom, list.data() + listFrom, n * sizeof(qint64)) == 0;
  };
  if (end > list.size()) return false;
  const auto writable = [&]() -> IntSeries& {
    return holder ? mutableIntSeriesBeside(window, *holder) : window.mutableIntSeries();
  };
  if (size == end - from) {
    if (same(0, from, size)) return true;
    if (!kw::detail::copiesOnWrite()) return false;
    // The last bar's window: one bar less at the end, one more at the start.
    if (from == 0 || !same(1, from, size - 1) || kept.front() != list[from - 1]) return false;
    IntSeries& moved = writable();
    moved.dropHead(1);
    moved.push_back(list[end - 1]);
    return true;
  }
  // Still growing from the run's first bar.
  if (!kw::detail::copiesOnWrite() || from != 0 || size == 0 || size > end || !same(0, 0, size)) return false;
  IntSeries& grown = writable();
  grown.insert(grown.end(), list.begin() + static_cast<std::ptrdiff_t>(size),
               list.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

}  // namespace

QString resolveOhlcvTimeframe(const QString& fallback, const Value& requested) {
  // A candle node asks at every bar with the same texts (or a null): the
  // last answer is kept with them, held, so their blocks are no others'.
  struct Resolved {
    QString fallback;
    Value requested;
    QString timeframe;
  };
  thread_local std::optional<Resolved> last;
  const bool memo = requested.isNull() || requested.isString();
  if (memo && last && last->fallback.size() == fallback.size() &&
      (last->fallback.constData() == fallback.constData() || last->fallback == fallback) &&
      sameValueBits(last->requested, requested))
    return last->timeframe;
  const QString text = valueText(requested).trimmed().toLower();
  const bool usable = !text.isEmpty() && text != u"runtime" && text != u"context";
  QString timeframe = normalizeEventTimeframe(usable ? text : fallback);
  if (memo) last = Resolved{fallback, requested, timeframe};
  return timeframe;
}

QString backtestBaseTimeframe(const Value& state) {
  return resolveOhlcvTimeframe(QStringLiteral("1m"), state.value(keys::backtestInterval));
}

Value resolveBacktestParsedTimeline(Value& state, const QString& symbol) {
  const QString key = keys::runtimeTimeline(symbol);
  const Value stored = state.value(key);
  if (stored.isIntSeries()) return stored;
  const Value seeded = state.value(keys::backtestTime(symbol));
  const Value source = isListLike(stored) ? stored : seeded;
  Value parsed(isListLike(source) ? timesOf(source) : IntSeries{});
  state.insert(key, parsed);
  return parsed;
}

namespace {

// The run's base timeframe and the one a read asks for, resolved once per
// read and shared by its bundle, visible-index and window steps.
struct Timeframes {
  QString base;
  QString requested;
};

// The pair resolved for the state's interval and `requested`: the thread's
// memo of the last pair, or `own` when they are not texts (or nulls). Valid
// until the thread's next call.
const Timeframes& timeframesOf(const Value& state, const Value& requested, Timeframes& own) {
  // Both are texts read from the state or the node at every bar: the last
  // pair of texts (or nulls) is resolved once, and mostly told by the
  // texts' blocks.
  struct Resolved {
    Value interval;
    Value requested;
    Timeframes tf;
  };
  thread_local std::optional<Resolved> last;
  const Value& interval = placedGet(state, keys::backtestInterval, statePlaces().interval);
  const auto plain = [](const Value& v) { return v.isNull() || v.isString(); };
  const bool memo = plain(interval) && plain(requested);
  // Two nulls, or two texts alike (the same block mostly).
  const auto same = [](const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    const QString& x = a.stringRef();
    const QString& y = b.stringRef();
    return x.size() == y.size() && (x.constData() == y.constData() || x == y);
  };
  if (memo && last && same(last->interval, interval) && same(last->requested, requested)) return last->tf;
  QString base = backtestBaseTimeframe(state);
  QString resolved = resolveOhlcvTimeframe(base, requested);
  own = Timeframes{std::move(base), std::move(resolved)};
  if (!memo) return own;
  last = Resolved{interval, requested, own};
  return last->tf;
}

// The texts a read forms from its symbol and requested timeframe, made once
// with their hashes: a market node reads the same windows at every bar.
class ReadKeys {
 public:
  ReadKeys(const QString& symbol, const QString& requested)
      : symbol_(symbol),
        requested_(requested),
        bundle_(keys::runtimeBundle(symbol, requested)),
        visible_(cacheEntry({symbol, requested})) {}

  bool matches(const QString& symbol, const QString& requested) const {
    // Told by the texts' blocks first: a node hands the same texts at every
    // bar.
    return sameKeyText(symbol_, symbol) && sameKeyText(requested_, requested);
  }
  const Key& bundle() const { return bundle_; }
  // Where the bundle stood in the state the last time (see placedGet).
  std::uint32_t& bundlePlace() const { return bundlePlace_; }
  const Key& visible() const { return visible_; }
  // The window cache entry of a field ("time" for the opening times) and
  // candle count; valid until the next call.
  const Key& window(const QString& field, qint64 count) {
    for (const Window& known : windows_)
      if (known.count == count && known.field == field) return known.key;
    if (windows_.size() >= kKeptWindows) windows_.erase(windows_.begin());
    Key key(cacheEntry({symbol_, field, requested_, QString::number(count)}));
    return windows_.emplace_back(Window{field, count, std::move(key)}).key;
  }
  // The entries of the five fields and the opening times of one candle
  // read, in BacktestCandleWindows' order, kept for the last count asked
  // with the places in the window cache where they stood the last time: a
  // market node reads them all at every bar, and the cache keeps its
  // windows in their order from bar to bar.
  struct CandleEntries {
    std::array<Key, 6> keys;
    std::array<std::uint32_t, 6> places{};
    LeftTimes times;  // the opening times' window the last read left
  };
  CandleEntries& candleWindows(qint64 count) {
    if (!candles_ || candles_->first != count) {
      static const QString fields[] = {QStringLiteral("close"), QStringLiteral("open"),   QStringLiteral("high"),
                                       QStringLiteral("low"),   QStringLiteral("volume"), QStringLiteral("time")};
      // Each a copy: a later window() call may move the one before.
      const auto at = [&](size_t i) { return Key(window(fields[i], count)); };
      candles_.emplace(count, CandleEntries{{at(0), at(1), at(2), at(3), at(4), at(5)}, {}, {}});
    }
    return candles_->second;
  }

  // The keys of this symbol and timeframe, kept for the last few: valid
  // until the thread's next call, which may let go of them.
  static ReadKeys& of(const QString& symbol, const Timeframes& tf) {
    thread_local std::vector<std::unique_ptr<ReadKeys>> kept;
    for (const auto& known : kept)
      if (known->matches(symbol, tf.requested)) return *known;
    if (kept.size() >= kKeptReads) kept.erase(kept.begin());
    return *kept.emplace_back(std::make_unique<ReadKeys>(symbol, tf.requested));
  }

 private:
  static constexpr size_t kKeptReads = 8;
  static constexpr size_t kKeptWindows = 16;
  struct Window {
    QString field;
    qint64 count = 0;
    Key key;
  };
  QString symbol_;
  QString requested_;
  Key bundle_;
  mutable std::uint32_t bundlePlace_ = 0;
  Key visible_;
  std::vector<Window> windows_;
  std::optional<std::pair<qint64, CandleEntries>> candles_;
};

// The bundle of the read, kept in the state under its key (built there when
// none is), borrowed from the state, which holds it; `shared`, when given,
// shares it as well.
const BacktestOhlcvBundle& bundleIn(Value& state, const QString& symbol, const Timeframes& tf, const ReadKeys& keys,
                                    BundlePtr* shared) {
  const Key& key = keys.bundle();
  // The object kept there is told by its exact type in line, as a bundle
  // is built here; any other kind of object by a cast, as before.
  const Value& held = placedGet(state, key, keys.bundlePlace());
  if (const RunObject* object = borrowedObject(held)) {
    if (typeid(*object) == typeid(BacktestOhlcvBundle)) {
      if (shared) *shared = std::static_pointer_cast<const BacktestOhlcvBundle>(held.asObject());
      return static_cast<const BacktestOhlcvBundle&>(*object);
    }
    if (const auto* cached = dynamic_cast<const BacktestOhlcvBundle*>(object)) {
      if (shared) *shared = std::dynamic_pointer_cast<const BacktestOhlcvBundle>(held.asObject());
      return *cached;
    }
  }
  const auto empty = [&]() -> const BacktestOhlcvBundle& {
    if (shared) *shared = emptyBundle();
    return *emptyBundle();
  };

  // Copies: the bundle outlives any later change of the seeded series.
  auto seeded = [&](const QString& seriesKey) {
    const Value series = stateSeries(state, seriesKey);
    return series.asRealSeries();
  };
  BacktestOhlcvBundle bars;
  bars.close = seeded(keys::backtestClose(symbol));
  bars.open = seeded(keys::backtestOpen(symbol));
  bars.high = seeded(keys::backtestHigh(symbol));
  bars.low = seeded(keys::backtestLow(symbol));
  bars.volume = seeded(keys::backtestVolume(symbol));
  const Value timeline = resolveBacktestParsedTimeline(state, symbol);
  bars.openTimes = timeline.asIntSeries();
  if (bars.close.empty() || bars.openTimes.empty()) return empty();

  size_t n = std::min(bars.close.size(), bars.openTimes.size());
  for (const RealSeries* s : {&bars.open, &bars.high, &bars.low, &bars.volume}) {
    if (!s->empty()) n = std::min(n, s->size());
  }
  for (RealSeries* s : {&bars.open, &bars.high, &bars.low}) {
    if (s->empty()) *s = bars.close;
  }
  if (bars.volume.empty()) bars.volume.assign(n, 0.0);
  for (RealSeries* s : {&bars.open, &bars.high, &bars.low, &bars.close, &bars.volume}) cutTo(*s, n);
  bars.openTimes.resize(n);

  const qint64 baseLength = intervalToMilliseconds(tf.base);
  const qint64 requestedLength = intervalToMilliseconds(tf.requested);
  std::shared_ptr<BacktestOhlcvBundle> bundle;
  if (baseLength >= requestedLength || tf.base == tf.requested) {
    bars.closeTimes.reserve(n);
    for (qint64 t : bars.openTimes) bars.closeTimes.push_back(t + baseLength);
    bundle = std::make_shared<BacktestOhlcvBundle>(std::move(bars));
  } else {
    bundle = std::make_shared<BacktestOhlcvBundle>(aggregate(bars, requestedLength));
  }
  state.insert(key, Value(std::shared_ptr<RunObject>(bundle)));
  // Windows kept over bars may have been cut from a bundle this one replaces.
  if (state.contains(keys::runtimeSliceCacheMap)) state.member(keys::runtimeSliceCacheMap) = Value::map();
  if (shared) *shared = bundle;
  return *bundle;
}

qint64 visibleIndexFor(const BacktestOhlcvBundle& bundle, Value& state, const QString& symbol, const Timeframes& tf,
                       const ReadKeys& keys, qint64 bar) {
  const qint64 n = static_cast<qint64>(bundle.size());
  if (n == 0) return -1;
  const Key& entry = keys.visible();
  bool sameBar = false;
  StatePlaces& places = statePlaces();
  ValueMap& cache = barCache(state, keys::runtimeVisibleIndexCacheBar, places.visibleBar,
                             keys::runtimeVisibleIndexCacheMap, places.visibleMap, bar, entry, sameBar);
  if (sameBar) {
    if (const auto it = cache.find(entry.text(), entry.hash()); it != cache.end() && it->second.isInt())
      return std::clamp<qint64>(it->second.toInt(), -1, n - 1);
  }
  qint64 visible = 0;
  if (sameKeyText(tf.requested, tf.base)) {
    visible = clampIndex(bar, n);
  } else {
    const Value timeline = resolveBacktestParsedTimeline(state, symbol);
    const IntSeries& times = timeline.asIntSeries();
    if (times.empty()) {
      if (!sameBar) cache.clear();  // the last bar's entry it kept
      return n - 1;
    }
    const qint64 size = static_cast<qint64>(times.size());
    // Without an index the run stands at its last base bar.
    const qint64 baseBar = toInt(state.value(keys::backtestIndex), size - 1);
    const qint64 closesBy = times[clampIndex(baseBar, size)] + intervalToMilliseconds(tf.base);
    const auto after = std::upper_bound(bundle.closeTimes.begin(), bundle.closeTimes.end(), closesBy);
    visible = static_cast<qint64>(after - bundle.closeTimes.begin()) - 1;
  }
  // A read alone at every bar writes its entry again where it stands.
  if (cache.size() == 1 && sameKeyText(cache.begin()->first, entry.text()))
    refillEntry(cache.begin().value(), Value(visible));
  else
    cache[entry.text()] = visible;
  return visible;
}

// The window cache: the windows read at the current bar, the same object for
// every read there. At a new bar the stamped real windows stay, to be moved on
// by keptWindow as they are read, and under copy-on-write the opening times'
// windows, moved on by keptTimes; the rest is cut anew. `bar` is the
// current one.
ValueMap& sliceCache(Value& state, qint64 bar) {
  StatePlaces& places = statePlaces();
  const bool sameBar = bar == toInt(placedGet(state, keys::runtimeSliceCacheBar, places.sliceBar), -1);
  if (!sameBar) refillEntry(placedMember(state, keys::runtimeSliceCacheBar, places.sliceBar), Value(bar));
  // The state's own map, a new one at a new bar as before: the windows it
  // takes over stay shared with the last bar's map, which keeps them as they
  // were (a window moved on while another holds it is a copy).
  Value& map = placedMember(state, keys::runtimeSliceCacheMap, places.sliceMap);
  if (!map.isMap()) {
    map = Value::map();
  } else if (!sameBar && kw::detail::copiesOnWrite()) {
    // Under copy-on-write the map is filtered in place: a holder of the
    // last bar's map gets its own copy first, so it keeps it as it was.
    ValueMap& cache = map.mutableMap();
    // The opening times' windows stay too, to be moved on by keptTimes.
    for (auto it = cache.begin(); it != cache.end();)
      it = it->second.isIntSeries() || seriesStamp(it->second).lineage != 0 ? std::next(it) : cache.erase(it);
  } else if (!sameBar) {
    const ValueMap& last = std::as_const(map).asMap();
    ValueMap kept;
    kept.reserve(last.size());
    for (const auto& [entry, window] : last)
      if (seriesStamp(window).lineage != 0) kept.insert(std::make_pair(entry, window));
    map = Value(std::move(kept));
  }
  return map.mutableMap();
}

}  // namespace

BundlePtr resolveBacktestOhlcvBundle(Value& state, const QString& symbol, const Value& requestedTimeframe) {
  Timeframes own;
  const Timeframes& tf = timeframesOf(state, requestedTimeframe, own);
  BundlePtr shared;
  bundleIn(state, symbol, tf, ReadKeys::of(symbol, tf), &shared);
  return shared;
}

qint64 resolveBacktestBundleVisibleIndex(const BacktestOhlcvBundle& bundle, Value& state, const QString& symbol,
                                         const Value& requestedTimeframe) {
  Timeframes own;
  const Timeframes& tf = timeframesOf(state, requestedTimeframe, own);
  return visibleIndexFor(bundle, state, symbol, tf, ReadKeys::of(symbol, tf),
                         currentBar(state, static_cast<qint64>(bundle.size())));
}

namespace {

const RealSeries& fieldOf(const BacktestOhlcvBundle& bundle, const QString& field) {
  return field == u"open"     ? bundle.open
         : field == u"high"   ? bundle.high
         : field == u"low"    ? bundle.low
         : field == u"volume" ? bundle.volume
                              : bundle.close;
}

// One read's bundle, its visible bar and the bar's window cache, resolved
// once and shared by the fields it slices.
class SliceReader {
 public:
  // With `share`, the reader shares the bundle (window() hands it out);
  // else it borrows it from the state.
  SliceReader(Value& state, const QString& symbol, const Value& timeframe, bool share = false)
      : state_(state),
        symbol_(symbol),
        tf_(timeframesOf(state, timeframe, ownTimeframes_)),
        keys_(ReadKeys::of(symbol, tf_)),
        bundle_(&bundleIn(state, symbol, tf_, keys_, share ? &shared_ : nullptr)) {}

  const BacktestOhlcvBundle& bundle() const { return *bundle_; }

  Value reals(const QString& field, qint64 count) {
    const RealSeries& list = fieldOf(*bundle_, field);
    if (list.empty() || !resolveVisible()) return Value(RealSeries{});
    std::uint32_t place = 0;
    return reals(list, keys_.window(field, count), count, place, nullptr);
  }

  // The five fields and the opening times at one candle count.
  BacktestCandleWindows candles(qint64 count, const CandleWindowHolders* holders) {
    // A bundle is empty in all its series or in none, its times too.
    if (bundle_->close.empty() || !resolveVisible()) {
      static const Value noReals{RealSeries{}};
      static const Value noTimes{IntSeries{}};
      return {noReals, noReals, noReals, noReals, noReals, noTimes};
    }
    ReadKeys::CandleEntries& entries = keys_.candleWindows(count);
    // Each is brought to the visible bar first: a window cut anew enters
    // the cache, which may move its entries. Then, where one entered, all
    // are found where they stand, at their places; where none did (the
    // cache holds as many entries as before, as nothing here takes one
    // out), each is where its read left it.
    const RealSeries* lists[] = {&bundle_->close, &bundle_->open, &bundle_->high, &bundle_->low, &bundle_->volume};
    const size_t held = cache_->size();
    std::array<const Value*, 6> read{};
    const auto holder = [&](size_t i) { return holders ? (*holders)[i] : nullptr; };
    for (size_t i = 0; i < std::size(lists); ++i)
      read[i] = &reals(*lists[i], entries.keys[i], count, entries.places[i], holder(i));
    read[5] = &times(entries.keys[5], count, entries.places[5], &entries.times, holder(5));
    if (cache_->size() != held)
      for (size_t i = 0; i < read.size(); ++i) read[i] = &placed(entries.keys[i], entries.places[i])->second;
    return {*read[0], *read[1], *read[2], *read[3], *read[4], *read[5]};
  }

  BacktestSeriesWindow window(const QString& field, qint64 count) {
    const RealSeries& list = fieldOf(*bundle_, field);
    if (list.empty() || !resolveVisible() || count <= 0) return {};
    const qint64 from = std::max<qint64>(0, visible_ - count + 1);
    return {shared_, &list, from, visible_ - from + 1};
  }

  Value times(qint64 count) {
    if (bundle_->openTimes.empty() || !resolveVisible()) return Value(IntSeries{});
    static const QString kTime = QStringLiteral("time");
    std::uint32_t place = 0;
    return times(keys_.window(kTime, count), count, place, nullptr, nullptr);
  }

 private:
  // The cache's entry under `entry`, looked for first at `place`, where it
  // stood the last time (kept there when found elsewhere). The cache's keys
  // are the entries' own texts, shared: a hit is told by the pointer, in
  // line (a candle read asks six times a bar).
  [[gnu::always_inline]] ValueMap::iterator placed(const Key& entry, std::uint32_t& place) {
    if (place < cache_->size()) {
      const auto at = cache_->begin() + place;
      if (at->first.constData() == entry.text().constData() && at->first.size() == entry.text().size()) return at;
    }
    return findElsewhere(entry, place);
  }
  ValueMap::iterator findElsewhere(const Key& entry, std::uint32_t& place) {
    const auto it = cache_->find(entry.text(), entry.hash());
    if (it != cache_->end()) place = static_cast<std::uint32_t>(it - cache_->begin());
    return it;
  }

  // The window of `list` under `entry` at the visible bar (resolved);
  // `holder` as CandleWindowHolders says.
  const Value& reals(const RealSeries& list, const Key& entry, qint64 count, std::uint32_t& place,
                     const Value* holder) {
    if (auto it = placed(entry, place); it != cache_->end()) {
      // Unstamped ones were put there at this bar.
      if (it->second.isRealSeries()) {
        if (const SeriesStamp stamp = seriesStamp(it->second);
            stamp.lineage == 0 || keptWindow(it.value(), stamp, list, visible_, count, holder))
          return it->second;
      }
      if (it->second.isList()) {
        RealSeries converted;
        for (const Value& v : it->second.asList()) {
          const double d = toDouble(v, kNaN);
          if (!std::isnan(d)) converted.push_back(d);
        }
        it.value() = Value(std::move(converted));
        return it->second;
      }
    }
    Value& window = (*cache_)[entry.text()];
    window = stampedWindowOf(list, visible_, count);
    return window;
  }

  // The opening times' window under `entry` at the visible bar (resolved),
  // told by `left` where it was left by the last read (which it updates);
  // `holder` as CandleWindowHolders says.
  const Value& times(const Key& entry, qint64 count, std::uint32_t& place, LeftTimes* left, const Value* holder) {
    const IntSeries& list = bundle_->openTimes;
    const auto leaving = [&](const Value& window) -> const Value& {
      if (!left) return window;
      const IntSeries& times = window.asIntSeries();
      const auto from = static_cast<size_t>(std::max<qint64>(0, visible_ - count + 1));
      *left = LeftTimes{&list, times.data(), from, times.size()};
      return window;
    };
    if (auto it = placed(entry, place); it != cache_->end()) {
      if (it->second.isIntSeries() && keptTimes(it.value(), list, visible_, count, left, holder))
        return leaving(it->second);
      if (it->second.isList()) {
        // Times of its own, not known to be the run's.
        if (left) *left = LeftTimes{};
        it.value() = Value(timesOf(it->second));
        return it->second;
      }
    }
    Value& window = (*cache_)[entry.text()];
    window = windowOf(list, visible_, count);
    return leaving(window);
  }

  // False when no bar is visible yet.
  bool resolveVisible() {
    if (!cache_) {
      // The current bar, read once for both caches.
      const qint64 bar = currentBar(state_, static_cast<qint64>(bundle_->size()));
      visible_ = visibleIndexFor(*bundle_, state_, symbol_, tf_, keys_, bar);
      if (visible_ < 0) return false;
      cache_ = &sliceCache(state_, bar);
    }
    return visible_ >= 0;
  }

  Value& state_;
  const QString& symbol_;
  Timeframes ownTimeframes_;  // tf_ where the memo does not keep them
  const Timeframes& tf_;
  ReadKeys& keys_;  // nothing the reader calls asks for other keys
  BundlePtr shared_;                   // the bundle, where the reader shares it
  const BacktestOhlcvBundle* bundle_;  // the state holds it
  qint64 visible_ = -1;
  ValueMap* cache_ = nullptr;  // shared with the state, which keeps it alive
};

}  // namespace

Value resolveBacktestSeriesSlice(const QString& field, qint64 count, Value& state, const QString& symbol,
                                 const Value& timeframe) {
  return SliceReader(state, symbol, timeframe).reals(field, count);
}

BacktestSeriesWindow resolveBacktestSeriesWindow(const QString& field, qint64 count, Value& state,
                                                 const QString& symbol, const Value& timeframe) {
  return SliceReader(state, symbol, timeframe, true).window(field, count);
}

Value resolveBacktestTimelineSlice(qint64 count, Value& state, const QString& symbol, const Value& timeframe) {
  return SliceReader(state, symbol, timeframe).times(count);
}

BacktestCandleWindows resolveBacktestCandleWindows(qint64 count, Value& state, const QString& symbol,
                                                   const Value& timeframe, const CandleWindowHolders* holders) {
  return SliceReader(state, symbol, timeframe).candles(count, holders);
}

Value buildSyntheticOhlcvFromClose(const RealSeries& close, qint64 stepTimeMs, const QString& timeframe) {
  const qint64 length = std::max<qint64>(intervalToMilliseconds(timeframe), 1);
  const qint64 period = stepTimeMs / length;
  const qint64 count = static_cast<qint64>(close.size());
  RealSeries open, high, low, volume;
  IntSeries time;
  for (qint64 i = 0; i < count; ++i) {
    const double c = close[static_cast<size_t>(i)];
    const double p = i == 0 ? c : close[static_cast<size_t>(i - 1)];
    const double spread = std::max(std::max(std::abs(c - p) * 0.5, c * 0.0006), 0.0001);
    open.push_back(p);
    high.push_back(std::max(p, c) + spread);
    low.push_back(std::max(std::min(p, c) - spread, 0.0001));
    volume.push_back(spread * 1000);
    time.push_back(length * (period + i - count + 1));
  }
  return Value::object({{QStringLiteral("open"), Value(std::move(open))},
                        {QStringLiteral("high"), Value(std::move(high))},
                        {QStringLiteral("low"), Value(std::move(low))},
                        {QStringLiteral("close"), Value(RealSeries(close))},
                        {QStringLiteral("volume"), Value(std::move(volume))},
                        {QStringLiteral("time"), Value(std::move(time))}});
}

RealSeries mockSeries(int count, qint64 stepTimeMs, const QString& symbol) {
  qint64 seed = 0;
  for (QChar c : symbol) seed += c.unicode();
  const double base = static_cast<double>(seed % 50000 + 9000);
  // The phase is never negative, also before 1970.
  const double phase = static_cast<double>(((stepTimeMs / 1000) % 360 + 360) % 360);
  RealSeries out;
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    out.push_back(std::sin((phase + i) / 8) * base * 0.002 + base + (i - count / 2.0) * 0.35);
  }
  return out;
}

BacktestMockBar mockBar(qint64 stepTimeMs, const QString& symbol) {
  const RealSeries series = mockSeries(8, stepTimeMs, symbol);
  const auto [low, high] = std::minmax_element(series.begin(), series.end());
  return {series.front(), *high * 1.0005, *low * 0.9995, series.back()};
}

double mockPrice(qint64 stepTimeMs, const QString& symbol) { return mockSeries(1, stepTimeMs, symbol).front(); }

double resolveBacktestOrMockPrice(qint64 stepTimeMs, const QString& runtimeMode, Value& state, const QString& symbol) {
  if (runtimeMode == u"backtest") {
    // The key made once per symbol text, the last symbol's kept on the
    // thread with the place it stood (nodes and orders mostly ask for one
    // symbol, told by its text's block); any series but a real one is read
    // as stateSeries reads (and keeps) it.
    struct SeriesKey {
      QString symbol;
      Key key;
      std::uint32_t place = 0;
    };
    thread_local std::optional<SeriesKey> last;
    if (!last || !sameKeyText(last->symbol, symbol))
      last.emplace(SeriesKey{symbol, nodeKey(keys::backtestSeries, symbol), 0});
    const Key& key = last->key;
    const Value& stored = placedGet(state, key, last->place);
    Value read;  // the series that is no real one, as stateSeries reads it
    const RealSeries& closes =
        (stored.isRealSeries() ? stored : (read = stateSeries(state, key.text()))).asRealSeries();
    if (!closes.empty()) {
      const qint64 n = static_cast<qint64>(closes.size());
      return closes[static_cast<size_t>(clampIndex(currentBar(state, n), n))];
    }
  }
  return mockPrice(stepTimeMs, symbol);
}

}  // namespace kw::runtime
