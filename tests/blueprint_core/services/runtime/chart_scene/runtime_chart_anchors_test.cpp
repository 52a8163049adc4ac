#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"

#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace kw::runtime {
namespace {

using test::js;

constexpr qint64 kStep = 1'700'000'000'000;

TEST(RuntimeChartAnchorsTest, BarsAgoOnTheBestTimeAxis) {
  const char* backtest = R"({"backtest.primarySymbol":"btc-usdt","backtest.time.BTCUSDT":[10,20,30,40],"backtest.index":2})";
  const char* live = R"({"context.symbol":"BTCUSDT","context.interval":"15m",
                         "market.ohlcv.BTCUSDT.15m":{"time":[100,200,300],"close":[1,2,3]}})";
  const struct {
    const char* name;
    const char* state;
    qint64 barsAgo;
    qint64 want;
  } cases[] = {
      {"backtest current bar", backtest, 0, 30},
      {"backtest one back", backtest, 1, 20},
      {"backtest clamped at the first bar", backtest, 5, 10},
      {"backtest one ahead", backtest, -1, 40},
      {"backtest clamped at the last bar", backtest, -9, 40},
      {"backtest without an index: the last bar",
       R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":[10,20,30,40]})", 0, 40},
      {"backtest index beyond the list", R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":[10,20],
         "backtest.index":99})", 0, 20},
      {"backtest times read from texts and reals",
       R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":["10",20.7,30],"backtest.index":1})", 0, 20},
      {"live newest", live, 0, 300},
      {"live two back", live, 2, 100},
      {"live clamped", live, 3, 100},
      {"live ahead clamped", live, -2, 300},
      {"empty backtest list falls to live",
       R"({"context.symbol":"BTCUSDT","backtest.time.BTCUSDT":[],"context.interval":"1m",
          "market.ohlcv.BTCUSDT.1m":{"time":[5,6]}})", 0, 6},
      {"live times unreadable or negative are dropped",
       R"({"context.symbol":"BTCUSDT","market.ohlcv.BTCUSDT.1m":{"time":[5,-1,"x",7]}})", 1, 5},
      {"step time on 15m", R"({"context.interval":"15m"})", 4, kStep - 3'600'000},
      {"step time on an unreadable interval", R"({"context.interval":"x"})", 4, kStep - 4 * 60'000},
      {"step time without interval keys", R"({})", 4, kStep - 4 * 60'000},
      {"step time prefers the backtest interval", R"({"backtest.interval":"1h","context.interval":"5m"})", 1,
       kStep - 3'600'000},
      {"step time ahead", R"({"context.interval":"1m"})", -2, kStep + 120'000},
      {"step time not aligned to bars", R"({"context.interval":"1h"})", 0, kStep},
      {"a symbol without any axis uses the step time", R"({"context.symbol":"BTCUSDT","context.interval":"1h"})", 1,
       kStep - 3'600'000},
  };
  for (const auto& c : cases) {
    Value state = js(c.state);
    EXPECT_EQ(resolveChartTimestampForBarsAgo(c.barsAgo, kStep, state), c.want) << c.name;
    // Two counts at once give what two calls in a row give, and leave the
    // state as they leave it.
    Value single = js(c.state);
    Value paired = js(c.state);
    const qint64 first = resolveChartTimestampForBarsAgo(c.barsAgo, kStep, single);
    const qint64 second = resolveChartTimestampForBarsAgo(c.barsAgo + 1, kStep, single);
    EXPECT_EQ(resolveChartTimestampsForBarsAgo(c.barsAgo, c.barsAgo + 1, kStep, paired), std::make_pair(first, second))
        << c.name;
    EXPECT_EQ(json::writeText(paired), json::writeText(single)) << c.name;
  }
}

// States of two symbols taking turns on one thread, the second a copy of
// the first that still holds the first symbol's bar times where they were:
// each reads its own symbol's times.
TEST(RuntimeChartAnchorsTest, BarTimesFollowEachStatesSymbol) {
  Value first = Value::map();
  first.insert(QStringLiteral("backtest.primarySymbol"), QStringLiteral("BTCUSDT"));
  first.insert(QStringLiteral("backtest.time.BTCUSDT"), Value(IntSeries{1000, 2000, 3000}));
  first.insert(QStringLiteral("backtest.index"), 2);
  Value second = first;
  second.insert(QStringLiteral("backtest.primarySymbol"), QStringLiteral("ETHUSDT"));
  second.insert(QStringLiteral("backtest.time.ETHUSDT"), Value(IntSeries{10, 20, 30}));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(resolveChartTimestampForBarsAgo(0, kStep, first), 3000) << "round " << round;
    EXPECT_EQ(resolveChartTimestampForBarsAgo(1, kStep, second), 20) << "round " << round;
    EXPECT_EQ(resolveChartTimestampsForBarsAgo(2, 0, kStep, second), std::make_pair(qint64{10}, qint64{30}));
  }
}

// One state whose symbol keys and index change between reads, in place or
// erased and put back at the end (their places moved): the symbol read
// through the thread's kept keys is the one read afresh, and the bar times
// follow it.
TEST(RuntimeChartAnchorsTest, SymbolReadsFollowTheStateChangedInPlace) {
  const QString primary = QStringLiteral("backtest.primarySymbol");
  const QString context = QStringLiteral("context.symbol");
  const QString index = QStringLiteral("backtest.index");
  Value state = Value::map();
  state.insert(primary, QStringLiteral("BTCUSDT"));
  state.insert(QStringLiteral("backtest.time.BTCUSDT"), Value(IntSeries{1000, 2000, 3000}));
  state.insert(QStringLiteral("backtest.time.ETHUSDT"), Value(IntSeries{10, 20, 30}));
  state.insert(index, 2);
  const struct {
    const char* name;
    std::function<void(Value&)> change;
    qint64 want;
  } steps[] = {
      {"as made", [](Value&) {}, 3000},
      {"primary gone, context read",
       [&](Value& s) {
         s.remove(primary);
         s.insert(context, QStringLiteral("ethusdt"));
       },
       30},
      {"context of the same length", [&](Value& s) { s.insert(context, QStringLiteral("btcusdt")); }, 3000},
      {"primary back at the end", [&](Value& s) { s.insert(primary, QStringLiteral("ETHUSDT")); }, 30},
      {"index moved",
       [&](Value& s) {
         s.remove(index);
         s.insert(index, 1);
       },
       20},
      {"primary changed in place", [&](Value& s) { s.insert(primary, QStringLiteral("BTCUSDT")); }, 2000},
      {"primary blank", [&](Value& s) { s.insert(primary, QStringLiteral("  ")); }, 2000},
      {"primary not a text, no times of its own", [&](Value& s) { s.insert(primary, 5); }, kStep},
      {"context gone too",
       [&](Value& s) {
         s.remove(context);
         s.insert(primary, QStringLiteral("ETHUSDT"));
       },
       20},
  };
  for (const auto& step : steps) {
    step.change(state);
    EXPECT_EQ(chartPrimarySymbol(state).symbol, resolveChartPrimarySymbol(state)) << step.name;
    EXPECT_EQ(resolveChartTimestampForBarsAgo(0, kStep, state), step.want) << step.name;
  }
}

TEST(RuntimeChartAnchorsTest, ReadingBarTimesLeavesThemStoredAsIntegers) {
  Value state = js(R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":[10.0,20.0]})");
  EXPECT_EQ(json::writeText(chartAnchorForBarsAgo(0, kStep, state)), R"({"type":"time","value":20,"snap":"nearest"})");
  EXPECT_TRUE(state.value(QStringLiteral("backtest.time.BTCUSDT")).isIntSeries());
}

TEST(RuntimeChartAnchorsTest, AnchorsAreTimeNearest) {
  EXPECT_EQ(json::writeText(chartAnchorForTimestamp(1234)), R"({"type":"time","value":1234,"snap":"nearest"})");
  EXPECT_EQ(json::writeText(chartAnchorForTimestamp(-5)), R"({"type":"time","value":0,"snap":"nearest"})");
  // Bars-ago anchors are not clamped at zero.
  Value state = js(R"({"context.interval":"1m"})");
  EXPECT_EQ(json::writeText(chartAnchorForBarsAgo(2, 60'000, state)),
            R"({"type":"time","value":-60000,"snap":"nearest"})");
}

TEST(RuntimeChartAnchorsTest, LiveCandleKeys) {
  const struct {
    const char* name;
    const char* state;
    const char* key;  // the candle map written under market.ohlcv.BTCUSDT.<key>
    bool found;
  } cases[] = {
      {"context interval trimmed", R"({"context.interval":" 15m "})", "15m", true},
      {"minutes lowered", R"({"context.interval":" 15H "})", "15h", true},
      {"a month keeps its capital", R"({"context.interval":"1M"})", "1M", true},
      {"a month is not a minute", R"({"context.interval":"1M"})", "1m", false},
      {"months of more than one", R"({"context.interval":" 15M "})", "15M", true},
      {"context interval first", R"({"context.interval":"5m","backtest.interval":"1h"})", "5m", true},
      {"backtest interval when no context", R"({"backtest.interval":"1h"})", "1h", true},
      {"1m without either", R"({})", "1m", true},
  };
  for (const auto& c : cases) {
    Value state = js(c.state);
    state.insert(QStringLiteral("market.ohlcv.BTCUSDT.") + QString::fromUtf8(c.key),
                 js(R"({"time":[1,2],"high":[5,6]})"));
    EXPECT_EQ(resolveChartLiveTimeline(QStringLiteral("BTCUSDT"), state).size(), c.found ? 2u : 0u) << c.name;
  }
}

TEST(RuntimeChartAnchorsTest, LiveSeriesDropWhatIsNotUsable) {
  const Value state = js(R"({"market.ohlcv.BTCUSDT.1m":{"time":[1,"2",-3,null,4.9],"high":[1.5,"2",null,"x",3],
                             "low":"none"},"market.ohlcv.ETHUSDT.1m":[1,2]})");
  EXPECT_EQ(resolveChartLiveTimeline(QStringLiteral("BTCUSDT"), state), (std::vector<qint64>{1, 2, 4}));
  EXPECT_EQ(resolveChartLiveOhlcvSeries(QStringLiteral("high"), QStringLiteral("BTCUSDT"), state),
            (std::vector<double>{1.5, 2.0, 3.0}));
  EXPECT_TRUE(resolveChartLiveOhlcvSeries(QStringLiteral("low"), QStringLiteral("BTCUSDT"), state).empty());
  EXPECT_TRUE(resolveChartLiveOhlcvSeries(QStringLiteral("open"), QStringLiteral("BTCUSDT"), state).empty());
  EXPECT_TRUE(resolveChartLiveTimeline(QStringLiteral("ETHUSDT"), state).empty());
  EXPECT_TRUE(resolveChartLiveTimeline(QStringLiteral("SOLUSDT"), state).empty());
}

TEST(RuntimeChartAnchorsTest, SeriesIndexForTimestamp) {
  const std::vector<qint64> times{100, 200, 300};
  const struct {
    qint64 t;
    std::vector<qint64> times;
    qint64 want;
  } cases[] = {{250, times, 1}, {300, times, 2}, {50, times, 0},  {1000, times, 2},
               {150, times, 0},  // a tie keeps the first
               {200, {100, 300, 200}, 2},  // an exact time wins over an earlier near one
               {5, {}, -1}};
  for (const auto& c : cases) EXPECT_EQ(resolveChartSeriesIndexForTimestamp(c.t, c.times), c.want) << c.t;
}

// The bar-time look-up answers what the scan answers, for increasing bar
// times (searched) and others (scanned), and reads a series written since.
TEST(RuntimeChartAnchorsTest, BarIndexForTimestampEqualsTheScan) {
  const std::vector<IntSeries> series{{100, 200, 300}, {100, 300, 200}, {5}, {}, {100, 100, 200}, {-50, 0, 50, 1000}};
  const qint64 probes[] = {-100, -50, -25, 0, 5, 50, 99, 100, 150, 151, 200, 250, 300, 301, 1000, 5000};
  for (const IntSeries& times : series) {
    const Value stored(times);
    for (const qint64 t : probes)
      EXPECT_EQ(resolveChartBarIndexForTimestamp(t, stored), resolveChartSeriesIndexForTimestamp(t, times))
          << t << " among " << times.size();
  }
  EXPECT_EQ(resolveChartBarIndexForTimestamp(5, Value(7)), -1);

  Value stored(IntSeries{100, 200, 300, 400});
  EXPECT_EQ(resolveChartBarIndexForTimestamp(300, stored), 2);
  stored.mutableIntSeries()[1] = 350;  // no longer increasing: scanned
  EXPECT_EQ(resolveChartBarIndexForTimestamp(350, stored), 1);
  EXPECT_EQ(resolveChartBarIndexForTimestamp(300, stored), 2);
}

TEST(RuntimeChartAnchorsTest, AWrittenAnchorLeavesTheNextOneAlone) {
  Value anchor = chartAnchorForTimestamp(5);
  anchor.insert(QStringLiteral("value"), 6);
  EXPECT_EQ(json::writeText(chartAnchorForTimestamp(5)), R"({"type":"time","value":5,"snap":"nearest"})");
  EXPECT_EQ(json::writeText(chartTimeAnchor(-3)), R"({"type":"time","value":-3,"snap":"nearest"})");
  EXPECT_EQ(json::writeText(chartAnchorForTimestamp(-3)), R"({"type":"time","value":0,"snap":"nearest"})");
}

TEST(RuntimeChartAnchorsTest, RangeTimestampForms) {
  const qint64 midnight = QDateTime::fromString(QStringLiteral("2024-01-02"), Qt::ISODate).toMSecsSinceEpoch();
  const struct {
    Value in;
    std::optional<qint64> want;
  } cases[] = {
      {"99999999999", 99'999'999'999'000},
      {"100000000000", 100'000'000'000},
      {" 1700000000 ", 1'700'000'000'000},
      {"20240102", 20'240'102'000},  // eight digits are seconds, not a date
      {"2024-01-02", midnight},      // a date alone: local midnight
      {"12.5", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {-1.5, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(c.in), c.want)
        << c.in.debugString().toStdString();
}

}  // namespace
}  // namespace kw::runtime
