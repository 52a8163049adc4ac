// The account and position figures of a backtest step, read from the
// replay's runtime state.
#include "pages/window/backtest/controller/blueprint_backtest_runtime_snapshot.h"

#include "pages/window/backtest/playback/backtest_chart_series_cache.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value numbers(qsizetype count, double first, double step) {
  ValueList list;
  for (qsizetype i = 0; i < count; ++i) list.push_back(Value(first + step * static_cast<double>(i)));
  return Value(std::move(list));
}

Value bars(qsizetype count, std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value times = Value::list();
  for (qsizetype i = 0; i < count; ++i) times.append(Value(static_cast<long long>(1000 + i * 60'000)));
  Value state = Value::object({{QStringLiteral("backtest.time.BTCUSDT"), times},
                               {QStringLiteral("backtest.close.BTCUSDT"), numbers(count, 100, 1)}});
  for (const auto& [key, value] : extra) state.insert(key, value);
  return state;
}

BlueprintBacktestRuntimeSnapshot snapshotOf(const Value& state, const QString& symbol = QStringLiteral(" btcusdt")) {
  BacktestChartSeriesCache series;
  return BlueprintBacktestRuntimeSnapshot::fromState(state, symbol, series);
}

TEST(BlueprintBacktestRuntimeSnapshotTest, EquityBaseOfSpotAndFuturesRuns) {
  const struct {
    Value state;
    double want;
  } cases[] = {
      {Value::object({{QStringLiteral("backtest.margin"), 1000}, {QStringLiteral("backtest.leverage"), 10}}), 100},
      {Value::object({{QStringLiteral("backtest.margin"), 1000}, {QStringLiteral("backtest.leverage"), "200"}}), 8},
      {Value::object({{QStringLiteral("backtest.margin"), 5}, {QStringLiteral("backtest.leverage"), 1}}), 10},
      {Value::object({}), 1000},  // capital 10000 as margin, leverage 10
      {Value::object({{QStringLiteral("context.marketType"), " Spot "}}), 10000},
      {Value::object({{QStringLiteral("context.marketType"), "spot"}, {QStringLiteral("stats.equityBase"), 700}}), 700},
      {Value::object({{QStringLiteral("context.marketType"), "spot"},
                      {QStringLiteral("backtest.initialCapital"), "2500"},
                      {QStringLiteral("stats.equityBase"), 700}}),
       2500},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(BlueprintBacktestRuntimeSnapshot::equityBase(c.state), c.want);
}

// The cases below read the series through the series cache.
class SnapshotSeriesTest : public ::testing::Test {};

TEST_F(SnapshotSeriesTest, MissingInputsGiveTheEmptySnapshot) {
  const BlueprintBacktestRuntimeSnapshot empty{};
  EXPECT_EQ(snapshotOf(Value::object({})), empty);
  EXPECT_EQ(snapshotOf(bars(10), QStringLiteral("  ")), empty);
  EXPECT_EQ(snapshotOf(bars(10), QStringLiteral("ETHUSDT")), empty);
  EXPECT_EQ(empty.positionSide, QStringLiteral("FLAT"));
}

TEST_F(SnapshotSeriesTest, TheStepIsClampedToTheBarsOfBothSeries) {
  const struct {
    Value state;
    qint64 wantTimeMs;
    double wantPrice;
  } cases[] = {
      {bars(10), 1000 + 9 * 60'000, 109},
      {bars(10, {{QStringLiteral("backtest.index"), 99}}), 1000 + 9 * 60'000, 109},
      {bars(10, {{QStringLiteral("backtest.index"), -3}}), 1000, 100},
      {bars(10, {{QStringLiteral("backtest.index"), "4"}}), 1000 + 4 * 60'000, 104},
      {bars(100, {{QStringLiteral("backtest.close.BTCUSDT"), numbers(90, 100, 1)}}), 1000 + 89 * 60'000, 189},
  };
  for (const auto& c : cases) {
    const auto snapshot = snapshotOf(c.state);
    EXPECT_EQ(snapshot.timeMs, c.wantTimeMs);
    EXPECT_DOUBLE_EQ(snapshot.price, c.wantPrice);
  }
  Value older = bars(5);
  older.insert(QStringLiteral("backtest.series.BTCUSDT"), older.value(QStringLiteral("backtest.close.BTCUSDT")));
  older.remove(QStringLiteral("backtest.close.BTCUSDT"));
  EXPECT_DOUBLE_EQ(snapshotOf(older).price, 104) << "the older close series";
}

TEST_F(SnapshotSeriesTest, AccountAndPositionFigures) {
  // Price 90 at the last bar.
  const auto at90 = [](std::initializer_list<std::pair<QString, Value>> extra) {
    Value state = bars(1, extra);
    state.insert(QStringLiteral("backtest.close.BTCUSDT"), Value(ValueList{Value(90.0)}));
    return state;
  };
  const auto shortFutures = snapshotOf(at90({{QStringLiteral("position.BTCUSDT.qty"), -2},
                                             {QStringLiteral("position.BTCUSDT.avgPrice"), 100},
                                             {QStringLiteral("backtest.margin"), 1000},
                                             {QStringLiteral("backtest.leverage"), 10},
                                             {QStringLiteral("stats.realizedPnl"), 5},
                                             {QStringLiteral("stats.unrealizedPnl"), 3}}));
  EXPECT_EQ(shortFutures.positionSide, QStringLiteral("SHORT"));
  EXPECT_DOUBLE_EQ(shortFutures.positionUnrealizedPnl, 20);
  EXPECT_DOUBLE_EQ(shortFutures.balance, 105);
  EXPECT_DOUBLE_EQ(shortFutures.netPnl, 8) << "equity defaults to base + realised + unrealised";
  EXPECT_DOUBLE_EQ(shortFutures.baseEquity, 100);

  const auto shortSpot = snapshotOf(at90({{QStringLiteral("context.marketType"), "spot"},
                                          {QStringLiteral("position.BTCUSDT.qty"), -1},
                                          {QStringLiteral("position.BTCUSDT.avgPrice"), 100},
                                          {QStringLiteral("stats.equity"), 10'050}}));
  EXPECT_DOUBLE_EQ(shortSpot.positionUnrealizedPnl, 0);
  EXPECT_DOUBLE_EQ(shortSpot.netPnl, 50);

  const auto dust = snapshotOf(at90({{QStringLiteral("position.BTCUSDT.qty"), 0.00000005},
                                     {QStringLiteral("position.BTCUSDT.avgPrice"), 80}}));
  EXPECT_FALSE(dust.hasPosition());
  EXPECT_EQ(dust.positionSide, QStringLiteral("LONG"));
  EXPECT_DOUBLE_EQ(dust.positionUnrealizedPnl, 0);
}

}  // namespace
}  // namespace kw
