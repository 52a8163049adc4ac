#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_market.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"  // the plan pointer the step holds
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "runtime_node_test_fixture.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>

namespace kw::runtime {
namespace {

using test::js;
using test::node;
using test::wire;

class RuntimeMarketNodeTest : public test::RuntimeNodeTest {
 protected:
  // One market node beside a source, stepped once.
  Value evaluate(const char* schemaId, const QString& mode, const char* state, const Value& params = {},
                 const Value& metadata = {}) {
    const auto plan = uncheckedPlan({node("tick", "event.on_tick"), node("n", schemaId, params)}, {}, metadata);
    last_ = step(plan, mode, js(state), kT0);
    return outputsOf(last_, QStringLiteral("n"));
  }
  BlueprintRuntimeExecuteResult last_;
};

// Base bars one minute apart ending at the step's bar.
constexpr const char* kBacktestBars =
    R"({"backtest.index":2,"backtest.interval":"1m","backtest.series.BTCUSDT":[10.0,20.0,30.0,40.0],
        "backtest.close.BTCUSDT":[10.0,20.0,30.0,40.0],
        "backtest.time.BTCUSDT":[1699999920000,1699999980000,1700000040000,1700000100000]})";

TEST_F(RuntimeMarketNodeTest, PricesComeFromTheSnapshotOrTheBacktestClose) {
  const struct {
    const char* schemaId;
    const char* mode;
    double snapshotPrice;  // 0: none
    const char* port;
    double want;
  } cases[] = {
      {"market.last_price", "paper", 100.0, "price", 100.0},
      {"market.bid_ask", "paper", 100.0, "bid", 99.98},
      {"market.bid_ask", "live", 100.0, "ask", 100.02},
      // The half-spread has a floor of 0.0001.
      {"market.bid_ask", "paper", 0.1, "bid", 0.0999},
      {"market.bid_ask", "paper", 0.1, "ask", 0.1001},
      {"market.mark_price", "live", 100.0, "price", 100.02},
      // Backtests price from the close at the current bar.
      {"market.last_price", "backtest", 0.0, "price", 30.0},
      {"market.bid_ask", "backtest", 0.0, "ask", 30.006},
      {"market.mark_price", "backtest", 0.0, "price", 30.006},
  };
  for (const auto& c : cases) {
    gateway_.snapshot.prices = Value::map();
    if (c.snapshotPrice > 0) gateway_.snapshot.prices.insert(QStringLiteral("BTCUSDT"), c.snapshotPrice);
    const Value out = evaluate(c.schemaId, c.mode, kBacktestBars);
    EXPECT_NEAR(toDouble(out.value(c.port), NAN), c.want, 1e-12) << c.schemaId << " " << c.mode << " " << c.port;
    EXPECT_TRUE(warnings(last_).isEmpty()) << c.schemaId;
  }
  EXPECT_FALSE(last_.nextRuntimeState.contains(keys::marketLastPrice("BTCUSDT")));  // mark price writes none
  evaluate("market.last_price", "backtest", kBacktestBars);
  EXPECT_EQ(last_.nextRuntimeState.value(keys::marketLastPrice("BTCUSDT")), Value(30.0));
}

TEST_F(RuntimeMarketNodeTest, PaperAndLiveRecordEveryInventedPriceOrCandle) {
  const QString warning = tr(QStringLiteral("blueprint_runtime_synthetic_price_used"),
                             {{QStringLiteral("symbols"), QStringLiteral("ETHUSDT")}});
  const struct {
    const char* schemaId;
    const char* state;
    bool invents;
  } cases[] = {
      {"market.last_price", "{}", true},
      {"market.bid_ask", "{}", true},
      {"market.mark_price", "{}", true},
      {"market.get_ohlcv", "{}", true},
      // An open position needs a price for its result; a flat one does not.
      {"market.position_state", R"({"position.ETHUSDT.qty":1.0,"position.ETHUSDT.avgPrice":5.0})", true},
      {"market.position_state", "{}", false},
      {"market.account_snapshot", "{}", false},
  };
  for (const auto& c : cases) {
    for (const QString mode : {"paper", "live", "backtest"}) {
      Value state = js(c.state);
      state.insert(keys::contextSymbol, QStringLiteral("eth-usdt"));
      // An unwired symbol input reads BTCUSDT: the selector feeds the run's symbol.
      const auto schema = BlueprintNodeCatalog::instance().schemaById(c.schemaId);
      BlueprintConnectionList wires;
      if (schema->inputByKey(QStringLiteral("symbol"))) wires.push_back(wire("w", "sym", "symbol", "n", "symbol"));
      const auto wired = test::compilePlan(
          test::document({node("tick", "event.on_tick"), node("sym", "market.symbol_selector"), node("n", c.schemaId)}, wires));
      const auto result = step(wired, mode, state, kT0);
      const bool want = c.invents && mode != QStringLiteral("backtest");
      EXPECT_EQ(warnings(result), want ? QStringList{warning} : QStringList{}) << c.schemaId << " " << mode.toStdString();
    }
  }
  // A snapshot price or close series is real data.
  gateway_.snapshot.prices.insert(QStringLiteral("BTCUSDT"), 7.0);
  gateway_.snapshot.closeSeries.insert(QStringLiteral("BTCUSDT|15m|200"), js("[1.0,2.0]"));
  for (const char* id : {"market.last_price", "market.get_ohlcv"}) {
    evaluate(id, "live", "{}");
    EXPECT_TRUE(warnings(last_).isEmpty()) << id;
  }
}

TEST_F(RuntimeMarketNodeTest, CandleCountIsClampedToTheNodesRange) {
  const struct {
    const char* params;
    qsizetype want;
  } cases[] = {{"{}", 200}, {R"({"limit":5})", 20}, {R"({"limit":3000})", 1500}, {R"({"limit":"x"})", 200}};
  for (const auto& c : cases) {
    const Value out = evaluate("market.get_ohlcv", "paper", "{}", js(c.params));
    for (const char* port : {"series", "open", "high", "low", "hlc3", "ohlc4", "volume", "time"})
      EXPECT_EQ(out.value(port).size(), c.want) << c.params << " " << port;
  }
}

// One plan stepped again and again on the thread, its candle node asking
// with the same params: the timeframe follows the run's interval (the
// context's before the backtest's) and the requested one, and the symbol
// the input (unwired: the run's; wired: the selector's text), each time as
// a fresh read resolves them.
TEST_F(RuntimeMarketNodeTest, ACandleReadFollowsTheIntervalAndRequestOfEachStep) {
  const auto plan =
      uncheckedPlan({node("tick", "event.on_tick"), node("n", "market.get_ohlcv", js(R"({"limit":20})"))}, {});
  const auto requested =
      uncheckedPlan({node("tick", "event.on_tick"), node("n", "market.get_ohlcv", js(R"({"timeframe":" 1H "})"))}, {});
  const auto wired = uncheckedPlan({node("tick", "event.on_tick"), node("sym", "market.symbol_selector"),
                                    node("n", "market.get_ohlcv", js(R"({"limit":30})"))},
                                   {wire("w", "sym", "symbol", "n", "symbol")});
  enum class Plan { plain, requested, wired };
  const struct {
    Plan plan;
    const char* state;
    const char* timeframe;
    const char* symbol;
  } cases[] = {
      {Plan::plain, R"({"backtest.interval":"1m"})", "1m", "BTCUSDT"},
      {Plan::plain, R"({"backtest.interval":"5m"})", "5m", "BTCUSDT"},
      {Plan::plain, R"({"backtest.interval":"1m","context.interval":"4h"})", "4h", "BTCUSDT"},
      {Plan::plain, R"({"backtest.interval":"1m","context.interval":" "})", "1m", "BTCUSDT"},
      {Plan::plain, R"({"backtest.interval":"1m","context.symbol":"eth-usdt"})", "1m", "ETHUSDT"},
      {Plan::requested, R"({"backtest.interval":"1m"})", "1h", "BTCUSDT"},
      {Plan::plain, R"({"backtest.interval":"1m"})", "1m", "BTCUSDT"},
      {Plan::requested, R"({"backtest.interval":"5m","context.symbol":"sol-usdt"})", "1h", "SOLUSDT"},
      {Plan::wired, R"({"backtest.interval":"1m","backtest.primarySymbol":"eth-usdt"})", "1m", "ETHUSDT"},
      {Plan::wired, R"({"backtest.interval":"1m","backtest.primarySymbol":"sol-usdt"})", "1m", "SOLUSDT"},
      {Plan::wired, R"({"backtest.interval":"15m","backtest.primarySymbol":"sol-usdt"})", "15m", "SOLUSDT"},
      {Plan::wired, R"({"backtest.interval":"15m","context.interval":"1h","backtest.primarySymbol":"eth-usdt"})", "1h",
       "ETHUSDT"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << " " << c.state << " plan " << static_cast<int>(c.plan));
      const auto& stepped = c.plan == Plan::plain ? plan : c.plan == Plan::requested ? requested : wired;
      const BlueprintRuntimeExecuteResult result = step(stepped, "backtest", js(c.state), kT0);
      const Value out = outputsOf(result, "n");
      EXPECT_EQ(out.value("timeframe"), Value(c.timeframe));
      EXPECT_TRUE(result.nextRuntimeState.contains(keys::marketOhlcv(c.symbol, c.timeframe)));
    }
  }
}

// Untraced steps (their outputs kept, where selectors share the maps a
// symbol gives) between traced ones, the run's symbol changing, staying,
// changing back: the candle read wired to the selector reads each step's
// symbol, never the one an earlier step selected.
TEST_F(RuntimeMarketNodeTest, EachStepsSelectedSymbolReachesTheCandleRead) {
  const auto wired = uncheckedPlan({node("tick", "event.on_tick"), node("sym", "market.symbol_selector"),
                                    node("n", "market.get_ohlcv", js(R"({"limit":20})"))},
                                   {wire("w", "sym", "symbol", "n", "symbol")});
  const char* const symbols[] = {"eth-usdt", "sol-usdt", "sol-usdt", "SOLUSDT", "eth-usdt", "btc-usdt", "eth-usdt"};
  for (int round = 0; round < 2; ++round) {
    for (const char* symbol : symbols) {
      const bool traced = round == 1;
      SCOPED_TRACE(testing::Message() << symbol << (traced ? " traced" : " untraced"));
      Value state = js(R"({"backtest.interval":"1m"})");
      state.insert(keys::backtestPrimarySymbol, QString::fromUtf8(symbol));
      const BlueprintRuntimeExecuteResult result =
          traced ? step(wired, "backtest", state, kT0) : service_.executeBacktestStep(wired, false, state, kT0);
      const QString want = normalizeSymbol(QString::fromUtf8(symbol));
      EXPECT_TRUE(result.nextRuntimeState.contains(keys::marketOhlcv(want, "1m")));
      for (const QString other : {"BTCUSDT", "ETHUSDT", "SOLUSDT"}) {
        if (other != want) {
          EXPECT_FALSE(result.nextRuntimeState.contains(keys::marketOhlcv(other, "1m"))) << other.toStdString();
        }
      }
    }
  }
}

TEST_F(RuntimeMarketNodeTest, BacktestCandlesEndAtTheCurrentBar) {
  const Value out = evaluate("market.get_ohlcv", "backtest", kBacktestBars, js(R"({"timeframe":"1m"})"));
  EXPECT_TRUE(deepEquals(out.value("close"), js("[10.0,20.0,30.0]")));
  EXPECT_TRUE(deepEquals(out.value("time"), js("[1699999920000,1699999980000,1700000040000]")));
  // Without open, high and low fields they are the closes.
  EXPECT_TRUE(deepEquals(out.value("open"), out.value("close")));
  EXPECT_TRUE(deepEquals(out.value("hlc3"), js("[10.0,20.0,30.0]")));
  EXPECT_EQ(out.value("timeframe"), Value("1m"));
  const Value stored = last_.nextRuntimeState.value(keys::marketOhlcv("BTCUSDT", "1m"));
  QStringList order;
  for (const auto& [key, value] : stored.asMap()) order << key;
  EXPECT_EQ(order, (QStringList{"open", "high", "low", "close", "hlc3", "ohlc4", "volume", "time"}));
  EXPECT_TRUE(deepEquals(stored, out.value("ohlcv")));
}

// The numbers of a series or of a list (as a trace holds a series).
RealSeries numbersOf(const Value& series) {
  RealSeries out;
  for (qsizetype i = 0; i < series.size(); ++i) out.push_back(toDouble(listElement(series, static_cast<size_t>(i))));
  return out;
}

// Stepped bar by bar, hlc3 and ohlc4 move on with the candle windows: each
// step's equal the ones computed from its own windows, and from the second
// step on their stamps say they are the last step's moved on, so a series
// node reading them extends by the new bar. A second node reading the same
// windows in the step gives the same midpoints (from the memo), and one
// reading more bars, published last, its own.
TEST_F(RuntimeMarketNodeTest, MidpointsMoveOnWithTheWindowsAndEqualFreshOnes) {
  const BacktestCandles candles = BacktestCandleGenerator::generate(60, 9);
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, "BTCUSDT", candles);
  const auto plan = uncheckedPlan({node("tick", "event.on_tick"), node("n", "market.get_ohlcv", js(R"({"limit":25})")),
                                   node("same", "market.get_ohlcv", js(R"({"limit":25})")),
                                   node("longer", "market.get_ohlcv", js(R"({"limit":30})"))},
                                  {});
  Value last;
  for (qint64 bar = 0; bar < 60; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    state.insert(keys::backtestIndex, bar);
    const BlueprintRuntimeExecuteResult result = step(plan, "backtest", state, kT0);
    const Value published = result.nextRuntimeState.value(keys::marketOhlcv("BTCUSDT", "15m"));
    const struct {
      QString id;
      Value out;
      size_t bars;
    } reads[] = {{"n", outputsOf(result, "n").value("ohlcv"), 25},
                 {"same", outputsOf(result, "same").value("ohlcv"), 25},
                 {"longer", published, 30}};
    for (const auto& read : reads) {
      SCOPED_TRACE(read.id.toStdString());
      const RealSeries open = numbersOf(read.out.get("open"));
      const RealSeries high = numbersOf(read.out.get("high"));
      const RealSeries low = numbersOf(read.out.get("low"));
      const RealSeries close = numbersOf(read.out.get("close"));
      const RealSeries hlc3 = numbersOf(read.out.get("hlc3"));
      const RealSeries ohlc4 = numbersOf(read.out.get("ohlc4"));
      ASSERT_EQ(close.size(), std::min<size_t>(static_cast<size_t>(bar) + 1, read.bars));
      ASSERT_EQ(hlc3.size(), close.size());
      ASSERT_EQ(ohlc4.size(), close.size());
      for (size_t i = 0; i < close.size(); ++i) {
        ASSERT_EQ(hlc3[i], (high[i] + low[i] + close[i]) / 3) << i;
        ASSERT_EQ(ohlc4[i], (open[i] + high[i] + low[i] + close[i]) / 4) << i;
      }
    }
    if (bar > 0) {
      for (const char* port : {"close", "hlc3", "ohlc4"}) {
        const Value& was = last.get(port);
        EXPECT_TRUE(seriesStamp(published.get(port))
                        .dropsSince(seriesStamp(was), static_cast<size_t>(was.size()),
                                    static_cast<size_t>(published.get(port).size())))
            << port;
      }
    }
    last = published;
    state = result.nextRuntimeState;
  }
}

// Bar after bar the node refills the bundle the state holds instead of
// building one (under copy-on-write: the same map, its windows moved on in
// place beside the window cache), and whatever someone kept from an earlier
// bar (the state, the bundle alone, one of its windows) still holds that
// bar's candles, while the state's bundle holds the candles of each bar.
TEST_F(RuntimeMarketNodeTest, TheCandleBundleIsRefilledAndAKeptStateKeepsItsOwn) {
  const BacktestCandles candles = BacktestCandleGenerator::generate(30, 9);
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, "BTCUSDT", candles);
  const auto plan = uncheckedPlan({node("tick", "event.on_tick"), node("n", "market.get_ohlcv", js(R"({"limit":20})"))},
                                  {});
  const Key bundleKey(keys::marketOhlcv("BTCUSDT", "15m"));
  // The candles of the 20 bars up to `bar`, as the bundle gives them.
  const auto expected = [&](qint64 bar) {
    const auto from = static_cast<size_t>(std::max<qint64>(0, bar - 19));
    const auto end = static_cast<size_t>(bar + 1);
    RealSeries hlc3, ohlc4;
    for (size_t i = from; i < end; ++i) {
      hlc3.push_back((candles.high[i] + candles.low[i] + candles.close[i]) / 3);
      ohlc4.push_back((candles.open[i] + candles.high[i] + candles.low[i] + candles.close[i]) / 4);
    }
    const auto cut = [&](const RealSeries& series) {
      return Value(RealSeries(series.begin() + from, series.begin() + end));
    };
    return Value::object({{"open", cut(candles.open)},
                          {"high", cut(candles.high)},
                          {"low", cut(candles.low)},
                          {"close", cut(candles.close)},
                          {"hlc3", Value(hlc3)},
                          {"ohlc4", Value(ohlc4)},
                          {"volume", cut(candles.volume)},
                          {"time", Value(IntSeries(candles.time.begin() + from, candles.time.begin() + end))}});
  };
  const ValueMap* last = nullptr;
  std::pair<std::uint64_t, std::uint64_t> lastLineages;  // the last bar's closes and hlc3
  for (qint64 bar = 0; bar < 30; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    state.insert(keys::backtestIndex, bar);
    // Something kept from the last bar: the state, its bundle, two windows.
    const int keep = bar % 4;
    const Value kept =
        keep == 1   ? state.shallowCopy()
        : keep == 2 ? state.get(bundleKey)
        : keep == 3 && bar > 0
            ? Value::object({{"hlc3", state.get(bundleKey).get("hlc3")}, {"time", state.get(bundleKey).get("time")}})
            : Value();
    auto result = service_.executeBacktestStep(plan, false, std::move(state), kT0);
    state = std::move(result.nextRuntimeState);
    const Value& bundle = state.get(bundleKey);
    ASSERT_EQ(bundle, expected(bar));
    // What was kept holds the last bar's candles still.
    if (keep == 1) {
      EXPECT_EQ(kept.get(bundleKey), expected(bar - 1));
    }
    if (keep == 2) {
      EXPECT_EQ(kept, expected(bar - 1));
    }
    if (keep == 3 && bar > 0) {
      EXPECT_EQ(kept.get("hlc3"), expected(bar - 1).get("hlc3"));
      EXPECT_EQ(kept.get("time"), expected(bar - 1).get("time"));
    }
    if (keep == 1) {
      EXPECT_NE(&kept.get(bundleKey).asMap(), &bundle.asMap());
    } else if (keep == 2 && kept.isMap()) {
      EXPECT_NE(&kept.asMap(), &bundle.asMap());
    } else if (keep == 0 && last && kw::detail::copiesOnWrite()) {
      EXPECT_EQ(&bundle.asMap(), last) << "the same map, refilled";
      // Moved on in place, as nothing else held them: their histories go on.
      EXPECT_EQ(seriesStamp(bundle.get("close")).lineage, lastLineages.first);
      EXPECT_EQ(seriesStamp(bundle.get("hlc3")).lineage, lastLineages.second);
    }
    last = &bundle.asMap();
    lastLineages = {seriesStamp(bundle.get("close")).lineage, seriesStamp(bundle.get("hlc3")).lineage};
  }
}

// A bundle in the state that is not the one the node wrote (keys alike in
// other blocks, keys of one length swapped, one key another) is read as
// that, and the step's bundle holds the step's candles all the same.
TEST_F(RuntimeMarketNodeTest, ABundleReplacedInTheStateIsWrittenAnew) {
  const BacktestCandles candles = BacktestCandleGenerator::generate(12, 4);
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, "BTCUSDT", candles);
  const auto plan =
      uncheckedPlan({node("tick", "event.on_tick"), node("n", "market.get_ohlcv", js(R"({"limit":20})"))}, {});
  const Key bundleKey(keys::marketOhlcv("BTCUSDT", "15m"));
  const auto cut = [&](const auto& series, qint64 bar) {
    using Series = std::decay_t<decltype(series)>;
    return Value(Series(series.begin(), series.begin() + bar + 1));
  };
  // The bundle's eight entries, each key's text made apart, `renamed` in
  // place of their own where given.
  const auto remade = [](const Value& bundle, const std::map<QString, QString>& renamed) {
    Value out = Value::map();
    for (const auto& [key, value] : bundle.asMap()) {
      const auto other = renamed.find(key);
      out.insert(other == renamed.end() ? QString(key.constData(), key.size()) : other->second, value.deepCopy());
    }
    return out;
  };
  const std::map<QString, QString> swapped{{"high", "time"}, {"time", "high"}};
  const std::map<QString, QString> another{{"hlc3", "hlc4"}};
  for (qint64 bar = 0; bar < 12; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    state.insert(keys::backtestIndex, bar);
    if (bar >= 2 && state.get(bundleKey).isMap()) {
      const Value held = state.get(bundleKey);
      if (bar % 3 == 0) state.insert(bundleKey, remade(held, {}));
      if (bar % 3 == 1) state.insert(bundleKey, remade(held, swapped));
      if (bar % 3 == 2) state.insert(bundleKey, remade(held, another));
    }
    auto result = service_.executeBacktestStep(plan, false, std::move(state), kT0);
    state = std::move(result.nextRuntimeState);
    const Value& bundle = state.get(bundleKey);
    ASSERT_TRUE(bundle.isMap());
    EXPECT_EQ(bundle.get("open"), cut(candles.open, bar));
    EXPECT_EQ(bundle.get("high"), cut(candles.high, bar));
    EXPECT_EQ(bundle.get("low"), cut(candles.low, bar));
    EXPECT_EQ(bundle.get("close"), cut(candles.close, bar));
    EXPECT_EQ(bundle.get("volume"), cut(candles.volume, bar));
    EXPECT_EQ(bundle.get("time"), cut(candles.time, bar));
    const RealSeries& hlc3 = bundle.get("hlc3").asRealSeries();
    ASSERT_EQ(hlc3.size(), static_cast<size_t>(bar + 1));
    EXPECT_EQ(hlc3.back(), (candles.high[bar] + candles.low[bar] + candles.close[bar]) / 3);
    EXPECT_FALSE(bundle.contains("hlc4"));
  }
}

// A bundle of `count` candles with closes base, base + 1, ...
Value payload(double base, int count) {
  RealSeries open, close;
  IntSeries time;
  for (int i = 0; i < count; ++i) {
    close.push_back(base + i);
    open.push_back(base + i - 0.5);
    time.push_back(i * 60'000);
  }
  return Value::object({{"open", Value(open)},
                        {"high", Value(close)},
                        {"low", Value(open)},
                        {"close", Value(close)},
                        {"volume", Value(RealSeries(close.size(), 1.0))},
                        {"time", Value(time)}});
}

TEST_F(RuntimeMarketNodeTest, LiveCandlesComeFromTheChartWindowOnlyWhileTheHostSaysSo) {
  const auto plan = test::compilePlan(test::document({node("tick", "event.on_tick"), node("n", "market.get_ohlcv")}, {}));
  const QString entry = keys::marketOhlcv("BTCUSDT", "15m");
  const QString source = keys::marketOhlcvSource("BTCUSDT", "15m");
  Value state = Value::map();
  state.insert(entry, payload(1000.0, 30));
  state.insert(source, QStringLiteral("chart_window"));
  gateway_.snapshot.candlePayloads.insert(QStringLiteral("BTCUSDT|15m|200"), payload(500.0, 30));

  auto first = step(plan, QStringLiteral("live"), state, kT0);
  EXPECT_EQ(toDouble(outputsOf(first, "n").value("close")), 1029.0);
  EXPECT_EQ(first.nextRuntimeState.value(source), Value("runtime"));

  // The node's own bundle of the last step is not read back: the snapshot's
  // candles are newer.
  auto second = step(plan, QStringLiteral("live"), first.nextRuntimeState, kT0 + 5'000);
  EXPECT_EQ(toDouble(outputsOf(second, "n").value("close")), 529.0);
  EXPECT_TRUE(warnings(second).isEmpty());

  // Nor when the snapshot has nothing: the candles are then invented and said so.
  gateway_.snapshot.candlePayloads = Value::map();
  auto third = step(plan, QStringLiteral("live"), second.nextRuntimeState, kT0 + 10'000);
  EXPECT_NE(toDouble(outputsOf(third, "n").value("close")), 529.0);
  EXPECT_EQ(warnings(third).size(), 1);
}

TEST_F(RuntimeMarketNodeTest, SnapshotCandlesFallBackToTheRunInterval) {
  const struct {
    const char* what;
    const char* params;
    bool payload;  // else a close series
    double wantLast;
  } cases[] = {
      {"own timeframe", R"({"timeframe":"15m"})", true, 529.0},
      {"run interval", R"({"timeframe":"1h"})", true, 529.0},
      {"close series", R"({"timeframe":"1h"})", false, 3.0},
  };
  for (const auto& c : cases) {
    gateway_.snapshot = {};
    if (c.payload) {
      gateway_.snapshot.candlePayloads.insert(QStringLiteral("BTCUSDT|15m|200"), payload(500.0, 30));
    } else {
      gateway_.snapshot.closeSeries.insert(QStringLiteral("BTCUSDT|15m|200"), js("[1.0,2.0,3.0]"));
    }
    const Value out = evaluate("market.get_ohlcv", "paper", "{}", js(c.params));
    EXPECT_EQ(toDouble(out.value("close")), c.wantLast) << c.what;
    // Missing fields are built around the closes, one per close.
    EXPECT_EQ(out.value("time").size(), out.value("close").size()) << c.what;
    EXPECT_TRUE(warnings(last_).isEmpty()) << c.what;
  }
}

TEST_F(RuntimeMarketNodeTest, PayloadFieldsAreReadLenientlyAndCutToTheCount) {
  Value loose = payload(1.0, 25);
  loose.insert("close", js(R"(["1.5","x",2,null,3.0])"));
  loose.insert("time", js(R"([60000,"-5","120000",180000.7])"));
  gateway_.snapshot.candlePayloads.insert(QStringLiteral("BTCUSDT|15m|20"), loose);
  const Value out = evaluate("market.get_ohlcv", "paper", "{}", js(R"({"limit":20})"));
  EXPECT_TRUE(deepEquals(out.value("close"), js("[1.5,2.0,3.0]")));
  EXPECT_TRUE(deepEquals(out.value("time"), js("[60000,120000,180000]")));
  EXPECT_EQ(out.value("open").size(), 20);  // the last 20 of 25
  EXPECT_EQ(toDouble(out.value("open").at(0)), 5.5);
  EXPECT_EQ(out.value("hlc3").size(), 3);  // as long as the shortest of open, high, low, close
}

TEST_F(RuntimeMarketNodeTest, SymbolSelectorPrefersTheRunsOwnSymbol) {
  const struct {
    const char* mode;
    const char* state;
    const char* want;
  } cases[] = {
      {"backtest", R"({"context.symbol":"eth-usdt","backtest.primarySymbol":"sol-usdt"})", "SOLUSDT"},
      {"live", R"({"context.symbol":"eth-usdt","backtest.primarySymbol":"sol-usdt"})", "ETHUSDT"},
      {"backtest", R"({"context.symbol":"eth-usdt"})", "ETHUSDT"},
      {"backtest", "{}", "BTCUSDT"},
      // A blank or missing symbol of the mode's own gives the other's, else
      // the default.
      {"backtest", R"({"context.symbol":"eth-usdt","backtest.primarySymbol":"  "})", "ETHUSDT"},
      {"live", R"({"backtest.primarySymbol":"sol-usdt"})", "SOLUSDT"},
      {"paper", R"({"context.symbol":" ","backtest.primarySymbol":"sol-usdt"})", "SOLUSDT"},
      {"live", R"({"context.symbol":"","backtest.primarySymbol":null})", "BTCUSDT"},
  };
  for (const auto& c : cases) {
    const Value out = evaluate("market.symbol_selector", c.mode, c.state);
    EXPECT_EQ(out.value("symbol"), Value(c.want)) << c.mode << " " << c.state;
    EXPECT_EQ(out.value("eventOut"), Value(false));  // the data pass is not flagged
    EXPECT_EQ(last_.nextRuntimeState.value(keys::contextSymbol), Value(c.want));
  }
}

// The selector and a position node reading its symbol answer each step's
// symbol text, whether the state hands the very text of the step before
// (one block), its text made apart, another text of the same length, a
// number or a blank.
TEST_F(RuntimeMarketNodeTest, EachStepsSymbolTextIsNormalisedAnew) {
  const auto plan =
      uncheckedPlan({node("tick", "event.on_tick"), node("sym", "market.symbol_selector"),
                     node("pos", "market.position_state"), node("set_sym", "state.var_set", js(R"({"key":"sym"})")),
                     node("set_qty", "state.var_set", js(R"({"key":"qty"})"))},
                    {wire("w1", "sym", "symbol", "pos", "symbol"), wire("w2", "sym", "symbol", "set_sym", "value"),
                     wire("w3", "pos", "qty", "set_qty", "value")});
  const QString held = QStringLiteral("sol-usdt");
  const Value texts[] = {
      held, held,      QString::fromUtf8("sol-usdt"), QStringLiteral("SOL-USDT"),      QStringLiteral("eth-usdt"),
      held, Value(42), QStringLiteral("  "),          QStringLiteral("eth-usdt-swap"), held};
  const std::map<QString, double> books{{"SOLUSDT", 1.0}, {"ETHUSDT", 2.0}, {"42", 3.0}, {"BTCUSDT", 4.0}};
  for (int round = 0; round < 2; ++round) {
    for (const Value& text : texts) {
      const bool traced = round == 1;
      SCOPED_TRACE(testing::Message() << text.debugString().toStdString() << (traced ? " traced" : " untraced"));
      Value state = js(R"({"backtest.interval":"1m"})");
      state.insert(keys::backtestPrimarySymbol, text);
      for (const auto& [symbol, qty] : books) state.insert(keys::positionQty(symbol), qty);
      const QString normalised = normalizeSymbol(valueText(text));
      const QString want = normalised.isEmpty() ? QStringLiteral("BTCUSDT") : normalised;
      const BlueprintRuntimeExecuteResult result =
          traced ? step(plan, "backtest", state, kT0) : service_.executeBacktestStep(plan, false, state, kT0);
      EXPECT_EQ(result.nextRuntimeState.value(keys::variable("sym")), Value(want));
      EXPECT_EQ(result.nextRuntimeState.value(keys::variable("qty")), Value(books.at(want)));
    }
  }
}

TEST_F(RuntimeMarketNodeTest, AccountSnapshotPublishesTheGatewaysAccount) {
  const struct {
    const char* mode;
    const char* account;
    const char* balance;
    const char* position;
  } cases[] = {
      {"paper", R"({"balance":{"usdt":5.0},"position":{"symbol":"btc-usdt","size":2.0}})", R"({"usdt":5.0})",
       R"({"symbol":"btc-usdt","size":2.0})"},
      {"live", R"({"position":{"symbol":"ETHUSDT","size":2.0}})", R"({"usdt":0.0})", R"({"size":0.0,"side":"flat"})"},
      {"live", R"({"position":{"size":3.0}})", R"({"usdt":0.0})", R"({"size":3.0})"},
      {"live", R"({"balance":{"usdt":1.0},"position":{}})", R"({"usdt":1.0})", R"({"size":0.0,"side":"flat"})"},
      {"live", R"({"balance":{"usdt":1.0},"position":[1]})", R"({"usdt":1.0})", R"({"size":0.0,"side":"flat"})"},
      {"paper", "{}", R"({"usdt":10000.0})", R"({"size":0.0,"side":"flat"})"},
      // Backtests always report the placeholders, whatever the account holds.
      {"backtest", R"({"balance":{"usdt":5.0}})", R"({"usdt":10000.0})", R"({"size":0.0,"side":"flat"})"},
  };
  for (const auto& c : cases) {
    gateway_.snapshot.account = js(c.account);
    const Value out = evaluate("market.account_snapshot", c.mode, R"({"context.symbol":"BTCUSDT"})");
    EXPECT_EQ(out.value("balance"), js(c.balance)) << c.mode << " " << c.account;
    EXPECT_EQ(out.value("position"), js(c.position)) << c.mode << " " << c.account;
  }
}

TEST_F(RuntimeMarketNodeTest, PositionStateReadsThePositionBook) {
  const struct {
    const char* state;
    const char* metadata;
    const char* side;
    double unrealized;
    bool flat;
  } cases[] = {
      {R"({"position.BTCUSDT.qty":2.0,"position.BTCUSDT.avgPrice":25.0})", R"({"marketType":"futures"})", "long", 10.0,
       false},
      {R"({"position.BTCUSDT.qty":-2.0,"position.BTCUSDT.avgPrice":25.0})", R"({"marketType":"futures"})", "short",
       -10.0, false},
      // Spot never holds a short: its result counts long quantities only.
      {R"({"position.BTCUSDT.qty":-2.0,"position.BTCUSDT.avgPrice":25.0})", R"({"marketType":"spot"})", "short", 0.0,
       false},
      {R"({"position.BTCUSDT.qty":1e-8,"position.BTCUSDT.avgPrice":25.0})", R"({"marketType":"spot"})", "flat", 0.0,
       true},
      {R"({"position.BTCUSDT.qty":"NaN"})", R"({"marketType":"spot"})", "short", 0.0, false},
      {R"({"position.BTCUSDT.qty":1.0})", R"({"marketType":"spot"})", "long", 0.0, false},  // no entry price, no result
      {R"({"position.SOLUSDT.qty":1.0,"backtest.primarySymbol":"sol-usdt"})", R"({"marketType":"spot"})", "long", 0.0,
       false},
      // Futures again after spot.
      {R"({"position.BTCUSDT.qty":-2.0,"position.BTCUSDT.avgPrice":25.0})", R"({"marketType":"futures"})", "short",
       -10.0, false},
  };
  for (const auto& c : cases) {
    QByteArray state = QByteArray(c.state);
    state.chop(1);
    state += QByteArray(",") + QByteArray(kBacktestBars).mid(1);
    const Value out = evaluate("market.position_state", "backtest", state.constData(), {}, js(c.metadata));
    EXPECT_EQ(out.value("side"), Value(c.side)) << c.state;
    EXPECT_EQ(toDouble(out.value("unrealizedPnl"), NAN), c.unrealized) << c.state;
    EXPECT_EQ(out.value("isFlat"), Value(c.flat)) << c.state;
  }
  const Value full = evaluate("market.position_state", "backtest",
                              R"({"position.BTCUSDT.qty":-3.0,"position.BTCUSDT.avgPrice":9.5,
                                  "position.BTCUSDT.openTimeMs":"1700000000000"})");
  EXPECT_EQ(full.value("absQty"), Value(3.0));
  EXPECT_EQ(full.value("entryPrice"), Value(9.5));
  EXPECT_EQ(full.value("openTimeMs"), Value(1'700'000'000'000));
}

// Untraced steps keep their outputs: a position's outputs that repeat are
// served again, and must change with any of the values they follow from,
// each step's as a traced (fresh) step gives them.
TEST_F(RuntimeMarketNodeTest, RepeatedPositionOutputsFollowEachStepsPosition) {
  const char* const ports[] = {"qty", "absQty", "side", "entryPrice", "openTimeMs", "unrealizedPnl", "isFlat"};
  BlueprintNodeList nodes{node("tick", "event.on_tick"), node("pos", "market.position_state")};
  BlueprintConnectionList wires;
  for (const char* port : ports) {
    const QString id = QStringLiteral("set_") + QString::fromUtf8(port);
    nodes.push_back(node(id, "state.var_set", Value::object({{"key", QString::fromUtf8(port)}})));
    wires.push_back(wire(QStringLiteral("w_") + id, "pos", port, id, "value"));
  }
  const auto plan = uncheckedPlan(nodes, wires, js(R"({"marketType":"futures"})"));
  // Each twice in a row, so that the second finds the first's outputs.
  const struct {
    const char* position;
    qint64 index;  // the bar whose close prices the position
  } steps[] = {
      {"{}", 2},
      {R"({"position.BTCUSDT.qty":2.0,"position.BTCUSDT.avgPrice":25.0})", 2},
      {R"({"position.BTCUSDT.qty":2.0,"position.BTCUSDT.avgPrice":25.0})", 3},  // another result only
      {R"({"position.BTCUSDT.qty":2.0,"position.BTCUSDT.avgPrice":20.0})", 3},
      {R"({"position.BTCUSDT.qty":2.0,"position.BTCUSDT.avgPrice":20.0,"position.BTCUSDT.openTimeMs":5})", 3},
      {R"({"position.BTCUSDT.qty":-2.0,"position.BTCUSDT.avgPrice":20.0,"position.BTCUSDT.openTimeMs":5})", 3},
      {R"({"position.BTCUSDT.qty":-0.0})", 3},
      {R"({"position.BTCUSDT.qty":"NaN"})", 3},
      {"{}", 1},
  };
  const Value bars = js(kBacktestBars);
  for (const auto& s : steps) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << s.position << " at " << s.index << " round " << round);
      Value state = bars.deepCopy();
      const Value position = js(s.position);
      for (const auto& [key, value] : position.asMap()) state.insert(key, value);
      state.insert(keys::backtestIndex, s.index);
      const BlueprintRuntimeExecuteResult fresh = step(plan, "backtest", state, kT0);
      const Value want = outputsOf(fresh, "pos");
      ASSERT_TRUE(want.isMap());
      const Value next = service_.executeBacktestStep(plan, false, std::move(state), kT0).nextRuntimeState;
      for (const char* port : ports) {
        const Value& got = next.get(keys::variable(QString::fromUtf8(port)));
        const Value& expected = want.get(QString::fromUtf8(port));
        // NaN equals NaN; -0.0 and 0.0 are told by their bits.
        EXPECT_TRUE(got == expected && got.kind() == expected.kind() &&
                    (!got.isNumber() || std::signbit(toDouble(got, 0.0)) == std::signbit(toDouble(expected, 0.0))))
            << port << ": " << got.debugString().toStdString() << " != " << expected.debugString().toStdString();
      }
    }
  }
}

// A held position whose result alone moves from bar to bar gives each
// bar's result, whether or not the outputs of the bars before are still
// held: a map someone still holds keeps the result it was given, the one
// the node keeps alone takes the next in place.
TEST(RuntimePositionOutputsTest, EachBarsResultReachesItsOwnMapAlone) {
  const auto node = BlueprintNodeInstance::create("pos", "market.position_state", {}, {}, Value::map());
  Value state = js(kBacktestBars);
  state.insert(keys::positionQty("BTCUSDT"), 2.0);
  state.insert(keys::positionAvgPrice("BTCUSDT"), 25.0);
  const qint64 bars[] = {2, 2, 2, 3, 3, 1, 3, 2, 2};
  const auto result = [](qint64 bar) { return (10.0 * static_cast<double>(bar + 1) - 25.0) * 2.0; };
  for (const bool keepEach : {false, true}) {
    SCOPED_TRACE(keepEach ? "each bar's outputs kept" : "each bar's outputs let go");
    Value kept;
    RuntimeOutputMap output(kept);
    std::vector<std::pair<qint64, Value>> held;
    for (const qint64 bar : bars) {
      detail::RuntimeStep step;
      step.mode = QStringLiteral("backtest");
      step.state = state.shallowCopy();
      step.state.insert(keys::backtestIndex, bar);
      step.output = &output;
      Value out = evaluateMarketDataNode(step, false, js(R"({"symbol":"BTCUSDT"})"), *node);
      EXPECT_EQ(out.value("unrealizedPnl"), Value(result(bar))) << bar;
      EXPECT_EQ(out.value("qty"), Value(2.0)) << bar;
      if (keepEach) held.emplace_back(bar, std::move(out));
    }
    for (const auto& [bar, out] : held) EXPECT_EQ(out.value("unrealizedPnl"), Value(result(bar))) << bar;
  }
}

TEST(RuntimeAccountPositionTest, AnotherSymbolsPositionIsFlat) {
  const struct {
    const char* position;
    const char* symbol;
    const char* want;
  } cases[] = {
      {R"({"symbol":"ETH-USDT-SWAP","size":1})", "ethusdt", R"({"symbol":"ETH-USDT-SWAP","size":1})"},
      {R"({"symbol":"ETHUSDT","size":1})", "BTCUSDT", R"({"size":0.0,"side":"flat"})"},
      {R"({"symbol":"ETHUSDT","size":1})", "", R"({"symbol":"ETHUSDT","size":1})"},
      {"{}", "BTCUSDT", R"({"size":0.0,"side":"flat"})"},
      {"null", "BTCUSDT", R"({"size":0.0,"side":"flat"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalizeAccountSnapshotPositionForSymbol(test::js(c.position), c.symbol), test::js(c.want))
        << c.position << " " << c.symbol;
}

}  // namespace
}  // namespace kw::runtime
