#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_market.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_market_snapshot.h"
#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"  // the plan pointer the step holds
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/kept_map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

const QString kDefaultSymbol = QStringLiteral("BTCUSDT");
constexpr qint64 kMinCandles = 20;
constexpr qint64 kMaxCandles = 1500;
constexpr qint64 kFallbackIntervalMs = 60'000;
constexpr double kFlatThreshold = 1e-7;
constexpr double kBacktestPlaceholderBalance = 10000.0;

// The candidate normalised, empty when it is blank. A text is read in
// place.
QString symbolOf(const Value& candidate) {
  return candidate.isString() ? normalizeSymbol(candidate.stringRef()) : normalizeSymbol(valueText(candidate));
}

// symbolOf for the texts one reader hands, the last one's answer kept with
// it (held, so no other text takes its block): the run's symbol entries
// and a node's symbol input are the same text at every step, mostly in the
// same block. The answer stands until the next call.
class SymbolMemo {
 public:
  const QString& of(const Value& candidate) {
    if (!candidate.isString()) {
      raw_ = QString();
      symbol_ = symbolOf(candidate);
    } else if (raw_.isNull() || !sameKeyText(raw_, candidate.stringRef())) {
      raw_ = candidate.stringRef();
      symbol_ = symbolOf(candidate);
    }
    return symbol_;
  }

 private:
  QString raw_;  // null: nothing kept
  QString symbol_;
};

// The first candidate that is not blank, normalised; else `fallback`.
QString firstSymbol(std::initializer_list<const Value*> candidates, const QString& fallback) {
  for (const Value* candidate : candidates) {
    QString symbol = symbolOf(*candidate);
    if (!symbol.isEmpty()) return symbol;
  }
  return fallback;
}

// A node's inputs: its input map, or the view it reads them from instead.
struct MarketInputs {
  const Value& map;
  const RuntimeNodeInputs* read;
  const Value& get(const Key& key) const { return nodeInput(map, read, key); }
};

// The input and parameter names the nodes read at every evaluation.
const Key kSymbolName{QStringLiteral("symbol")};
const Key kTimeframeName{QStringLiteral("timeframe")};

// Where the run's entries the nodes read at every evaluation stood in the
// state the last time (see placedGet): the thread's nodes mostly step one
// state.
struct RunPlaces {
  std::uint32_t contextSymbol = 0, backtestSymbol = 0, contextInterval = 0, backtestInterval = 0, marketType = 0;
};
RunPlaces& runPlaces() {
  thread_local RunPlaces places;
  return places;
}

// Whether two texts are alike, told by their blocks first, in line (as a
// kept map's keys are): the nodes are handed the same texts at every step.
[[gnu::always_inline]] inline bool sameText(const QString& a, const QString& b) { return sameKeyText(a, b); }

// Whether `value` reads as a blank text once trimmed; a text is read in
// place.
bool blankText(const Value& value) {
  if (value.isNull()) return true;
  if (!value.isString()) return valueText(value).trimmed().isEmpty();
  const QString& text = value.stringRef();
  return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isSpace(); });
}

// The input's symbol, else the run's: the state is read only when the
// input is blank.
QString inputOrContextSymbol(const MarketInputs& inputs, const Value& state) {
  QString symbol = symbolOf(inputs.get(kSymbolName));
  return !symbol.isEmpty()
             ? symbol
             : firstSymbol({&placedGet(state, keys::contextSymbol, runPlaces().contextSymbol)}, kDefaultSymbol);
}

void noteInvented(RuntimeStep& step, const QString& symbol) {
  if (!step.isBacktest() && !step.syntheticPriceSymbols.contains(symbol)) step.syntheticPriceSymbols << symbol;
}

}  // namespace

double resolveNodePrice(RuntimeStep& step, const QString& symbol) {
  // A backtest's snapshot quotes nothing: its empty map is not searched.
  const Value& prices = step.snapshot.prices;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double quoted = prices.size() > 0 ? resolveMarketPrice(prices, symbol, kNaN) : kNaN;
  if (!std::isnan(quoted)) return quoted;
  noteInvented(step, symbol);
  return resolveBacktestOrMockPrice(step.nowMs, step.mode, step.state, symbol);
}

namespace {

Value flatPosition() {
  return Value::object({{QStringLiteral("size"), 0.0}, {QStringLiteral("side"), QStringLiteral("flat")}});
}

Value evaluateSymbolSelector(RuntimeStep& step, bool eventActive) {
  // The mode's own symbol, else the other, else the default: the other is
  // read only when the mode's own is blank.
  RunPlaces& places = runPlaces();
  const auto read = [&](bool backtest) -> const Value& {
    return backtest ? placedGet(step.state, keys::backtestPrimarySymbol, places.backtestSymbol)
                    : placedGet(step.state, keys::contextSymbol, places.contextSymbol);
  };
  thread_local SymbolMemo ownMemo, otherMemo;
  const QString* chosen = &ownMemo.of(read(step.isBacktest()));
  if (chosen->isEmpty()) chosen = &otherMemo.of(read(!step.isBacktest()));
  const QString& symbol = chosen->isEmpty() ? kDefaultSymbol : *chosen;
  // Written only when the state holds another: it stays from step to step,
  // mostly the very text the step reads (told by its block first).
  if (const Value& held = placedGet(step.state, keys::contextSymbol, places.contextSymbol);
      !held.isString() || !sameText(held.stringRef(), symbol))
    step.state.insert(keys::contextSymbol, symbol);
  static const QString kKeys[] = {QStringLiteral("eventOut"), QStringLiteral("symbol")};
  if (step.output && kw::detail::copiesOnWrite()) {
    // A run selects the same symbol at every step: under copy-on-write, in a
    // step that keeps its outputs, the two maps a symbol can give (a flag
    // each) are kept on the thread and serve every selector, as flag
    // outputs do (see boolOutputMap), where each refilled its own map. The
    // maps are read, never written; a symbol of another text makes its own.
    struct Shared {
      QString symbol;
      std::array<Value, 2> maps;  // false, true
    };
    thread_local Shared shared;
    if (!sameText(shared.symbol, symbol) || shared.maps[0].isNull()) {
      const auto made = [&](bool active) { return Value::object({{kKeys[0], active}, {kKeys[1], symbol}}); };
      shared = Shared{symbol, {made(false), made(true)}};
    }
    return shared.maps[eventActive];
  }
  const Value active(eventActive);
  const Value text(symbol);
  const Value* const values[] = {&active, &text};
  return outputMap(step.output, kKeys, values);
}

// The six candle series of one "market.get_ohlcv" evaluation, cut to its
// candle count.
struct Candles {
  qint64 count = 0;
  RealSeries open, high, low, close, volume;
  IntSeries time;

  template <typename Series>
  Series tail(Series series) const {
    if (static_cast<qint64>(series.size()) > count) series.erase(series.begin(), series.end() - count);
    return series;
  }
  // Field conversions are the state series' own: a scratch map lends them.
  RealSeries readReals(const Value& field) const {
    Value scratch = Value::object({{QStringLiteral("v"), field}});
    const Value series = stateSeries(scratch, QStringLiteral("v"));
    return tail(series.asRealSeries());
  }
  IntSeries readInts(const Value& field) const {
    Value scratch = Value::object({{QStringLiteral("v"), field}});
    const Value series = stateIntSeries(scratch, QStringLiteral("v"));
    return tail(series.asIntSeries());
  }
  void applyPayload(const Value& payload) {
    open = readReals(payload.value(QStringLiteral("open")));
    high = readReals(payload.value(QStringLiteral("high")));
    low = readReals(payload.value(QStringLiteral("low")));
    close = readReals(payload.value(QStringLiteral("close")));
    volume = readReals(payload.value(QStringLiteral("volume")));
    time = readInts(payload.value(QStringLiteral("time")));
  }
};

void readBacktestCandles(RuntimeStep& step, Candles& c, const BacktestCandleWindows& windows,
                         const QString& timeframe) {
  c.close = windows.close.asRealSeries();
  c.open = windows.open.asRealSeries();
  c.high = windows.high.asRealSeries();
  c.low = windows.low.asRealSeries();
  c.volume = windows.volume.asRealSeries();
  c.time = windows.time.asIntSeries();
  if (c.open.empty()) c.open = c.close;
  if (c.high.empty()) c.high = c.close;
  if (c.low.empty()) c.low = c.close;
  if (c.time.empty() && !c.close.empty()) {
    qint64 interval = intervalToMilliseconds(timeframe);
    if (interval < 1) interval = kFallbackIntervalMs;
    const qint64 anchor = interval * (step.nowMs / interval);
    const qint64 n = static_cast<qint64>(c.close.size());
    for (qint64 i = 0; i < n; ++i) c.time.push_back(anchor - (n - i - 1) * interval);
  }
}

void readLiveCandles(RuntimeStep& step, Candles& c, const QString& symbol, const QString& timeframe) {
  // The state entry is the host's chart window only while the host says so;
  // once this node wrote its own bundle, reading it back would freeze the
  // candles at an earlier step.
  const Value stored = step.state.value(keys::marketOhlcv(symbol, timeframe));
  if (stored.isMap() && valueText(step.state.value(keys::marketOhlcvSource(symbol, timeframe))) ==
                            QStringLiteral("chart_window"))
    c.applyPayload(stored);
  const QString& interval = step.context().interval;
  const QString primary = BlueprintRuntimeMarketSnapshot::ohlcvKey(timeframe, c.count, symbol);
  const QString secondary = BlueprintRuntimeMarketSnapshot::ohlcvKey(interval, c.count, symbol);
  const bool other = timeframe != interval;
  if (c.close.empty()) {
    Value payload = step.snapshot.candlePayloads.value(primary);
    if (payload.isNull() && other) payload = step.snapshot.candlePayloads.value(secondary);
    if (payload.isMap()) c.applyPayload(payload);
  }
  if (c.close.empty()) {
    c.close = c.readReals(step.snapshot.closeSeries.value(primary));
    if (c.close.empty() && other) c.close = c.readReals(step.snapshot.closeSeries.value(secondary));
  }
}

// The state keys of one symbol's candles in one timeframe, made once with
// their hashes: a market node writes both at every evaluation.
struct OhlcvKeys {
  QString symbol;
  QString timeframe;
  Key bundle;
  Key source;
  std::uint32_t bundlePlace = 0, sourcePlace = 0;  // where they stood in the state (see placedGet)
};

OhlcvKeys& ohlcvKeys(const QString& symbol, const QString& timeframe) {
  constexpr std::size_t kKept = 16;
  thread_local std::vector<OhlcvKeys> kept;
  for (OhlcvKeys& known : kept)
    if (sameText(known.symbol, symbol) && sameText(known.timeframe, timeframe)) return known;
  if (kept.size() >= kKept) kept.erase(kept.begin());
  return kept.emplace_back(OhlcvKeys{symbol, timeframe, Key(keys::marketOhlcv(symbol, timeframe)),
                                     Key(keys::marketOhlcvSource(symbol, timeframe)), 0, 0});
}

// The candle series a "market.get_ohlcv" evaluation publishes, where they
// stand, as a backtest's window read gives them.
using CandleSeries = BacktestCandleWindows;

// The outputs a candle read publishes: "series" (the closes), the bundle's
// fields, the timeframe and the bundle itself. The bundle is outputs 1 to 8.
const std::array<QString, 11>& candleOutputs() {
  static const std::array<QString, 11> outputs{
      QStringLiteral("series"), QStringLiteral("open"),      QStringLiteral("high"),  QStringLiteral("low"),
      QStringLiteral("close"),  QStringLiteral("hlc3"),      QStringLiteral("ohlc4"), QStringLiteral("volume"),
      QStringLiteral("time"),   QStringLiteral("timeframe"), QStringLiteral("ohlcv")};
  return outputs;
}
constexpr std::size_t kBundleFrom = 1;
constexpr std::size_t kBundleSize = 8;

// The state's bundle entries that hold the windows a backtest read moves on
// (see CandleWindowHolders), and its midpoints, which move on beside them:
// the entries of a bundle this node wrote, when the state alone holds it.
struct BundleHolders {
  CandleWindowHolders windows{};  // close, open, high, low, volume, time
  const Value* hlc3 = nullptr;
  const Value* ohlc4 = nullptr;
};

// The holders of `bundle`, a map in the state's own map (held by it alone);
// false when the bundle is not the node's eight entries in their order or
// another Value holds it too, as then a holder of one of its windows might
// be reached through that Value.
bool bundleHolders(const Value& bundle, BundleHolders& out) {
  if (!bundle.isMap() || !holdsAlone(bundle)) return false;
  const ValueMap& held = bundle.asMap();
  if (held.size() != kBundleSize) return false;
  const std::array<QString, 11>& outputs = candleOutputs();
  for (std::size_t i = 0; i < kBundleSize; ++i)
    if (!sameKeyText(held.nth(i)->first, outputs[kBundleFrom + i])) return false;
  const auto at = [&](std::size_t i) { return &held.nth(i)->second; };
  // The bundle's order: open, high, low, close, hlc3, ohlc4, volume, time.
  out.windows = {at(3), at(0), at(1), at(2), at(6), at(7)};
  out.hlc3 = at(4);
  out.ohlc4 = at(5);
  return true;
}

// Writes the bundle and its source to the state under `stateKeys` and gives
// the node's outputs, `timeframe` among them. `holders`, when given, are
// the bundle's entries the read left holding its windows.
Value publishCandles(RuntimeStep& step, OhlcvKeys& stateKeys, const Value& timeframe, const CandleSeries& c,
                     const BundleHolders* holders = nullptr);

// What a candle read resolves from its node's params, its symbol input (a
// text that names a symbol), its requested timeframe (a text or null) and
// the interval it falls back on: its symbol, timeframe, candle count and
// state keys. A node asks with the same params and texts at every bar, so
// the last few are kept on the thread, told by the params held (the very
// same) and the texts (mostly by their blocks).
struct ResolvedRead {
  Value params;
  QString symbolInput;
  Value requestedInput;
  QString interval;
  QString symbol;
  QString timeframe;
  Value timeframeValue;
  qint64 count = 0;
  OhlcvKeys stateKeys;
};

// The kept read of these params, symbol input, requested input and interval;
// null when none is kept.
ResolvedRead* keptRead(std::vector<ResolvedRead>& kept, const Value& params, const Value& symbolInput,
                       const Value& requestedInput, const QString& interval) {
  if (!symbolInput.isString() || !(requestedInput.isNull() || requestedInput.isString())) return nullptr;
  for (ResolvedRead& read : kept) {
    if (!read.params.sameRef(params) || !sameText(read.symbolInput, symbolInput.stringRef()) ||
        !sameText(read.interval, interval) || read.requestedInput.isNull() != requestedInput.isNull())
      continue;
    if (requestedInput.isNull() || sameText(read.requestedInput.stringRef(), requestedInput.stringRef())) return &read;
  }
  return nullptr;
}

Value publishRead(RuntimeStep& step, Candles& c, const QString& symbol, const QString& timeframe, OhlcvKeys& stateKeys,
                  const Value& timeframeValue);

Value evaluateGetOhlcv(RuntimeStep& step, const MarketInputs& inputs, const BlueprintNodeInstance& node) {
  // Read in place: nothing is written before the timeframe is resolved.
  const Value& symbolInput = inputs.get(kSymbolName);
  const Value& requestedInput = inputs.get(kTimeframeName);
  const QString* contextInterval = &step.context().interval;
  QString contextText;  // a candidate that is not a text, as text
  RunPlaces& places = runPlaces();
  for (const Value* candidate : {&placedGet(step.state, keys::contextInterval, places.contextInterval),
                                 &placedGet(step.state, keys::backtestInterval, places.backtestInterval)}) {
    if (blankText(*candidate)) continue;
    if (!candidate->isString()) contextText = valueText(*candidate);
    contextInterval = candidate->isString() ? &candidate->stringRef() : &contextText;
    break;
  }
  constexpr std::size_t kKeptReads = 4;
  thread_local std::vector<ResolvedRead> kept;
  ResolvedRead* read = keptRead(kept, node.params(), symbolInput, requestedInput, *contextInterval);
  if (!read) {
    QString symbol = inputOrContextSymbol(inputs, step.state);
    const Value& requested = requestedInput.isNull() ? node.params().get(kTimeframeName) : requestedInput;
    QString timeframe = resolveOhlcvTimeframe(*contextInterval, requested);
    static const Key kLimit{QStringLiteral("limit")};
    const qint64 count = std::clamp<qint64>(toInt(node.params().get(kLimit), 200), kMinCandles, kMaxCandles);
    const OhlcvKeys& stateKeys = ohlcvKeys(symbol, timeframe);
    // Kept only where the symbol comes from the input's text alone.
    const bool keep = symbolInput.isString() && !symbolOf(symbolInput).isEmpty() &&
                      (requestedInput.isNull() || requestedInput.isString());
    ResolvedRead made{keep ? node.params() : Value(),
                      keep ? symbolInput.stringRef() : QString(),
                      keep ? requestedInput : Value(),
                      keep ? *contextInterval : QString(),
                      std::move(symbol),
                      timeframe,
                      Value(timeframe),
                      count,
                      stateKeys};
    if (keep) {
      if (kept.size() >= kKeptReads) kept.erase(kept.begin());
      read = &kept.emplace_back(std::move(made));
    } else {
      thread_local std::optional<ResolvedRead> once;
      read = &once.emplace(std::move(made));
    }
  }
  // The kept read's, valid through this evaluation: nothing below reads
  // another.
  const QString& symbol = read->symbol;
  const QString& timeframe = read->timeframe;
  const Value& timeframeValue = read->timeframeValue;
  OhlcvKeys& stateKeys = read->stateKeys;

  if (step.isBacktest()) {
    // The state's bundle from the last step is written again below; its
    // windows are let go of first, so that the window cache, moving them on
    // by a bar, finds them held by itself alone and writes them in place.
    // Nothing reads the bundle back in a backtest.
    // A bundle that the state alone holds keeps its windows instead: held
    // by it and the cache alone, they are moved on in place all the same,
    // and the bundle then holds them already.
    BundleHolders holders;
    const BundleHolders* lent = nullptr;
    if (kw::detail::copiesOnWrite()) {
      const Key& bundleKey = stateKeys.bundle;
      std::uint32_t& place = stateKeys.bundlePlace;
      if (const Value& held = placedGet(step.state, bundleKey, place); held.isMap()) {
        // The state's own map first, so that a bundle another copy of the
        // state reaches is held twice.
        Value& bundle = placedMember(step.state, bundleKey, place);
        if (bundleHolders(bundle, holders))
          lent = &holders;
        else
          releaseOutputMap(bundle);
      }
    }
    const BacktestCandleWindows windows =
        resolveBacktestCandleWindows(read->count, step.state, symbol, timeframeValue, lent ? &lent->windows : nullptr);
    // Whole backtest windows go out as they are, shared with the bar's
    // window cache rather than copied; the node only reads them. They are
    // real series, the times an integer series, as the read gives them.
    if (!windows.close.asRealSeries().empty() && !windows.open.asRealSeries().empty() &&
        !windows.high.asRealSeries().empty() && !windows.low.asRealSeries().empty() &&
        !windows.volume.asRealSeries().empty() && !windows.time.asIntSeries().empty())
      return publishCandles(step, stateKeys, timeframeValue, windows, lent);
    Candles c;
    c.count = read->count;
    readBacktestCandles(step, c, windows, timeframe);
    return publishRead(step, c, symbol, timeframe, stateKeys, timeframeValue);
  }
  Candles c;
  c.count = read->count;
  readLiveCandles(step, c, symbol, timeframe);
  return publishRead(step, c, symbol, timeframe, stateKeys, timeframeValue);
}

// The candles read, completed where they lack a series (mock closes, the
// rest around the closes), published.
Value publishRead(RuntimeStep& step, Candles& c, const QString& symbol, const QString& timeframe, OhlcvKeys& stateKeys,
                  const Value& timeframeValue) {
  if (c.close.empty()) {
    c.close = mockSeries(static_cast<int>(c.count), step.nowMs, symbol);
    noteInvented(step, symbol);
  }
  if (c.open.empty() || c.high.empty() || c.low.empty() || c.volume.empty() || c.time.empty()) {
    const Value synthetic = buildSyntheticOhlcvFromClose(c.close, step.nowMs, timeframe);
    const ValueMap& fields = synthetic.asMap();
    c.open = fields.at(QStringLiteral("open")).asRealSeries();
    c.high = fields.at(QStringLiteral("high")).asRealSeries();
    c.low = fields.at(QStringLiteral("low")).asRealSeries();
    c.volume = fields.at(QStringLiteral("volume")).asRealSeries();
    c.time = fields.at(QStringLiteral("time")).asIntSeries();
  }
  const Value close(std::move(c.close)), open(std::move(c.open)), high(std::move(c.high)), low(std::move(c.low)),
      volume(std::move(c.volume)), time(std::move(c.time));
  return publishCandles(step, stateKeys, timeframeValue, {close, open, high, low, volume, time});
}

// hlc3 and ohlc4 of the windows' elements [from, to), appended.
void appendMidpoints(const CandleSeries& c, std::size_t from, std::size_t to, RealSeries& hlc3, RealSeries& ohlc4) {
  const RealSeries& open = c.open.asRealSeries();
  const RealSeries& high = c.high.asRealSeries();
  const RealSeries& low = c.low.asRealSeries();
  const RealSeries& close = c.close.asRealSeries();
  for (std::size_t i = from; i < to; ++i) {
    hlc3.push_back((high[i] + low[i] + close[i]) / 3);
    ohlc4.push_back((open[i] + high[i] + low[i] + close[i]) / 4);
  }
}

// The stamps and sizes of the four windows the midpoints are computed
// from: open, high, low and close, real series all.
using WindowStamps = std::array<SeriesStamp, 4>;
using WindowSizes = std::array<std::size_t, 4>;
WindowStamps stampsOf(const CandleSeries& c) {
  return {seriesStamp(c.open), seriesStamp(c.high), seriesStamp(c.low), seriesStamp(c.close)};
}
WindowSizes sizesOf(const CandleSeries& c) {
  return {c.open.asRealSeries().size(), c.high.asRealSeries().size(), c.low.asRealSeries().size(),
          c.close.asRealSeries().size()};
}

// The head elements the four windows (`stamps` theirs) dropped since `m`
// was computed, when their stamps say each is m's window moved on by the
// same bars.
std::optional<std::size_t> movedOnFrom(const RuntimeRunScratch::Midpoints& m, const WindowStamps& stamps,
                                       const WindowSizes& sizes) {
  const std::size_t kept = m.hlc3.asRealSeries().size();
  std::optional<std::size_t> drops;
  for (std::size_t i = 0; i < m.stamps.size(); ++i) {
    if (m.sizes[i] != kept) return std::nullopt;
    const auto d = stamps[i].dropsSince(m.stamps[i], kept, sizes[i]);
    if (!d || (drops && *d != *drops)) return std::nullopt;
    drops = d;
  }
  return drops;
}

// Whether `m` was computed from these very windows (`stamps` theirs): the
// ones it holds, or four stamped ones with the stamps and sizes m's had (a
// stamped window's lineage, start and size tell what it holds).
bool computedFrom(const RuntimeRunScratch::Midpoints& m, const CandleSeries& c, const WindowStamps& stamps,
                  const WindowSizes& sizes) {
  if (sameSeriesRef(m.close, c.close) && sameSeriesRef(m.open, c.open) && sameSeriesRef(m.high, c.high) &&
      sameSeriesRef(m.low, c.low) && c.close.isRealSeries())
    return true;
  for (std::size_t i = 0; i < stamps.size(); ++i)
    if (stamps[i].lineage == 0 || stamps[i].lineage != m.stamps[i].lineage ||
        stamps[i].dropped != m.stamps[i].dropped || m.sizes[i] != sizes[i])
      return false;
  return true;
}

// The windows `m` was computed from: their stamps and sizes, and the
// windows themselves where any carries no stamp, as only the very same
// ones tell then.
void holdWindows(RuntimeRunScratch::Midpoints& m, const CandleSeries& c, const WindowStamps& stamps,
                 const WindowSizes& sizes) {
  const bool stamped = std::all_of(stamps.begin(), stamps.end(), [](const SeriesStamp& s) { return s.lineage != 0; });
  if (stamped) {
    for (Value* held : {&m.open, &m.high, &m.low, &m.close})
      if (!held->isNull()) *held = Value();
  } else {
    m.open = c.open;
    m.high = c.high;
    m.low = c.low;
    m.close = c.close;
  }
  m.stamps = stamps;
  m.sizes = sizes;
}

// The hlc3 and ohlc4 series of the windows, from the run's memo when the
// same windows were published before; windows moved on from memoised ones
// move their midpoints on by the same bars, so that a series node reading
// them extends in turn. Every element is computed as a fresh one would be.
// `holders`, when given, hold the midpoints beside the memo (see
// BundleHolders).
const RuntimeRunScratch::Midpoints& midpointsOf(RuntimeStep& step, const CandleSeries& c,
                                                const BundleHolders* holders) {
  constexpr std::size_t kKept = 4;
  auto& memo = step.scratch->midpoints;
  const WindowStamps stamps = stampsOf(c);
  const WindowSizes sizes = sizesOf(c);
  for (const auto& m : memo)
    if (computedFrom(m, c, stamps, sizes)) return m;
  const std::size_t n = *std::min_element(sizes.begin(), sizes.end());
  for (auto& m : memo) {
    const auto drops = movedOnFrom(m, stamps, sizes);
    if (!drops) continue;
    const std::size_t kept = m.hlc3.asRealSeries().size();
    const std::size_t from = kept - std::min(*drops, kept);
    if (from > n) continue;
    // The new elements, in room kept from bar to bar.
    thread_local RealSeries hlc3, ohlc4;
    hlc3.clear();
    ohlc4.clear();
    appendMidpoints(c, from, n, hlc3, ohlc4);
    if (holders) {
      slideSeries(m.hlc3, *drops, hlc3, *holders->hlc3);
      slideSeries(m.ohlc4, *drops, ohlc4, *holders->ohlc4);
    } else {
      slideSeries(m.hlc3, *drops, hlc3);
      slideSeries(m.ohlc4, *drops, ohlc4);
    }
    holdWindows(m, c, stamps, sizes);
    return m;
  }
  RealSeries hlc3, ohlc4;
  hlc3.reserve(n);
  ohlc4.reserve(n);
  appendMidpoints(c, 0, n, hlc3, ohlc4);
  if (memo.size() >= kKept) memo.erase(memo.begin());
  RuntimeRunScratch::Midpoints& made = memo.emplace_back();
  made.hlc3 = stampedSeries(std::move(hlc3));
  made.ohlc4 = stampedSeries(std::move(ohlc4));
  holdWindows(made, c, stamps, sizes);
  return made;
}

Value publishCandles(RuntimeStep& step, OhlcvKeys& stateKeys, const Value& timeframe, const CandleSeries& c,
                     const BundleHolders* holders) {
  const std::array<QString, 11>& kOutputs = candleOutputs();
  static const QString kRuntime = QStringLiteral("runtime");
  const RuntimeRunScratch::Midpoints& midpoints = midpointsOf(step, c, holders);
  Value& slot = placedMember(step.state, stateKeys.bundle, stateKeys.bundlePlace);
  const std::array<const Value*, 11> values{&c.close,         &c.open,   &c.high, &c.low,     &c.close, &midpoints.hlc3,
                                            &midpoints.ohlc4, &c.volume, &c.time, &timeframe, &slot};
  // The state's bundle is refilled in place. Under copy-on-write a map
  // someone else still holds is copied first; with shared references
  // another copy of the state may hold it, so it is made anew.
  // Lent to the read, its entries that hold their windows already (moved on
  // in place) stay as they are.
  if (!kw::detail::copiesOnWrite()) slot = Value();
  if (holders) {
    // The entries are the read's windows and midpoints, all series: one
    // that holds the very series already is left as it is.
    ValueMap& bundle = slot.mutableMap();  // held alone (bundleHolders)
    for (std::size_t i = 0; i < kBundleSize; ++i)
      if (Value& entry = bundle.nth(i).value(); !sameSeriesRef(entry, *values[kBundleFrom + i]))
        refillEntry(entry, *values[kBundleFrom + i]);
  } else {
    refillKeptMap(slot, std::span<const QString>(kOutputs).subspan(kBundleFrom, kBundleSize),
                  std::span<const Value* const>(values).subspan(kBundleFrom, kBundleSize));
  }
  Value fresh;
  Value outputs = refillReleasedMap(step.output ? step.output->kept() : fresh, kOutputs, values);
  // After the outputs, which read the bundle in its slot: a new entry may
  // move the state's entries. The source is written only when it says
  // otherwise: it stays "runtime" from bar to bar.
  if (const Value& source = placedGet(step.state, stateKeys.source, stateKeys.sourcePlace);
      !source.isString() || !sameText(source.stringRef(), kRuntime))
    step.state.insert(stateKeys.source, kRuntime);
  return outputs;
}

Value evaluateAccountSnapshot(RuntimeStep& step, bool eventActive) {
  const QString symbol =
      firstSymbol({&step.state.get(keys::contextSymbol), &step.state.get(keys::backtestPrimarySymbol)}, {});
  const Value& account = step.snapshot.account;
  if (!step.isBacktest() && account.isMap() && account.size() > 0) {
    const Value balance = account.contains(QStringLiteral("balance"))
                              ? account.value(QStringLiteral("balance"))
                              : Value::object({{QStringLiteral("usdt"), 0.0}});
    return Value::object(
        {{QStringLiteral("eventOut"), eventActive},
         {QStringLiteral("balance"), balance},
         {QStringLiteral("position"),
          normalizeAccountSnapshotPositionForSymbol(account.value(QStringLiteral("position")), symbol)}});
  }
  return Value::object({{QStringLiteral("eventOut"), eventActive},
                        {QStringLiteral("balance"), Value::object({{QStringLiteral("usdt"), kBacktestPlaceholderBalance}})},
                        {QStringLiteral("position"), flatPosition()}});
}

// The state keys of one symbol's position, made once with their hashes: a
// position node reads them at every evaluation. They are the position
// book's own (nodeKey), whose texts the state's entries hold once the book
// wrote them: a read where they stood ends at the texts' blocks.
struct PositionKeys {
  QString symbol;
  Key qty;
  Key avgPrice;
  Key openTimeMs;
  std::array<std::uint32_t, 3> places{};  // where they stood in the state (see placedGet)
};

// Whether the run's market type reads "spot" once trimmed and lower-cased;
// the answer for the last text is kept, as the run hands the same text at
// every step.
bool spotMarket(const Value& type) {
  if (!type.isString()) return valueText(type).trimmed().toLower() == u"spot";
  thread_local std::optional<std::pair<QString, bool>> last;
  const QString& text = type.stringRef();
  if (!last || !sameText(last->first, text)) last.emplace(text, text.trimmed().toLower() == u"spot");
  return last->second;
}

PositionKeys& positionKeys(const QString& symbol) {
  constexpr std::size_t kKept = 16;
  thread_local std::vector<PositionKeys> kept;
  for (PositionKeys& known : kept)
    if (sameText(known.symbol, symbol)) return known;
  if (kept.size() >= kKept) kept.erase(kept.begin());
  return kept.emplace_back(PositionKeys{symbol,
                                        nodeKey(&keys::positionQty, symbol),
                                        nodeKey(&keys::positionAvgPrice, symbol),
                                        nodeKey(&keys::positionOpenTimeMs, symbol),
                                        {}});
}

Value evaluatePositionState(RuntimeStep& step, const MarketInputs& inputs) {
  const Value& state = step.state;
  // The input's symbol, else the run's, else the backtest's: the state is
  // read only when the input is blank.
  thread_local SymbolMemo inputMemo;
  const QString& input = inputMemo.of(inputs.get(kSymbolName));
  QString fallback;
  const QString& symbol =
      input.isEmpty()
          ? (fallback = firstSymbol({&state.get(keys::contextSymbol), &state.get(keys::backtestPrimarySymbol)},
                                    kDefaultSymbol))
          : input;
  PositionKeys& position = positionKeys(symbol);
  const double qty = toDouble(placedGet(state, position.qty, position.places[0]), 0.0);
  const double entry = toDouble(placedGet(state, position.avgPrice, position.places[1]), 0.0);
  const qint64 openTime = toInt(placedGet(state, position.openTimeMs, position.places[2]), 0);
  const bool flat = std::abs(qty) <= kFlatThreshold;  // NaN is not flat
  const QString side = flat ? QStringLiteral("flat") : qty > 0 ? QStringLiteral("long") : QStringLiteral("short");
  double unrealized = 0.0;
  if (!flat && std::abs(entry) > kFlatThreshold) {
    const double price = resolveNodePrice(step, symbol);
    const bool spot = spotMarket(placedGet(state, keys::contextMarketType, runPlaces().marketType));
    unrealized = (price - entry) * (spot ? std::max(0.0, qty) : qty);
  }
  static const QString kKeys[] = {QStringLiteral("qty"),        QStringLiteral("absQty"),
                                  QStringLiteral("side"),       QStringLiteral("entryPrice"),
                                  QStringLiteral("openTimeMs"), QStringLiteral("unrealizedPnl"),
                                  QStringLiteral("isFlat")};
  // The outputs follow from the quantity, entry price, opening time and
  // result alone, and all but the result stay from bar to bar while the
  // position does (a flat one at every bar): under copy-on-write, in a step
  // that keeps its outputs, the map of the last position seen is kept on
  // the thread and serves again while the position is the very same bits,
  // as a symbol selector's maps do, where each evaluation refilled the
  // node's own map. A position is first only noted, and its map made when
  // it comes again, so one that changes at every bar makes no map more than
  // before; a result that moves while the position stays is written into
  // the kept map in place where the map holds its container alone (no one
  // still reads the last bar's; a held one would be copied first), else the
  // map is made anew. The values noted are plain data, read at every
  // evaluation; the map stands apart.
  struct Noted {
    std::uint64_t unrealized = 0, qty = 0, entry = 0;
    qint64 openTime = 0;
    bool noted = false;
    bool made = false;  // `shared` holds their map
  };
  constexpr std::size_t kUnrealizedAt = 5;  // its place among kKeys
  thread_local Noted last;
  thread_local Value shared;
  bool keep = false;  // the map made below is kept in `shared`
  if (step.output && kw::detail::copiesOnWrite()) {
    const auto unrealizedBits = std::bit_cast<std::uint64_t>(unrealized);
    const auto qtyBits = std::bit_cast<std::uint64_t>(qty);
    const auto entryBits = std::bit_cast<std::uint64_t>(entry);
    if (last.noted && last.qty == qtyBits && last.entry == entryBits && last.openTime == openTime) {
      const bool sameResult = last.unrealized == unrealizedBits;
      last.unrealized = unrealizedBits;
      if (last.made && sameResult) return shared;
      if (last.made && holdsAlone(shared)) {
        refillEntry(shared.mutableMap().nth(kUnrealizedAt).value(), Value(unrealized));
        return shared;
      }
      keep = true;  // in a map of its own, not the node's
    } else {
      const bool made = last.made;
      last = Noted{unrealizedBits, qtyBits, entryBits, openTime, true, false};
      if (made) shared = Value();
    }
  }
  const Value entries[] = {Value(qty),      Value(std::abs(qty)), Value(side), Value(entry),
                           Value(openTime), Value(unrealized),    Value(flat)};
  const Value* const values[] = {&entries[0], &entries[1], &entries[2], &entries[3],
                                 &entries[4], &entries[5], &entries[6]};
  static_assert(std::size(kKeys) == std::size(entries) && kUnrealizedAt < std::size(kKeys));
  if (!keep) return outputMap(step.output, kKeys, values);
  shared = outputMap(nullptr, kKeys, values);
  last.made = true;
  return shared;
}

}  // namespace

Value normalizeAccountSnapshotPositionForSymbol(const Value& position, const QString& symbol) {
  if (!position.isMap()) return flatPosition();
  const QString own = normalizeSymbol(valueText(position.value(QStringLiteral("symbol"))));
  const QString wanted = normalizeSymbol(symbol);
  if (!own.isEmpty() && !wanted.isEmpty() && own != wanted) return flatPosition();
  return position.size() == 0 ? flatPosition() : position;
}

namespace {

using MarketEvaluator = Value (*)(RuntimeStep&, bool eventActive, const MarketInputs&, const BlueprintNodeInstance&);

// Every market evaluator with its schema id; a node's place in this list
// is what marketNodeEvaluator answers.
const std::array<std::pair<QString, MarketEvaluator>, 7>& marketEvaluators() {
  using Inputs = MarketInputs;
  using Node = BlueprintNodeInstance;
  static const std::array<std::pair<QString, MarketEvaluator>, 7> evaluators{{
      {QStringLiteral("market.get_ohlcv"), [](RuntimeStep& step, bool, const Inputs& inputs,
                                              const Node& node) { return evaluateGetOhlcv(step, inputs, node); }},
      {QStringLiteral("market.symbol_selector"), [](RuntimeStep& step, bool eventActive, const Inputs&,
                                                    const Node&) { return evaluateSymbolSelector(step, eventActive); }},
      {QStringLiteral("market.account_snapshot"),
       [](RuntimeStep& step, bool eventActive, const Inputs&, const Node&) {
         return evaluateAccountSnapshot(step, eventActive);
       }},
      {QStringLiteral("market.position_state"),
       [](RuntimeStep& step, bool, const Inputs& inputs, const Node&) { return evaluatePositionState(step, inputs); }},
      {QStringLiteral("market.last_price"),
       [](RuntimeStep& step, bool, const Inputs& inputs, const Node&) {
         const QString symbol = inputOrContextSymbol(inputs, step.state);
         const double price = resolveNodePrice(step, symbol);
         step.state.insert(keys::marketLastPrice(symbol), price);
         return outputMap(step.output, {{QStringLiteral("price"), price}});
       }},
      {QStringLiteral("market.bid_ask"),
       [](RuntimeStep& step, bool, const Inputs& inputs, const Node&) {
         const double price = resolveNodePrice(step, inputOrContextSymbol(inputs, step.state));
         const double half = std::isnan(price) ? price : std::max(price * 0.0002, 0.0001);
         return outputMap(step.output, {{QStringLiteral("bid"), price - half}, {QStringLiteral("ask"), price + half}});
       }},
      {QStringLiteral("market.mark_price"),
       [](RuntimeStep& step, bool, const Inputs& inputs, const Node&) {
         const double price = resolveNodePrice(step, inputOrContextSymbol(inputs, step.state));
         return outputMap(step.output, {{QStringLiteral("price"), price * 1.0002}});
       }},
  }};
  return evaluators;
}

}  // namespace

int marketNodeEvaluator(const QString& schemaId) { return schemaPlace(marketEvaluators(), schemaId); }

Value evaluateMarketDataNode(RuntimeStep& step, bool eventActive, const Value& map, const BlueprintNodeInstance& node,
                             const RuntimeNodeInputs* read, int evaluator) {
  if (evaluator < -1) evaluator = marketNodeEvaluator(node.schemaId());
  if (evaluator < 0) return Value::map();
  return marketEvaluators()[static_cast<size_t>(evaluator)].second(step, eventActive, MarketInputs{map, read}, node);
}

bool marketNodeReadsInputsByKey(const QString& schemaId) { return schemaId.startsWith(QLatin1String("market.")); }

}  // namespace kw::runtime
