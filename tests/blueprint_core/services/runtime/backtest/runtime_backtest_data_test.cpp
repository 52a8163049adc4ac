#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_state.h"
#include "foundation/json_writer.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kw::runtime {
namespace {

const QString kSymbol = QStringLiteral("BTCUSDT");
constexpr qint64 kTenOClock = 1704103200000;  // 2024-01-01T10:00Z

TEST(RuntimeOhlcvTimeframeTest, RequestedTimeframesFallBackAndNormalise) {
  const struct {
    const char* fallback;
    Value requested;
    const char* want;
  } cases[] = {
      {"15m", Value(), "15m"},    {"15m", "", "15m"},        {"15m", " Runtime ", "15m"}, {"15m", "context", "15m"},
      {"15m", "1H", "1h"},        {"15m", "1M", "1m"},       {"1M", Value(), "1M"},       {"15m", "bogus", "1m"},
      {"15m", 5, "1m"},           {"x", Value(), "1m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveOhlcvTimeframe(QString::fromUtf8(c.fallback), c.requested), QString::fromUtf8(c.want))
        << c.fallback << " / " << c.requested.debugString().toStdString();
  }
}

// Ten 1-minute bars from 10:00 with closes 1..10.
class RuntimeBacktestBarsTest : public ::testing::Test {
 protected:
  RuntimeBacktestBarsTest() {
    IntSeries times;
    RealSeries closes, highs, volumes;
    for (int i = 0; i < 10; ++i) {
      times.push_back(kTenOClock + i * 60000);
      closes.push_back(i + 1.0);
      highs.push_back(i + 1.5);
      volumes.push_back(10.0);
    }
    state_.insert(keys::backtestInterval, "1m");
    state_.insert(keys::backtestTime(kSymbol), Value(times));
    state_.insert(keys::backtestClose(kSymbol), Value(closes));
    state_.insert(keys::backtestHigh(kSymbol), Value(highs));
    state_.insert(keys::backtestVolume(kSymbol), Value(volumes));
  }
  void atBar(qint64 index) { state_.insert(keys::backtestIndex, index); }
  Value slice(const char* field, qint64 count, const Value& timeframe = Value()) {
    return resolveBacktestSeriesSlice(QString::fromUtf8(field), count, state_, kSymbol, timeframe);
  }
  Value state_ = Value::map();
};

TEST_F(RuntimeBacktestBarsTest, AggregatedBarsBecomeVisibleWhenTheyClose) {
  const BundlePtr bundle = resolveBacktestOhlcvBundle(state_, kSymbol, "5m");
  ASSERT_EQ(bundle->size(), 2u);
  EXPECT_EQ(bundle->openTimes, (IntSeries{kTenOClock, kTenOClock + 300000}));
  EXPECT_EQ(bundle->closeTimes, (IntSeries{kTenOClock + 300000, kTenOClock + 600000}));
  EXPECT_EQ(bundle->open, (RealSeries{1.0, 6.0}));
  EXPECT_EQ(bundle->high, (RealSeries{5.5, 10.5}));
  EXPECT_EQ(bundle->low, (RealSeries{1.0, 6.0}));  // missing lows are the closes
  EXPECT_EQ(bundle->close, (RealSeries{5.0, 10.0}));
  EXPECT_EQ(bundle->volume, (RealSeries{50.0, 50.0}));
  EXPECT_EQ(resolveBacktestOhlcvBundle(state_, kSymbol, "5m"), bundle);  // built once per run

  const struct {
    qint64 bar;
    qint64 visible;
    RealSeries closes;
  } cases[] = {
      {0, -1, {}}, {3, -1, {}}, {4, 0, {5.0}}, {8, 0, {5.0}}, {9, 1, {5.0, 10.0}}, {42, 1, {5.0, 10.0}},
  };
  for (const auto& c : cases) {
    atBar(c.bar);
    EXPECT_EQ(resolveBacktestBundleVisibleIndex(*bundle, state_, kSymbol, "5m"), c.visible) << c.bar;
    EXPECT_EQ(slice("close", 5, "5m"), Value(c.closes)) << c.bar;
  }
  atBar(4);
  EXPECT_EQ(resolveBacktestTimelineSlice(5, state_, kSymbol, "5m"), Value(IntSeries{kTenOClock}));
  // Without an index the run stands at its last base bar, not at the
  // aggregated bundle's last position counted in base bars.
  state_.remove(keys::backtestIndex);
  EXPECT_EQ(resolveBacktestBundleVisibleIndex(*bundle, state_, kSymbol, "5m"), 1);
}

TEST_F(RuntimeBacktestBarsTest, ShorterTimeframesGiveTheBaseBars) {
  state_.insert(keys::backtestInterval, "5m");
  const BundlePtr bundle = resolveBacktestOhlcvBundle(state_, kSymbol, "1m");
  EXPECT_EQ(bundle->size(), 10u);
  EXPECT_EQ(bundle->closeTimes.front(), kTenOClock + 300000);
}

TEST_F(RuntimeBacktestBarsTest, WindowsEndAtTheCurrentBar) {
  atBar(1);
  EXPECT_EQ(slice("close", 3), Value(RealSeries{1.0, 2.0}));
  EXPECT_EQ(slice("close", 0), Value(RealSeries{}));
  EXPECT_EQ(slice("close", -2), Value(RealSeries{}));
  EXPECT_EQ(slice("open", 3), Value(RealSeries{1.0, 2.0}));  // no opens: the closes
  EXPECT_EQ(slice("high", 1), Value(RealSeries{2.5}));
  atBar(20);
  EXPECT_EQ(slice("series", 2), Value(RealSeries{9.0, 10.0}));
  EXPECT_EQ(resolveBacktestTimelineSlice(2, state_, kSymbol, Value()),
            Value(IntSeries{kTenOClock + 8 * 60000, kTenOClock + 9 * 60000}));
  state_.remove(keys::backtestIndex);  // no index: the last bar
  EXPECT_EQ(slice("close", 1), Value(RealSeries{10.0}));
}

TEST_F(RuntimeBacktestBarsTest, UnequalSeriesAreCutToTheShortestAndVolumesDefaultToZero) {
  state_.insert(keys::backtestHigh(kSymbol), Value(RealSeries{5, 6, 7, 8}));
  state_.remove(keys::backtestVolume(kSymbol));
  const BundlePtr bundle = resolveBacktestOhlcvBundle(state_, kSymbol, Value());
  EXPECT_EQ(bundle->size(), 4u);
  EXPECT_EQ(bundle->volume, (RealSeries{0, 0, 0, 0}));
  EXPECT_EQ(bundle->openTimes.size(), 4u);

  Value noTimes = Value::object({{keys::backtestClose(kSymbol), Value(RealSeries{1.0})}});
  EXPECT_TRUE(resolveBacktestOhlcvBundle(noTimes, kSymbol, Value())->empty());
  EXPECT_FALSE(noTimes.contains(keys::runtimeBundle(kSymbol, "1m")));
  EXPECT_EQ(resolveBacktestSeriesSlice("close", 3, noTimes, kSymbol), Value(RealSeries{}));
}

TEST_F(RuntimeBacktestBarsTest, WindowsAreSharedWithinABarAndCutAnewAtTheNext) {
  atBar(5);
  const Value first = slice("close", 3);
  EXPECT_TRUE(slice("close", 3).sameRef(first));
  atBar(6);
  const Value next = slice("close", 3);
  EXPECT_FALSE(next.sameRef(first));
  EXPECT_EQ(next, Value(RealSeries{5.0, 6.0, 7.0}));
}

// At a new bar the window cache keeps only the windows that move on with
// the bars and the visible-bar cache starts empty; a holder of the last
// bar's caches keeps them as they were, whether the state's own are
// emptied in place or made anew.
TEST_F(RuntimeBacktestBarsTest, ANewBarKeepsTheMovingWindowsAndLeavesAHeldCacheAsItWas) {
  for (const bool hold : {false, true}) {
    atBar(5);
    slice("close", 3);
    slice("high", 2);
    resolveBacktestTimelineSlice(3, state_, kSymbol, Value());
    const Value held = hold ? state_.get(keys::runtimeSliceCacheMap) : Value();
    const Value heldCopy = held.deepCopy();
    const Value heldVisible = hold ? state_.get(keys::runtimeVisibleIndexCacheMap) : Value();
    const Value heldVisibleCopy = heldVisible.deepCopy();
    atBar(6);
    EXPECT_EQ(slice("close", 3), Value(RealSeries{5.0, 6.0, 7.0}));
    const Value& cache = state_.get(keys::runtimeSliceCacheMap);
    QStringList entries;
    for (const auto& [entry, window] : cache.asMap()) entries << entry;
    // Under copy-on-write the opening times' window moves on too.
    QStringList moving{kSymbol + "|close|1m|3", kSymbol + "|high|1m|2"};
    if (kw::detail::copiesOnWrite()) moving << kSymbol + "|time|1m|3";
    EXPECT_EQ(entries, moving) << hold;
    EXPECT_EQ(resolveBacktestTimelineSlice(3, state_, kSymbol, Value()),
              Value(IntSeries{kTenOClock + 4 * 60000, kTenOClock + 5 * 60000, kTenOClock + 6 * 60000}));
    EXPECT_EQ(slice("high", 2), Value(RealSeries{6.5, 7.5}));
    EXPECT_EQ(state_.get(keys::runtimeVisibleIndexCacheMap).size(), 1) << hold;
    if (hold) {
      EXPECT_EQ(held, heldCopy);
      EXPECT_EQ(heldVisible, heldVisibleCopy);
      EXPECT_EQ(heldVisible.size(), 1);
      EXPECT_FALSE(held.sameRef(state_.get(keys::runtimeSliceCacheMap)));
    }
  }
}

// The visible-bar cache holds the reads of the current bar alone, in the
// order they came, with the bar each sees: a read alone at every bar
// writes its entry again where it stands, a holder of the last bar's cache
// keeps it as it was, and a read that finds no timeline leaves nothing.
TEST_F(RuntimeBacktestBarsTest, TheVisibleBarCacheHoldsTheCurrentBarsReadsAlone) {
  const struct {
    qint64 bar;
    std::vector<const char*> timeframes;
    std::vector<std::pair<const char*, qint64>> cached;  // entry and visible bar
  } steps[] = {
      {4, {"1m"}, {{"1m", 4}}},
      {5, {"1m"}, {{"1m", 5}}},
      {5, {"5m"}, {{"1m", 5}, {"5m", 0}}},
      {6, {"5m"}, {{"5m", 0}}},
      {9, {"5m"}, {{"5m", 1}}},
      {8, {"1m", "5m"}, {{"1m", 8}, {"5m", 0}}},
      {9, {"5m", "1m"}, {{"5m", 1}, {"1m", 9}}},
      {3, {"5m"}, {{"5m", -1}}},
      {2, {}, {{"5m", -1}}},  // no read at this bar: the cache stays
      {2, {"1m"}, {{"1m", 2}}},
  };
  for (const bool hold : {false, true}) {
    Value state = state_.deepCopy();
    Value held;
    Value heldCopy;
    for (const auto& step : steps) {
      SCOPED_TRACE(testing::Message() << "hold " << hold << ", bar " << step.bar);
      state.insert(keys::backtestIndex, step.bar);
      for (const char* timeframe : step.timeframes) {
        const BundlePtr bundle = resolveBacktestOhlcvBundle(state, kSymbol, timeframe);
        const qint64 visible = resolveBacktestBundleVisibleIndex(*bundle, state, kSymbol, timeframe);
        Value fresh = state_.deepCopy();
        fresh.insert(keys::backtestIndex, step.bar);
        EXPECT_EQ(visible, resolveBacktestBundleVisibleIndex(*resolveBacktestOhlcvBundle(fresh, kSymbol, timeframe),
                                                             fresh, kSymbol, timeframe))
            << timeframe;
      }
      Value want = Value::map();
      for (const auto& [timeframe, visible] : step.cached)
        want.insert(kSymbol + "|" + QString::fromUtf8(timeframe), visible);
      if (!step.timeframes.empty()) {
        EXPECT_EQ(json::writeText(state.get(keys::runtimeVisibleIndexCacheMap)), json::writeText(want));
      }
      EXPECT_EQ(held, heldCopy);
      if (hold) {
        held = state.get(keys::runtimeVisibleIndexCacheMap);
        heldCopy = held.deepCopy();
      }
    }
    // A read that finds no timeline sees the bundle's last bar and caches
    // nothing, after a bar whose cache held its entry alone.
    state.insert(keys::backtestIndex, 7);
    const BundlePtr bundle = resolveBacktestOhlcvBundle(state, kSymbol, "5m");
    EXPECT_EQ(resolveBacktestBundleVisibleIndex(*bundle, state, kSymbol, "5m"), 0);
    state.insert(keys::backtestIndex, 8);
    state.insert(keys::runtimeTimeline(kSymbol), Value(IntSeries{}));
    EXPECT_EQ(resolveBacktestBundleVisibleIndex(*bundle, state, kSymbol, "5m"), 1);
    EXPECT_EQ(state.get(keys::runtimeVisibleIndexCacheMap).size(), 0);
    EXPECT_EQ(held, heldCopy);
  }
}

// The opening times' window read bar after bar, from the run's first bar
// on and then jumping back and forth, is the run's times there, whether the
// last bar's window is held or not (a held one keeps what it held); the
// runs' times rise, or repeat, so that a window one bar on may start and
// end with the same times as the last one. Read alone, or in a candle read,
// which tells the window it left at the last bar without comparing it; and
// for a second state of the same run stepped in turn (sharing the run's
// bundle and, until either writes, its caches).
TEST_F(RuntimeBacktestBarsTest, TheOpeningTimesWindowIsTheRunsTimesAtEveryBar) {
  const std::vector<qint64> repeating{0, 0, 1, 2, 2, 2, 3, 3, 4, 5};
  for (const bool repeats : {false, true}) {
    for (const bool hold : {false, true}) {
      for (const bool candleRead : {false, true}) {
        for (const bool twin : {false, true}) {
          IntSeries times;
          for (qint64 i = 0; i < 10; ++i) times.push_back(kTenOClock + (repeats ? repeating[i] : i) * 60000);
          Value state = state_.deepCopy();
          state.insert(keys::backtestTime(kSymbol), Value(times));
          const auto read = [&](Value& in) {
            return candleRead ? resolveBacktestCandleWindows(4, in, kSymbol, Value()).time
                              : resolveBacktestTimelineSlice(4, in, kSymbol, Value());
          };
          std::vector<Value*> states{&state};
          Value second;
          Value last;
          IntSeries lastTimes;
          for (const qint64 bar : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 5, 8, 7, 3}) {
            for (Value* in : states) {
              SCOPED_TRACE(testing::Message() << "repeats " << repeats << ", hold " << hold << ", candle read "
                                              << candleRead << ", state " << (in == &state ? 1 : 2) << ", bar " << bar);
              in->insert(keys::backtestIndex, bar);
              const Value window = read(*in);
              const auto from = static_cast<std::ptrdiff_t>(std::max<qint64>(0, bar - 3));
              EXPECT_EQ(window, Value(IntSeries(times.begin() + from, times.begin() + bar + 1)));
              EXPECT_TRUE(read(*in).sameRef(window));
              if (!last.isNull()) {
                EXPECT_EQ(last, Value(lastTimes));
              }
              last = hold ? window : Value();
              lastTimes = window.asIntSeries();
            }
            if (twin && states.size() == 1) {
              second = state;
              states.push_back(&second);
            }
          }
        }
      }
    }
  }
}

// Reads of many counts and timeframes, more than the keys a read keeps
// made, each find the window of their own under its entry text. A candle
// read, whose windows stand where the cache holds them, gives the six
// slices, also when cutting them anew grows the cache under it.
TEST_F(RuntimeBacktestBarsTest, ManyCountsAndTimeframesKeepTheirOwnWindows) {
  atBar(9);
  for (int round = 0; round < 2; ++round) {
    for (qint64 count = 1; count <= 20; ++count) {
      for (const char* timeframe : {"1m", "5m"}) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", count " << count << " " << timeframe);
        const bool base = QByteArray(timeframe) == "1m";
        RealSeries want;
        const qint64 bars = base ? 10 : 2;
        for (qint64 i = std::max<qint64>(0, bars - count); i < bars; ++i)
          want.push_back(base ? static_cast<double>(i + 1) : 5.0 * static_cast<double>(i + 1));
        const BacktestCandleWindows read = resolveBacktestCandleWindows(count, state_, kSymbol, timeframe);
        // The cache's own entries, the first read's too.
        const QString entry = QStringLiteral("%1|close|%2|%3").arg(kSymbol, timeframe).arg(count);
        EXPECT_EQ(&read.close, state_.get(keys::runtimeSliceCacheMap).find(entry));
        // Copied before the state's windows are read again.
        const std::pair<const char*, Value> windows[] = {{"close", read.close},
                                                         {"open", read.open},
                                                         {"high", read.high},
                                                         {"low", read.low},
                                                         {"volume", read.volume}};
        const Value times = read.time;
        for (const auto& [field, window] : windows) EXPECT_EQ(window, slice(field, count, timeframe)) << field;
        EXPECT_EQ(times, resolveBacktestTimelineSlice(count, state_, kSymbol, timeframe));
        EXPECT_EQ(slice("close", count, timeframe), Value(want));
        EXPECT_TRUE(state_.get(keys::runtimeSliceCacheMap).contains(entry)) << entry.toStdString();
      }
    }
  }
}

// Candle reads bar after bar, one bar on, again at the same bar, jumping
// back and ahead, at two counts in turn and at a count read for the first
// time (whose windows, cut anew, grow the cache under the kept ones), each
// give the six windows a fresh state reads at that bar.
TEST_F(RuntimeBacktestBarsTest, CandleReadsBarAfterBarGiveTheFreshWindows) {
  const Value initial = state_.deepCopy();
  const struct {
    qint64 bar;
    qint64 count;
  } reads[] = {{0, 3}, {1, 3}, {2, 3}, {2, 3}, {3, 3}, {3, 5}, {4, 3}, {4, 5}, {5, 5}, {5, 3}, {2, 3},
               {3, 3}, {9, 3}, {9, 4}, {6, 4}, {7, 4}, {7, 3}, {8, 3}, {9, 3}, {9, 5}, {0, 5}, {1, 5}};
  for (const auto& [bar, count] : reads) {
    SCOPED_TRACE(testing::Message() << "bar " << bar << ", count " << count);
    atBar(bar);
    const BacktestCandleWindows read = resolveBacktestCandleWindows(count, state_, kSymbol, Value());
    const std::pair<const char*, const Value*> windows[] = {{"close", &read.close},
                                                            {"open", &read.open},
                                                            {"high", &read.high},
                                                            {"low", &read.low},
                                                            {"volume", &read.volume}};
    Value fresh = initial.deepCopy();
    fresh.insert(keys::backtestIndex, bar);
    for (const auto& [field, window] : windows)
      EXPECT_EQ(*window, resolveBacktestSeriesSlice(QString::fromUtf8(field), count, fresh, kSymbol)) << field;
    EXPECT_EQ(read.time, resolveBacktestTimelineSlice(count, fresh, kSymbol, Value()));
  }
}

// The timeline is parsed once, from a loose list, and not read again.
TEST_F(RuntimeBacktestBarsTest, TheTimelineIsParsedOnce) {
  Value state = Value::object({{keys::backtestTime(kSymbol), Value(ValueList{Value(5), Value("6"), Value(-1), Value("x")})}});
  EXPECT_EQ(resolveBacktestParsedTimeline(state, kSymbol), Value(IntSeries{5, 6}));
  state.insert(keys::backtestTime(kSymbol), Value(IntSeries{1}));
  EXPECT_EQ(resolveBacktestParsedTimeline(state, kSymbol), Value(IntSeries{5, 6}));
}

TEST(RuntimeSubstituteDataTest, SyntheticCandlesSpreadAroundTheCloses) {
  const Value out = buildSyntheticOhlcvFromClose({100, 102}, 10 * 60000 + 5, "1m");
  auto reals = [&](const char* k) { return out.get(QString::fromUtf8(k)).asRealSeries(); };
  ASSERT_EQ(reals("open").size(), 2u);
  const double want[][5] = {{100, 100.06, 99.94, 100, 60}, {100, 103, 99, 102, 1000}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(reals("open")[i], want[i][0]);
    EXPECT_DOUBLE_EQ(reals("high")[i], want[i][1]);
    EXPECT_DOUBLE_EQ(reals("low")[i], want[i][2]);
    EXPECT_DOUBLE_EQ(reals("close")[i], want[i][3]);
    EXPECT_DOUBLE_EQ(reals("volume")[i], want[i][4]);
  }
  EXPECT_EQ(out.value("time"), Value(IntSeries{9 * 60000, 10 * 60000}));
  EXPECT_EQ(buildSyntheticOhlcvFromClose({}, 0, "1m").value("close"), Value(RealSeries{}));
  // The low never reaches zero.
  EXPECT_DOUBLE_EQ(buildSyntheticOhlcvFromClose({0.00001}, 0, "1m").get("low").asRealSeries()[0], 0.0001);
}

TEST(RuntimeSubstituteDataTest, MockPricesRepeatEveryCycle) {
  const RealSeries series = mockSeries(8, 0, kSymbol);
  EXPECT_NEAR(series[0], 9535.6, 1e-9);
  EXPECT_NEAR(series[1], 9538.328, 1e-3);
  EXPECT_DOUBLE_EQ(mockPrice(0, kSymbol), 9536.825);
  EXPECT_EQ(mockPrice(3600000, kSymbol), mockPrice(0, kSymbol));
  EXPECT_EQ(mockPrice(-1000, kSymbol), mockPrice(359000, kSymbol));
  const BacktestMockBar bar = mockBar(0, kSymbol);
  EXPECT_EQ(bar.open, series.front());
  EXPECT_EQ(bar.close, series.back());
  EXPECT_DOUBLE_EQ(bar.high, *std::max_element(series.begin(), series.end()) * 1.0005);
  EXPECT_DOUBLE_EQ(bar.low, *std::min_element(series.begin(), series.end()) * 0.9995);
  EXPECT_TRUE(mockSeries(0, 0, kSymbol).empty());
}

TEST(RuntimeSubstituteDataTest, BacktestPricesComeFromTheCloseAtTheBar) {
  Value state = Value::object({{keys::backtestSeries(kSymbol), Value(ValueList{Value(1), Value(2), Value(3)})}});
  const struct {
    const char* mode;
    Value index;
    double want;
  } cases[] = {
      {"backtest", 1, 2.0},
      {"backtest", 99, 3.0},
      {"backtest", -5, 1.0},
      {"backtest", Value(), 3.0},
      {"paper", 1, mockPrice(0, kSymbol)},
  };
  for (const auto& c : cases) {
    state.insert(keys::backtestIndex, c.index);
    EXPECT_EQ(resolveBacktestOrMockPrice(0, QString::fromUtf8(c.mode), state, kSymbol), c.want) << c.mode;
  }
  Value empty = Value::map();
  EXPECT_EQ(resolveBacktestOrMockPrice(0, "backtest", empty, kSymbol), mockPrice(0, kSymbol));
}

// Each symbol prices from its own closes, asked in turn, in states that
// hold its series at other places (or not at all), with texts alike in
// other blocks.
TEST(RuntimeSubstituteDataTest, EachSymbolPricesFromItsOwnCloses) {
  const QString other = QStringLiteral("ETHUSDT");
  Value both = Value::object({{keys::backtestIndex, 0},
                              {keys::backtestSeries(kSymbol), Value(RealSeries{1.0, 2.0})},
                              {keys::backtestSeries(other), Value(RealSeries{10.0, 20.0})}});
  Value reversed = Value::object({{keys::backtestSeries(other), Value(RealSeries{30.0})},
                                  {keys::backtestSeries(kSymbol), Value(RealSeries{3.0})},
                                  {keys::backtestIndex, 0}});
  Value onlyOther = Value::object({{keys::backtestSeries(other), Value(RealSeries{40.0})}});
  const struct {
    Value* state;
    QString symbol;
    double want;
  } cases[] = {
      {&both, kSymbol, 1.0},
      {&both, other, 10.0},
      {&both, QString(kSymbol).toLower().toUpper(), 1.0},  // the same text in another block
      {&reversed, kSymbol, 3.0},
      {&reversed, other, 30.0},
      {&both, other, 10.0},
      {&onlyOther, kSymbol, mockPrice(0, kSymbol)},
      {&onlyOther, other, 40.0},
      {&both, kSymbol, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveBacktestOrMockPrice(0, "backtest", *c.state, c.symbol), c.want) << c.symbol.toStdString();
}

// What a step sees at bar i never depends on the bars after it, in the base
// timeframe or aggregated, and the caches do not grow with the bars.
class RuntimeNoLookAheadTest : public ::testing::Test {
 protected:
  static constexpr size_t kBars = 600;
  static Value seeded(const BacktestCandles& candles) {
    Value state = Value::map();
    BacktestCandleGenerator::seedState(state, kSymbol, candles);
    return state;
  }
  // Every read a market node makes, at bar i.
  static Value readsAt(Value& state, qint64 i) {
    state.insert(keys::backtestIndex, i);
    ValueList out;
    for (const char* tf : {"15m", "1h", "4h"}) {
      const Value timeframe = QString::fromUtf8(tf);
      const BundlePtr bundle = resolveBacktestOhlcvBundle(state, kSymbol, timeframe);
      out.push_back(resolveBacktestBundleVisibleIndex(*bundle, state, kSymbol, timeframe));
      for (const char* field : {"open", "high", "low", "close", "volume"}) {
        out.push_back(resolveBacktestSeriesSlice(QString::fromUtf8(field), 50, state, kSymbol, timeframe));
      }
      out.push_back(resolveBacktestTimelineSlice(50, state, kSymbol, timeframe));
    }
    out.push_back(resolveBacktestOrMockPrice(0, "backtest", state, kSymbol));
    return Value(std::move(out));
  }
};

// The window read in place holds what the copied slice holds, at every
// bar, in the base timeframe and aggregated, for short and whole-run counts.
TEST_F(RuntimeNoLookAheadTest, AWindowReadInPlaceMatchesTheSlice) {
  Value state = seeded(BacktestCandleGenerator::generate(kBars, 3));
  for (qint64 i : {0, 1, 16, 299, 599}) {
    state.insert(keys::backtestIndex, i);
    for (const char* tf : {"15m", "1h"}) {
      for (const qint64 count : {qint64{0}, qint64{5}, qint64{kBars}}) {
        SCOPED_TRACE(testing::Message() << "bar " << i << " " << tf << " count " << count);
        const Value timeframe = QString::fromUtf8(tf);
        const Value slice = resolveBacktestSeriesSlice("low", count, state, kSymbol, timeframe);
        const BacktestSeriesWindow window = resolveBacktestSeriesWindow("low", count, state, kSymbol, timeframe);
        ASSERT_EQ(window.size, slice.size());
        for (qint64 k = 0; k < window.size; ++k) EXPECT_EQ(window.at(k, -1), slice.asRealSeries()[size_t(k)]);
        EXPECT_EQ(window.at(window.size, -1), -1);
        EXPECT_EQ(window.at(-1, -1), -1);
      }
    }
  }
}

TEST_F(RuntimeNoLookAheadTest, ChangingLaterBarsLeavesEarlierReadsUnchanged) {
  const BacktestCandles candles = BacktestCandleGenerator::generate(kBars, 7);
  for (qint64 i : {0, 1, 3, 4, 15, 16, 17, 299, 598}) {
    BacktestCandles changed = candles;
    for (size_t j = static_cast<size_t>(i) + 1; j < kBars; ++j) {
      for (RealSeries* s : {&changed.open, &changed.high, &changed.low, &changed.close, &changed.volume}) {
        (*s)[j] *= 1.5;
      }
    }
    Value a = seeded(candles);
    Value b = seeded(changed);
    EXPECT_EQ(readsAt(a, i), readsAt(b, i)) << "bar " << i;
  }
}

// A window read at a later bar is the one read before moved on: its stamp
// says which bars it dropped and gained (a series node then reads only
// those), it equals a window cut anew from a fresh state, and a reader that
// still holds the earlier one keeps what it held. A step back is cut anew.
TEST_F(RuntimeNoLookAheadTest, WindowsMoveOnWithTheBarsAndEqualOnesCutAnew) {
  const BacktestCandles candles = BacktestCandleGenerator::generate(kBars, 5);
  for (const char* tf : {"15m", "1h"}) {
    for (const qint64 count : {qint64{5}, qint64{kBars}}) {
      for (const bool hold : {false, true}) {
        SCOPED_TRACE(testing::Message() << tf << " count " << count << (hold ? " held" : ""));
        const Value timeframe = QString::fromUtf8(tf);
        Value state = seeded(candles);
        Value held;
        Value heldCopy;
        SeriesStamp last;
        size_t lastSize = 0;
        for (qint64 i = 0; i < static_cast<qint64>(kBars); i += i % 50 == 49 ? 3 : 1) {
          SCOPED_TRACE(testing::Message() << "bar " << i);
          state.insert(keys::backtestIndex, i);
          const Value window = resolveBacktestSeriesSlice("close", count, state, kSymbol, timeframe);
          Value fresh = seeded(candles);
          fresh.insert(keys::backtestIndex, i);
          ASSERT_EQ(window, resolveBacktestSeriesSlice("close", count, fresh, kSymbol, timeframe));
          ASSERT_EQ(held, heldCopy);
          const auto size = static_cast<size_t>(window.size());
          if (lastSize > 0) {
            EXPECT_TRUE(seriesStamp(window).dropsSince(last, lastSize, size));
          }
          if (size > 0) {
            last = seriesStamp(window);
            lastSize = size;
          }
          if (hold) {
            held = window;
            heldCopy = Value(RealSeries(window.asRealSeries()));
          }
        }
        state.insert(keys::backtestIndex, 16);
        const Value back = resolveBacktestSeriesSlice("close", count, state, kSymbol, timeframe);
        Value fresh = seeded(candles);
        fresh.insert(keys::backtestIndex, 16);
        EXPECT_EQ(back, resolveBacktestSeriesSlice("close", count, fresh, kSymbol, timeframe));
        EXPECT_FALSE(seriesStamp(back).dropsSince(last, lastSize, static_cast<size_t>(back.size())));
      }
    }
  }
}

TEST_F(RuntimeNoLookAheadTest, AStepsStateDoesNotGrowWithTheBars) {
  Value host = seeded(BacktestCandleGenerator::generate(kBars, 3));
  qsizetype keysAfterFirst = 0;
  for (qint64 i = 0; i < static_cast<qint64>(kBars); ++i) {
    Value state = stepState(std::move(host));
    readsAt(state, i);
    if (i == 0) keysAfterFirst = state.size();
    EXPECT_EQ(state.size(), keysAfterFirst);
    EXPECT_LE(state.value(keys::runtimeSliceCacheMap).size(), 18);
    EXPECT_LE(state.value(keys::runtimeVisibleIndexCacheMap).size(), 3);
    host = std::move(state);
  }
}

TEST(BacktestCandleGeneratorTest, TheSameSeedGivesTheSameCandles) {
  const BacktestCandles a = BacktestCandleGenerator::generate(500, 11);
  const BacktestCandles b = BacktestCandleGenerator::generate(500, 11);
  const BacktestCandles c = BacktestCandleGenerator::generate(500, 12);
  EXPECT_EQ(a.close, b.close);
  EXPECT_EQ(a.time, b.time);
  EXPECT_NE(a.close, c.close);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_LE(a.low[i], std::min(a.open[i], a.close[i]));
    EXPECT_GE(a.high[i], std::max(a.open[i], a.close[i]));
    EXPECT_GT(a.low[i], 0.0);
    if (i > 0) {
      EXPECT_EQ(a.time[i] - a.time[i - 1], BacktestCandleGenerator::kBarMs);
    }
  }
}

}  // namespace
}  // namespace kw::runtime
