// The worker's account figures and progress deltas, from hand-made states.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"

#include "blueprint_core/services/runtime/runtime_values.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace kw::test {
namespace {

using namespace backtest_replay;

// Keys are flat text with dots in them: "position.BTC.qty" is one entry of the map, not a path
// through nested maps.
Value state(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// A text must read whole as an integer once trimmed, so "12.5" gives the fallback, while the real
// 7.9 is cut to 7. A bool is not taken for a number. In a list, entries that give no finite number
// drop out and the later ones move up, so {1, "x", "2", NaN} becomes {1, 2}; a lone text is no
// list at all.
TEST(BacktestReplayValuesTest, ReadsIntegersAndRealsLeniently) {
  EXPECT_EQ(toInt(Value(" 42 "), -1), 42);
  EXPECT_EQ(toInt(Value("12.5"), -1), -1);
  EXPECT_EQ(toInt(Value(7.9), -1), 7);
  EXPECT_EQ(toInt(Value(true), -1), -1);
  EXPECT_DOUBLE_EQ(toDouble(Value(" 2.5 ")), 2.5);
  EXPECT_DOUBLE_EQ(toDouble(Value("x"), 3.0), 3.0);
  EXPECT_EQ(toDoubleList(Value(ValueList{Value(1), Value("x"), Value("2"), Value(std::nan(""))})),
            (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(toDoubleList(Value(RealSeries{1.0, 2.0})), (std::vector<double>{1.0, 2.0}));
  EXPECT_TRUE(toDoubleList(Value("1")).empty());
}

// The inputs are Values rather than doubles so that a row can hold a null and reach the fallbacks.
struct MarginCase {
  Value margin;
  Value leverage;
  double expected;
};

// The result is margin over leverage, each clamped first. Leverage 500 becomes 125, giving 1000 /
// 125 = 8; margin 5 becomes 10; leverage 0.5 becomes 1. With both null the margin falls back to
// 10000 and the leverage to 10, giving 1000.
TEST(BacktestReplayStatsTest, ConfiguredMarginClampsMarginAndLeverage) {
  const MarginCase cases[] = {
      {Value(1000), Value(10), 100.0},   {Value(1000), Value(500), 8.0},  {Value(5), Value(1), 10.0},
      {Value(), Value(), 1000.0},        {Value(1000), Value(0.5), 1000.0},
  };
  for (const auto& c : cases) {
    // A null is stored under its key here, so the fallback has to answer to a null value and not
    // just to an absent key.
    Value s = state({{"backtest.margin", c.margin}, {"backtest.leverage", c.leverage}});
    EXPECT_DOUBLE_EQ(resolveBacktestConfiguredMargin(s), c.expected) << c.margin.debugString().toStdString();
  }
}

struct PnlCase {
  const char* name;
  const char* marketType;
  // Signed: below zero is a short.
  double qty;
  double avg;
  double expected;
};

// Index 1 picks the close 90 for each row. The short of 2 from 100 earns (100 - 90) * 2 = 20, and
// the spot long of 3 from 80 earns (90 - 80) * 3 = 30. " SPOT " also pins that the market type is
// trimmed and read without regard to case.
TEST(BacktestReplayStatsTest, UnrealizedPnlBySideAndMarket) {
  const PnlCase cases[] = {
      {"short futures gains on a drop", "futures", -2, 100, 20},
      {"long futures loses on a drop", "futures", 2, 100, -20},
      {"spot short counts nothing", "spot", -2, 100, 0},
      {"spot long", " SPOT ", 3, 80, 30},
      {"dust quantity", "futures", 1e-8, 100, 0},
      {"no average", "futures", 1, 0, 0},
  };
  for (const auto& c : cases) {
    Value s = state({{"context.marketType", c.marketType},
                     {"backtest.index", 1},
                     {"backtest.close.BTC", Value(ValueList{Value(95), Value(90)})},
                     {"position.BTC.qty", c.qty},
                     {"position.BTC.avgPrice", c.avg},
                     {"position.qty", 5}});  // two parts: not a position
    EXPECT_DOUBLE_EQ(resolveBacktestAggregateUnrealizedPnl(s), c.expected) << c.name;
  }
}

// Index 10 over three prices clamps to the last. Text that is no number also means the last price,
// not the first, and -4 clamps to the first. A symbol with neither closes nor a series is priced
// 0, which the profit code takes as no price.
TEST(BacktestReplayStatsTest, CurrentPriceFallsBackToTheSeriesAndClampsTheIndex) {
  Value s = state({{"backtest.series.ETH", Value(RealSeries{1, 2, 3})}, {"backtest.index", 10}});
  EXPECT_DOUBLE_EQ(resolveBacktestCurrentPrice(s, "ETH"), 3.0);
  s.insert("backtest.index", "bad");
  EXPECT_DOUBLE_EQ(resolveBacktestCurrentPrice(s, "ETH"), 3.0);
  s.insert("backtest.index", -4);
  EXPECT_DOUBLE_EQ(resolveBacktestCurrentPrice(s, "ETH"), 1.0);
  EXPECT_DOUBLE_EQ(resolveBacktestCurrentPrice(s, "BTC"), 0.0);
}

// The price is read in place; it is the same number as the finite numbers
// of the series read whole, at the index clamped to them.
TEST(BacktestReplayStatsTest, CurrentPriceIsTheIndexAmongTheFiniteNumbersReadWhole) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Holes at the front, in the middle and at the end shift the count differently. In {NaN, 5, inf,
  // 7, -inf} index 0 is 5 and index 1 is 7, and a larger index clamps to 7.
  const Value series[] = {
      Value(RealSeries{4, 5, 6, 7}),
      Value(RealSeries{nan, 5, inf, 7, -inf}),
      Value(RealSeries{4, 5, 6, nan}),
      Value(RealSeries{nan}),
      Value(RealSeries{}),
      Value(IntSeries{3, 1, 2}),
      Value(ValueList{Value("x"), Value(2), Value(" 3.5 "), Value(nan), Value(4.25)}),
      Value(ValueList{}),
  };
  // The order matters to the cursor: it climbs to 9, then falls back to 2 (from 2.7) and 1. "bad"
  // and null fall back to the last price.
  const Value indexes[] = {Value(-3), Value(0), Value(1), Value(2), Value(3), Value(4), Value(9),
                           Value(2.7), Value(" 1 "), Value("bad"), Value()};
  // One cursor kept over every series and index in turn: it moves back and
  // on, and another series under the key starts it again.
  BacktestReplayCursor cursor;
  for (const Value& close : series) {
    const std::vector<double> whole = toDoubleList(close);
    for (const Value& index : indexes) {
      Value s = state({{"backtest.close.BTC", close}, {"backtest.index", index}});
      // Stays 0 when the series holds no finite number, as with {NaN} and the empty ones.
      double expected = 0.0;
      if (!whole.empty()) {
        // Serves twice: as the upper bound of the clamp and as the fallback for an index that
        // can't be read.
        const auto last = static_cast<qint64>(whole.size()) - 1;
        expected = whole[static_cast<size_t>(std::clamp<qint64>(toInt(index, last), 0, last))];
      }
      // Compared exactly, without the tolerance of EXPECT_DOUBLE_EQ, since both sides should pick
      // the same stored number and no arithmetic is done on it.
      EXPECT_EQ(resolveBacktestCurrentPrice(s, "BTC"), expected) << close.debugString().toStdString() << " at "
                                                                  << index.debugString().toStdString();
      EXPECT_EQ(resolveBacktestCurrentPrice(s, "BTC", &cursor), expected)
          << "with the cursor: " << close.debugString().toStdString() << " at " << index.debugString().toStdString();
    }
  }
}

// A replay's cursor over a growing index reads each close once and gives
// the price read whole at every bar, a NaN hole included.
TEST(BacktestReplayStatsTest, CursorFollowsTheReplayIndex) {
  // The remainder by 17 makes neighbouring closes differ, so reading one bar too early or too late
  // shows up.
  RealSeries closes(200);
  for (size_t i = 0; i < closes.size(); ++i) closes[i] = 100.0 + static_cast<double>(i % 17);
  // From this bar on, position and count part ways: index 150 among the finite numbers is
  // closes[151], which is 115. The 199 finite numbers also make index 199 clamp to the same price
  // as 198.
  closes[150] = std::nan("");
  Value s = state({{"backtest.close.BTC", Value(closes)}});
  BacktestReplayCursor cursor;
  for (qint64 i = 0; i < 200; ++i) {
    s.insert("backtest.index", i);
    ASSERT_EQ(resolveBacktestCurrentPrice(s, "BTC", &cursor), resolveBacktestCurrentPrice(s, "BTC")) << i;
  }
  // The scan stops at the hole: entries 0 to 150 were read, the hole included, hence 151. A count
  // above that would mean the scan had gone on past the first non-finite close.
  EXPECT_EQ(cursor.prices["BTC"].firstNonFinite, 150u);
  EXPECT_EQ(cursor.prices["BTC"].scanned, 151u);
}

// With no market type the state counts as futures. The base is 1000 / 10 = 100, so a loss of 100
// leaves equity 0 and a drawdown of 100% from the peak, which starts at the base. At -99 the
// balance is 1: the liquidation flag is worked out afresh and clears, while the drawdown of 99%
// doesn't replace the larger one already stored.
TEST(BacktestReplayStatsTest, FuturesMarginUsedUpIsALiquidation) {
  Value s = state({{"backtest.margin", 1000}, {"backtest.leverage", 10}, {"stats.realizedPnl", -100.0}});
  EXPECT_DOUBLE_EQ(updateRealtimeBacktestStats(s), 0.0);
  EXPECT_EQ(s.value("stats.liquidated"), Value(true));
  EXPECT_EQ(s.value("stats.maxDrawdownPct"), Value(100.0));  // measured against the base
  s.insert("stats.realizedPnl", -99.0);
  updateRealtimeBacktestStats(s);
  EXPECT_EQ(s.value("stats.liquidated"), Value(false));
  EXPECT_EQ(s.value("stats.maxDrawdownPct"), Value(100.0));  // the largest stays
}

// Equity is 500 - 900 = -400 and is not floored at 0. The base comes from the initial capital,
// with no leverage applied.
TEST(BacktestReplayStatsTest, SpotMarginBalanceIsTheEquityAndNeverLiquidates) {
  Value s = state({{"context.marketType", "spot"}, {"backtest.initialCapital", 500}, {"stats.realizedPnl", -900.0}});
  const double equity = updateRealtimeBacktestStats(s);
  EXPECT_DOUBLE_EQ(equity, -400.0);
  EXPECT_EQ(s.value("stats.marginBalance"), Value(equity));
  EXPECT_EQ(s.value("stats.liquidated"), Value(false));
  EXPECT_EQ(s.value("stats.equityBase"), Value(500.0));
}

// The figures as they were first worked out: every key of the state read
// whole after every bar, every position's keys spelled out again.
namespace reference {

// Whatever isn't the text "spot" after trimming and lowering counts as futures, a number or an
// absent key included.
bool isSpot(const Value& s) {
  return runtime::valueText(s.value("context.marketType")).trimmed().toLower() == QStringLiteral("spot");
}

// The series stands in only when the close entry is null. A close list that is present but has no
// finite number gives 0 and doesn't fall through to the series.
double price(const Value& s, const QString& symbol) {
  const Value close = s.value("backtest.close." + symbol);
  const std::vector<double> numbers = toDoubleList(close.isNull() ? s.value("backtest.series." + symbol) : close);
  if (numbers.empty()) return 0.0;
  const auto last = static_cast<qint64>(numbers.size()) - 1;
  return numbers[static_cast<size_t>(std::clamp<qint64>(toInt(s.value("backtest.index"), last), 0, last))];
}

// Zero stands for every case that can't be valued: a quantity within 1e-7 of nothing, no average,
// no price, or a spot short. The quantity's sign picks the direction and its size scales the
// result.
double symbolUnrealized(const Value& s, const QString& symbol) {
  const double qty = toDouble(s.value("position." + symbol + ".qty"));
  const double avg = toDouble(s.value("position." + symbol + ".avgPrice"));
  if (qty == 0.0 || std::abs(qty) <= 1e-7 || avg <= 0.0) return 0.0;
  const double p = price(s, symbol);
  if (p <= 0.0) return 0.0;
  if (isSpot(s)) return qty <= 0 ? 0.0 : (p - avg) * std::abs(qty);
  return qty > 0 ? (p - avg) * std::abs(qty) : (avg - p) * std::abs(qty);
}

// The keys are walked in the map's order, and floating-point sums depend on that order, so code
// compared to the bit must add in the same one. A key only names its symbol through its second
// part; the quantity is then read from "position.<symbol>.qty". So "position.BTC.leg.qty" adds
// BTC's own figure again and its own value is never used, and "position..qty" gives an empty
// symbol, worth 0 without an average.
double unrealized(const Value& s) {
  double sum = 0.0;
  for (const auto& [key, item] : s.asMap()) {
    if (!key.startsWith("position.") || !key.endsWith(".qty")) continue;
    const QStringList parts = key.split(u'.');
    if (parts.size() >= 3) sum += symbolUnrealized(s, parts[1]);
  }
  return sum;
}

// Falls back in a chain: margin, then initial capital, then 10000. Both parts are clamped before
// the division, so the divisor is at least 1.
double margin(const Value& s) {
  const double capital = toDouble(s.value("backtest.initialCapital"), 10000.0);
  const double m = toDouble(s.value("backtest.margin"), capital);
  return std::clamp(m, 10.0, 1e9) / std::clamp(toDouble(s.value("backtest.leverage"), 10.0), 1.0, 125.0);
}

// Spot without a capital keeps the base stored by the bar before, whichever market that bar was
// in. A switch from futures with margin 2000 and leverage 10 therefore starts spot from 200.
double base(const Value& s) {
  if (!isSpot(s)) return margin(s);
  if (const double capital = toDouble(s.value("backtest.initialCapital"), 0.0); capital > 0) return capital;
  if (const double previous = toDouble(s.value("stats.equityBase"), 0.0); previous > 0) return previous;
  return 10000.0;
}

// The base has to be read before stats.equityBase is written, because for spot it may come from
// that very key. Peak and drawdown likewise read their stored values first and then replace them,
// which makes the result depend on the bars run before and not on this state alone.
void update(Value& s) {
  const double b = base(s);
  const double realized = toDouble(s.value("stats.realizedPnl"));
  const double u = unrealized(s);
  s.insert("stats.unrealizedPnl", u);
  s.insert("stats.equityBase", b);
  const double equity = b + realized + u;
  s.insert("stats.equity", equity);
  // On the first bar the peak starts from the base, so an opening loss counts as drawdown. With a
  // peak of 120 and equity of 90, the drawdown below is 30 / 120 = 25%.
  const double peak = std::max(toDouble(s.value("stats.equityPeak"), b), equity);
  s.insert("stats.equityPeak", peak);
  // Guards the division against a peak near 0. The clamp holds the figure at 100 when equity falls
  // below zero.
  const double drawdown =
      std::abs(peak) > 1e-7 ? std::clamp((peak - equity) / std::abs(peak) * 100.0, 0.0, 100.0) : 0.0;
  s.insert("stats.maxDrawdownPct", std::max(toDouble(s.value("stats.maxDrawdownPct"), 0.0), drawdown));
  const bool spot = isSpot(s);
  const double balance = spot ? equity : margin(s) + realized + u;
  s.insert("stats.marginBalance", balance);
  s.insert("stats.liquidated", spot ? false : balance <= 1e-7);
}

}  // namespace reference

// What happens to the state before a bar's figures, one change per row.
struct BarChange {
  // Goes into the failure message alone; nothing is decided by it.
  const char* what;
  const char* key;  // removed when `value` is absent
  std::optional<Value> value;
};

// A replay's bars: positions opened, moved, closed and removed on several
// symbols (one priced by its series, one by a list with texts, one with
// non-finite closes), keys that only look like positions, the market type
// and the margin changing. Stepped with a kept cursor and without one,
// every figure equals the first computation's, bit for bit.
TEST(BacktestReplayStatsTest, FiguresWithAKeptCursorEqualTheFirstComputationBarByBar) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Shorter than the run on purpose of the clamp: 25 changes of two bars each take the index to
  // 49, past these 40 closes.
  RealSeries btc(40);
  for (size_t i = 0; i < btc.size(); ++i) btc[i] = 100.0 + static_cast<double>((i * 7) % 13);
  // The hole is met at index 5, on the second bar of the average's row. The price there is btc[6]
  // = 103, so 0.5 BTC from 101 is worth 1.
  btc[5] = nan;
  btc[9] = inf;
  // Changes pile up, so the order of rows matters. "no capital" keeps the base of 800 that the row
  // before left in the state, and "BTC reopened" uses the average set near the start. The replaced
  // closes arrive at index 40, far beyond their five finite numbers, so the price becomes the
  // last, 104, and the cursor has to drop what it knew of the old closes.
  const BarChange bars[] = {
      {"flat", "backtest.margin", Value(2000)},
      {"long BTC", "position.BTC.qty", Value(0.5)},
      {"its average", "position.BTC.avgPrice", Value(101.0)},
      {"a close the cursor skips", "stats.realizedPnl", Value(3.5)},
      {"ETH priced by its series", "position.ETH.qty", Value(-2)},
      {"ETH average as text", "position.ETH.avgPrice", Value(" 12.5 ")},
      {"a two-part key", "position.qty", Value(9)},
      {"a nested key", "position.BTC.leg.qty", Value(1)},
      {"an empty symbol", "position..qty", Value(1)},
      {"SOL in a list with texts", "position.SOL.qty", Value(3)},
      {"SOL average", "position.SOL.avgPrice", Value(1.5)},
      {"dust", "position.ETH.qty", Value(1e-9)},
      {"ETH back", "position.ETH.qty", Value(-2)},
      {"spot", "context.marketType", Value(" Spot ")},
      {"spot capital", "backtest.initialCapital", Value(800)},
      {"no capital", "backtest.initialCapital", std::nullopt},
      {"futures", "context.marketType", Value("futures")},
      {"leverage", "backtest.leverage", Value(3)},
      {"BTC closed", "position.BTC.qty", std::nullopt},
      {"BTC reopened", "position.BTC.qty", Value(-1.25)},
      {"BTC closes replaced", "backtest.close.BTC", Value(RealSeries{nan, 90, 95, nan, 99, 101, 104})},
      {"a loss", "stats.realizedPnl", Value(-5000.0)},
      {"SOL closed", "position.SOL.qty", Value(0)},
      {"spot by number", "context.marketType", Value(1)},
      {"spot again", "context.marketType", Value("SPOT")},
  };
  Value base =
      state({{"backtest.close.BTC", Value(btc)},
             {"backtest.series.ETH", Value(RealSeries{10, 11, inf, 13, 14})},
             {"backtest.close.SOL", Value(ValueList{Value("x"), Value(2), Value(" 3.5 "), Value(nan), Value(4.25)})},
             {"other", 1}});
  // Each way of computing needs a state of its own: the base, the peak and the drawdown feed on
  // what the bar before wrote, so a shared state would hide a difference or carry it across.
  Value withCursor = base.shallowCopy();
  Value without = base.shallowCopy();
  Value expected = base.shallowCopy();
  BacktestReplayCursor cursor;
  // Equality can't tell -0.0 from 0.0, but the bits can. What is not a real, such as the
  // liquidation flag, gives 0 on both sides and rests on the plain comparison.
  const auto bitsOf = [](const Value& v) { return v.isReal() ? std::bit_cast<quint64>(v.toDouble()) : 0; };
  qint64 index = 0;
  for (const BarChange& bar : bars) {
    // The change is made on the first of the two bars; the second moves the index alone, so the
    // cursor is also tried on a state whose inputs stayed the same.
    for (int step = 0; step < 2; ++step, ++index) {
      for (Value* s : {&withCursor, &without, &expected}) {
        if (step == 0) {
          if (bar.value)
            s->insert(bar.key, *bar.value);
          else
            s->remove(bar.key);
        }
        s->insert("backtest.index", index);
      }
      reference::update(expected);
      updateRealtimeBacktestStats(withCursor, &cursor);
      updateRealtimeBacktestStats(without);
      // Asks again at an index the cursor has just served, so a repeated read must give the same
      // sum.
      EXPECT_DOUBLE_EQ(resolveBacktestAggregateUnrealizedPnl(withCursor, &cursor), reference::unrealized(expected))
          << bar.what;
      for (const char* key : {"stats.unrealizedPnl", "stats.equityBase", "stats.equity", "stats.equityPeak",
                              "stats.maxDrawdownPct", "stats.marginBalance", "stats.liquidated"}) {
        const Value want = expected.value(key);
        for (const Value* got : {&withCursor, &without}) {
          EXPECT_EQ(got->value(key), want) << bar.what << " at " << index << ": " << key;
          EXPECT_EQ(bitsOf(got->value(key)), bitsOf(want)) << bar.what << " at " << index << ": " << key;
        }
      }
    }
  }
}

// The size is 11 figures plus the scene and one position key. A figure the state lacks is still
// sent, as null, while "other" and stats.equityBase stay out. The mode is trimmed and read without
// regard to case; a patch goes whole under its own key, and without a scene the count is 11 + 1.
TEST(BacktestReplayStatsTest, ProgressDeltaCarriesFiguresSceneAndPositionsOnly) {
  const Value scene = Value::object({{"layers", Value::list()}});
  Value s = state({{"backtest.index", 3}, {"stats.equity", 1.0}, {"stats.equityBase", 1.0},
                   {"position.BTC.qty", 2}, {"other", 1}, {"chart.visual.scene", scene}});
  const Value full = buildReplayProgressRuntimeState(s, Value::object({{"mode", " FULL "}, {"scene", scene}}));
  EXPECT_EQ(full.size(), 11 + 2);
  EXPECT_EQ(full.value("stats.realizedPnl"), Value());
  EXPECT_TRUE(full.contains("stats.realizedPnl"));
  EXPECT_EQ(full.value("chart.visual.scene"), scene);
  EXPECT_EQ(full.value("position.BTC.qty"), Value(2));
  EXPECT_FALSE(full.contains("stats.equityBase"));
  const Value patch = Value::object({{"mode", "patch"}, {"layers", Value::list()}});
  EXPECT_EQ(buildReplayProgressRuntimeState(s, patch).value("chart.visual.scene.patch"), patch);
  EXPECT_EQ(buildReplayProgressRuntimeState(s, std::nullopt).size(), 12);
  // The figures lead in their fixed order, each found by its key; a delta
  // made from another state carries that state's figures alone.
  QStringList keys;
  for (const auto& [key, item] : full.asMap()) keys.push_back(key);
  EXPECT_EQ(keys,
            QStringList({"backtest.index", "stats.realizedPnl", "stats.unrealizedPnl", "stats.maxDrawdownPct",
                         "stats.totalFees", "stats.winTrades", "stats.lossTrades", "stats.equity", "stats.equityPeak",
                         "stats.marginBalance", "stats.liquidated", "chart.visual.scene", "position.BTC.qty"}));
  // This state has neither an index nor an equity, so values left from the deltas built above
  // would show here in place of the nulls.
  const Value other =
      buildReplayProgressRuntimeState(state({{"stats.totalFees", 4.5}, {"position.ETH.qty", 1}}), std::nullopt);
  EXPECT_EQ(other.value("stats.totalFees"), Value(4.5));
  EXPECT_EQ(other.value("backtest.index"), Value());
  EXPECT_EQ(other.value("stats.equity"), Value());
  EXPECT_EQ(other.value("position.ETH.qty"), Value(1));
  EXPECT_EQ(other.size(), 12);
}

// A run's cursor finds each figure where it found it last while the entry
// there has that very key: every step's delta, the state's figures moved,
// dropped, put back, rewritten or the state made anew, is the one a fresh
// build makes of the same state, key by key in order and value to the bit.
TEST(BacktestReplayStatsTest, ProgressDeltaThroughCursorIsFreshDelta) {
  const auto keysOf = [](const Value& map) {
    QStringList keys;
    for (const auto& [key, item] : map.asMap()) keys.push_back(key);
    return keys;
  };
  // "lead" and "mid" sit among the figures so that a figure's place in the state differs from its
  // place in the delta, and dropping one of them shifts those behind it.
  const auto made = [] {
    return state({{"lead", 0},
                  {"backtest.index", 1},
                  {"stats.realizedPnl", 1.5},
                  {"stats.equity", 2.5},
                  {"mid", "m"},
                  {"stats.totalFees", 0.25},
                  {"position.BTC.qty", 1},
                  {"stats.liquidated", false}});
  };
  Value s = made();
  // Each change works on the state the step before left, and the one cursor lives through them
  // all, so the remembered places are stale in a different way each time.
  const struct Step {
    const char* what;
    std::function<void(Value&)> change;
  } steps[] = {
      {"as first found", [](Value&) {}},
      {"figures rewritten in their places",
       [](Value& v) {
         // Negative zero equals 0.0, so only the comparison of bits further down would notice a
         // lost sign.
         v.insert("stats.equity", -0.0);
         v.insert("backtest.index", 2);
       }},
      {"a key before them dropped", [](Value& v) { v.remove(QStringLiteral("lead")); }},
      {"a figure dropped", [](Value& v) { v.remove(QStringLiteral("stats.realizedPnl")); }},
      {"a figure first met", [](Value& v) { v.insert("stats.maxDrawdownPct", 4.0); }},
      {"the figure put back last", [](Value& v) { v.insert("stats.realizedPnl", 7.0); }},
      {"the first figure dropped and put back",
       [](Value& v) {
         // Dropping the key moves the entries after it one place forward, and putting it back
         // appends it, so the places of several figures change at once.
         v.remove(QStringLiteral("backtest.index"));
         v.insert("backtest.index", 9);
       }},
      {"the state made anew", [&](Value& v) { v = made(); }},
      {"the same keys spelled afresh",
       [](Value& v) {
         Value fresh = Value::map();
         // Copies the characters into a new string: the text is equal but the storage is not, so a
         // match must rest on the key's text and not on where it is stored.
         for (const auto& [key, item] : v.asMap()) fresh.insert(QString(key.data(), key.size()), item);
         fresh.insert("stats.equity", 3.5);
         v = fresh;
       }},
      {"no map at all", [](Value& v) { v = Value(); }},
      {"a map again", [&](Value& v) { v = made(); }},
  };
  BacktestReplayCursor cursor;
  for (const Step& step : steps) {
    step.change(s);
    const Value through = buildReplayProgressRuntimeState(s, std::nullopt, &cursor);
    const Value fresh = buildReplayProgressRuntimeState(s, std::nullopt);
    // Needed besides the loop below, which walks the fresh delta's keys and would miss an extra
    // key or another order.
    EXPECT_EQ(keysOf(through), keysOf(fresh)) << step.what;
    for (const auto& [key, item] : fresh.asMap()) {
      const Value got = through.value(key);
      // Checked apart from the value, so that an integer sent as a real of the same size is caught
      // however equality treats the two.
      EXPECT_EQ(got.kind(), item.kind()) << step.what << ": " << key.toStdString();
      EXPECT_EQ(got, item) << step.what << ": " << key.toStdString();
      if (item.isReal()) {
        EXPECT_EQ(std::bit_cast<quint64>(got.toDouble()), std::bit_cast<quint64>(item.toDouble()))
            << step.what << ": " << key.toStdString();
      }
    }
  }
}

// A delta carrying more position keys than it has room made for grows to
// hold them all, in the state's order after the figures, and the next delta
// starts from the figures alone again.
TEST(BacktestReplayStatsTest, ProgressDeltaHoldsEveryPositionPastItsRoom) {
  std::vector<std::pair<QString, Value>> entries = {{"stats.equity", 2.0}};
  QStringList positions;
  for (const char* symbol : {"BTC", "ETH", "SOL", "XRP"})
    for (const char* part : {"qty", "avgPrice", "openTimeMs"}) {
      positions.push_back(QStringLiteral("position.%1.%2").arg(symbol, part));
      // Each value is the count so far, 1 to 12, so a value that lands under the wrong key is
      // seen.
      entries.emplace_back(positions.back(), positions.size());
    }
  Value s = Value::map();
  for (const auto& [key, item] : entries) s.insert(key, item);
  const Value many = buildReplayProgressRuntimeState(s, std::nullopt);
  // Four symbols with three parts each make 12 positions, so 23 entries in all.
  ASSERT_EQ(many.size(), 11 + positions.size());
  QStringList tail;
  for (const auto& [key, item] : many.asMap())
    if (key.startsWith(u"position.")) tail.push_back(key);
  EXPECT_EQ(tail, positions);
  for (qsizetype i = 0; i < positions.size(); ++i) EXPECT_EQ(many.value(positions[i]), Value(i + 1));
  EXPECT_EQ(many.value("stats.equity"), Value(2.0));
  // Built right after the large delta: 11 + 1 entries and a null equity show that neither its
  // positions nor its figures linger.
  const Value next = buildReplayProgressRuntimeState(state({{"position.BTC.qty", 1}}), std::nullopt);
  EXPECT_EQ(next.size(), 12);
  EXPECT_EQ(next.value("stats.equity"), Value());
}

}  // namespace
}  // namespace kw::test
