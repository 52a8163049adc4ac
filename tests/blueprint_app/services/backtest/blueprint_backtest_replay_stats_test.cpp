// The worker's account figures and progress deltas, from hand-made states.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kw::test {
namespace {

using namespace backtest_replay;

Value state(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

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

struct MarginCase {
  Value margin;
  Value leverage;
  double expected;
};

TEST(BacktestReplayStatsTest, ConfiguredMarginClampsMarginAndLeverage) {
  const MarginCase cases[] = {
      {Value(1000), Value(10), 100.0},   {Value(1000), Value(500), 8.0},  {Value(5), Value(1), 10.0},
      {Value(), Value(), 1000.0},        {Value(1000), Value(0.5), 1000.0},
  };
  for (const auto& c : cases) {
    Value s = state({{"backtest.margin", c.margin}, {"backtest.leverage", c.leverage}});
    EXPECT_DOUBLE_EQ(resolveBacktestConfiguredMargin(s), c.expected) << c.margin.debugString().toStdString();
  }
}

struct PnlCase {
  const char* name;
  const char* marketType;
  double qty;
  double avg;
  double expected;
};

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
  const Value indexes[] = {Value(-3), Value(0), Value(1), Value(2), Value(3), Value(4), Value(9),
                           Value(2.7), Value(" 1 "), Value("bad"), Value()};
  // One cursor kept over every series and index in turn: it moves back and
  // on, and another series under the key starts it again.
  BacktestReplayCursor cursor;
  for (const Value& close : series) {
    const std::vector<double> whole = toDoubleList(close);
    for (const Value& index : indexes) {
      Value s = state({{"backtest.close.BTC", close}, {"backtest.index", index}});
      double expected = 0.0;
      if (!whole.empty()) {
        const auto last = static_cast<qint64>(whole.size()) - 1;
        expected = whole[static_cast<size_t>(std::clamp<qint64>(toInt(index, last), 0, last))];
      }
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
  RealSeries closes(200);
  for (size_t i = 0; i < closes.size(); ++i) closes[i] = 100.0 + static_cast<double>(i % 17);
  closes[150] = std::nan("");
  Value s = state({{"backtest.close.BTC", Value(closes)}});
  BacktestReplayCursor cursor;
  for (qint64 i = 0; i < 200; ++i) {
    s.insert("backtest.index", i);
    ASSERT_EQ(resolveBacktestCurrentPrice(s, "BTC", &cursor), resolveBacktestCurrentPrice(s, "BTC")) << i;
  }
  EXPECT_EQ(cursor.prices["BTC"].firstNonFinite, 150u);
  EXPECT_EQ(cursor.prices["BTC"].scanned, 151u);
}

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

TEST(BacktestReplayStatsTest, SpotMarginBalanceIsTheEquityAndNeverLiquidates) {
  Value s = state({{"context.marketType", "spot"}, {"backtest.initialCapital", 500}, {"stats.realizedPnl", -900.0}});
  const double equity = updateRealtimeBacktestStats(s);
  EXPECT_DOUBLE_EQ(equity, -400.0);
  EXPECT_EQ(s.value("stats.marginBalance"), Value(equity));
  EXPECT_EQ(s.value("stats.liquidated"), Value(false));
  EXPECT_EQ(s.value("stats.equityBase"), Value(500.0));
}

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
}

}  // namespace
}  // namespace kw::test
