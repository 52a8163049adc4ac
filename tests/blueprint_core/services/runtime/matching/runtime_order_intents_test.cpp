/*
 * Checks how an order node or strategy node becomes an order intent, and how the intents kept
 * during a step become order records. The sizing, side and strategy tables build a RuntimeStep
 * from JSON text, run one builder and compare the intent with the expected JSON; the sizing table
 * also compares the state left in the step. The collection tests feed node outputs through
 * keepLatestNodeIntent into the step and read them back with collectOrderIntents, which takes its
 * node order from the prepared plan. A build may write to its step, so a step used for one build
 * is not reused for the next one.
 */
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace kw::runtime {
namespace {

using test::js;

// The clock is fixed because its digits are part of expected values: the ids end in 1700000040000,
// and the closing row expects the same number as closeTimeMs. Those literals must change along
// with this constant.
constexpr qint64 kNow = 1'700'000'040'000;

// Comparing this text is stricter than comparing values, as key order and number kind count too:
// an integer 2 and a real 2.0 are written differently.
std::string text(const Value& value) { return json::write(value).toStdString(); }

// A step of the given mode at kNow over a state and a snapshot written as
// JSON ({"prices": {...}, "account": {...}}).
detail::RuntimeStep makeStep(const char* mode, const char* state, const char* snapshot = "{}") {
  // Fields not set below keep the defaults of a new RuntimeStep, among them the prepared plan,
  // which the collection fixture fills in itself.
  detail::RuntimeStep step;
  step.mode = QString::fromLatin1(mode);
  step.nowMs = kNow;
  step.state = js(state);
  const Value seeded = js(snapshot);
  // A section is replaced only when the JSON holds a map for it. With the default "{}" both prices
  // and account stay as the step made them, so a row can give prices alone and leave the account
  // untouched.
  if (seeded.value(QStringLiteral("prices")).isMap()) step.snapshot.prices = seeded.value(QStringLiteral("prices"));
  if (seeded.value(QStringLiteral("account")).isMap()) step.snapshot.account = seeded.value(QStringLiteral("account"));
  return step;
}

// The result is dereferenced by buildIntent without a check, so the id must be one the catalog
// knows. The row with an unknown target goes through buildStrategyOrderIntent instead, which takes
// the id as a string.
BlueprintNodeSchemaPtr schemaOf(const char* schemaId) {
  return BlueprintNodeCatalog::instance().schemaById(QString::fromLatin1(schemaId));
}

// The step is taken by reference because a build can write to its state, such as a seeded balance
// or the margin figures, and the caller compares that state afterwards. The default node id "n1"
// shows up in the expected intentId and sourceNodeId.
Value buildIntent(detail::RuntimeStep& step, const char* schemaId, const char* params, const char* inputs = "{}",
                  const char* nodeId = "n1") {
  const auto node = BlueprintNodeInstance::create(QString::fromLatin1(nodeId), QString::fromLatin1(schemaId), {0, 0},
                                                  {}, js(params));
  return buildOrderIntent(step, js(inputs), *node, *schemaOf(schemaId));
}

// Every key of `want` holds its value in `got`, maps compared key by key
// and reals within 1e-9 relative; a null in `want` means absent.
void expectSubset(const Value& got, const Value& want, const std::string& where) {
  // The walk follows the expected keys, so extra keys in the result pass unnoticed and an empty
  // map asserts nothing. A row that must prove emptiness needs a size check of its own, as the
  // strategy table has.
  for (auto it = want.asMap().begin(); it != want.asMap().end(); ++it) {
    const std::string at = where + "." + it->first.toStdString();
    const Value actual = got.value(it->first);
    // The key itself must be missing: a key that is present with a null value fails here. This is
    // how a row states that spot orders carry no "lever".
    if (it->second.isNull()) {
      EXPECT_FALSE(got.contains(it->first)) << at << " is " << text(actual);
    } else if (it->second.isMap()) {
      // The path grows with each level, so a failure deep in the intent is reported as the row
      // name followed by ".extra.openAmount".
      expectSubset(actual, it->second, at);
    } else if (it->second.isReal()) {
      const double expected = it->second.toDouble();
      // The number kind is part of the expectation: writing 5.0 in a row demands a real, while
      // writing 5 takes the last branch, where a real 5.0 would not match. The rows use this for
      // "leverage": 5.0 beside "lever": 5.
      EXPECT_TRUE(actual.isReal()) << at << " is " << text(actual);
      // The tolerance is relative only above 1. An expected 50000.0 allows 0.00005 either way,
      // while an expected 0.002 allows a fixed 0.000000001.
      EXPECT_NEAR(actual.toDouble(), expected, 1e-9 * std::max(1.0, std::abs(expected))) << at;
    } else {
      // Strings, integers, booleans and lists are compared as JSON text. A list is therefore
      // compared whole, including its length, its order and the key order of the maps inside it,
      // which is how the plotRefs row shows that a repeated reference appears once.
      EXPECT_EQ(text(actual), text(it->second)) << at;
    }
  }
}

const char* const kPaperAt50k = R"({"prices": {"BTCUSDT": 50000.0}})";
const char* const kPaperAt100 = R"({"prices": {"BTCUSDT": 100.0}})";
// This is a state, not a mode: it sets the market type and nothing else, so there is no position
// and no stored balance. Each row still names its mode separately.
const char* const kSpotPaper = R"({"context.marketType": "spot"})";

// A quantity is a quote amount divided by the price: 100 at 50000 gives 0.002. A percent first
// takes its share of the available capital, so 50 percent of 1000 is 500, or 5 units at 100. A
// percent that reduces a position takes its share of the position instead: half of 2.0 is 1.0.
// Closing by quantity is in units and capped by the position, so asking for 3 on a short of 2
// gives 2.
TEST(RuntimeOrderIntentsTest, SizesOrdersFromParamsStateAndSnapshot) {
  // The columns are filled by position and share one type, so two swapped columns still compile.
  // Adjacent string literals join into one column; the comma decides where the next one starts.
  const struct {
    const char* name;
    const char* schemaId;
    // Parameters are also carried into "extra", but a name the engine computes wins: a given
    // openAmount of 1e9 comes out as 100.0, while "note" passes through. For a limit order the
    // offset is a percentage on the favourable side: buying at 0.1 below 100 gives 99.9, and 999
    // divided by 99.9 is 10 units.
    const char* params;
    // A wired symbol yields to context.symbol when the state has a mount id, and wins over it
    // otherwise; both are normalised, so "eth-usdt-swap" becomes ETHUSDT. A wired price replaces
    // the quoted one, even when it is 0, which sizes to 0. A wired NaN is skipped and the quote is
    // used.
    const char* inputs;
    const char* mode;
    // In the backtest rows the price is the last entry of the series, and the capital comes from
    // this state as well. For futures with an initial capital of 1000 the margin starts at 100; an
    // unrealized gain of 20 makes it 120, leverage 10 makes 1200 available, and half of that at a
    // price of 100 is 6 units. A realized loss of 100 brings the margin to 0 and marks the run as
    // liquidated.
    const char* state;
    // When the account lists both a total and an available amount, paper futures use the available
    // one: 400 times leverage 5 is 2000, so 50 percent at a price of 100 is 10 units. With prices
    // only, the paper rows that check capital expect 10000.0.
    const char* snapshot;
    const char* want;       // intent keys (and "extra" keys) that must hold these values
    // Only keys named here are checked, so "{}" makes no claim that the state stayed unchanged.
    // The rows with values cover the writes a build makes: the seeded balance under both spellings
    // of its key, and the margin balance with its liquidation flag.
    const char* wantState;  // state keys after the build
  } cases[] = {
      {"fixed amount is a quote value", "order.place_market", R"({"qtyMode": "fixed", "qty": 100})", "{}", "paper",
       kSpotPaper, kPaperAt50k,
       R"({"intentId": "intent_n1_1700000040000", "orderType": "place_market", "symbol": "BTCUSDT", "side": "BUY",
           "qty": 0.002, "price": 50000.0, "extra": {"openAmount": 100.0, "openPrice": 50000.0}})",
       "{}"},
      {"percent of the spot backtest cash", "order.place_market", R"({"side": "buy", "qtyMode": "percent", "qty": 50})",
       "{}", "backtest",
       R"({"context.marketType": "spot", "balance.usdt": 1000.0, "backtest.series.BTCUSDT": [90.0, 100.0]})", "{}",
       R"({"qty": 5.0, "price": 100.0, "extra": {"openAmount": 500.0, "availableCapital": 1000.0}})", "{}"},
      {"spot backtest cash is seeded from the capital", "order.place_market",
       R"({"side": "buy", "qtyMode": "Percentage", "qty": 10})", "{}", "backtest",
       R"({"context.marketType": "spot", "backtest.initialCapital": 2000.0, "backtest.series.BTCUSDT": [100.0]})", "{}",
       R"({"qty": 2.0, "extra": {"qtyMode": "percentage", "availableCapital": 2000.0}})",
       R"({"balance.usdt": 2000.0, "balance.USDT": 2000.0})"},
      {"a reducing percent applies to the position", "order.place_market",
       R"({"side": "sell", "qtyMode": "percent", "qty": 50})", "{}", "paper",
       R"({"context.marketType": "spot", "position.BTCUSDT.qty": 2.0})", kPaperAt100,
       R"({"side": "SELL", "qty": 1.0, "extra": {"openAmount": 100.0, "availableCapital": 10000.0}})", "{}"},
      {"a negative amount counts by its magnitude", "order.place_market", R"({"qtyMode": "fixed", "qty": -5})", "{}",
       "paper", kSpotPaper, kPaperAt100, R"({"qty": 0.05, "extra": {"baseValue": 5.0, "openAmount": 5.0}})", "{}"},
      {"quantity mode is a quote amount too", "order.place_market", R"({"qtyMode": "quantity", "qty": 100})", "{}",
       "paper", kSpotPaper, R"({"prices": {"BTCUSDT": 50.0}})", R"({"qty": 2.0, "extra": {"openAmount": 100.0}})",
       "{}"},
      {"close a short by quantity", "order.close_position", R"({"qtyMode": "quantity", "qty": 3})", "{}", "paper",
       R"({"context.marketType": "spot", "position.BTCUSDT.qty": -2.0, "position.BTCUSDT.avgPrice": 90.0,
           "position.BTCUSDT.openTimeMs": 1700000000000})",
       kPaperAt100,
       R"({"orderType": "close_position", "side": "BUY", "qty": 2.0, "price": 100.0,
           "extra": {"qtyMode": "quantity", "baseValue": 3.0, "openPrice": 90.0, "openAmount": 180.0,
                     "closePrice": 100.0, "closeAmount": 200.0, "openTimeMs": 1700000000000,
                     "closeTimeMs": 1700000040000}})",
       "{}"},
      {"close on a flat position sells nothing", "order.close_position", R"({"qtyMode": "quantity", "qty": 3})", "{}",
       "paper", kSpotPaper, kPaperAt100, R"({"side": "SELL", "qty": 0.0})", "{}"},
      {"close a percentage of a long", "order.close_position", R"({"closeMode": "Percent", "closeQty": 25})", "{}",
       "paper", R"({"context.marketType": "spot", "position.BTCUSDT.qty": 4.0})", kPaperAt100,
       R"({"side": "SELL", "qty": 1.0, "extra": {"qtyMode": "Percent", "baseValue": 25.0}})", "{}"},
      {"close defaults to the whole position", "order.close_position", "{}", "{}", "paper",
       R"({"context.marketType": "spot", "position.BTCUSDT.qty": 4.0})", kPaperAt100,
       R"({"qty": 4.0, "extra": {"qtyMode": "all", "baseValue": 100.0}})", "{}"},
      {"close as a capitalised limit prices off the reference", "order.close_position",
       R"({"orderType": " Limit", "priceOffsetPct": 0.5})", "{}", "paper",
       R"({"context.marketType": "spot", "position.BTCUSDT.qty": 2.0})", kPaperAt100,
       R"({"side": "SELL", "qty": 2.0, "price": 100.5, "extra": {"closePrice": 100.5}})", "{}"},
      {"close reads the first of each pair of its params", "order.close_position",
       R"({"orderType": "limit", "limitOffsetPct": 1.0, "qtyMode": "quantity", "closeMode": "percent", "qty": 1,
           "closeQty": 50})",
       "{}", "paper", R"({"context.marketType": "spot", "position.BTCUSDT.qty": 2.0})", kPaperAt100,
       R"({"side": "SELL", "qty": 1.0, "price": 101.0,
           "extra": {"qtyMode": "quantity", "baseValue": 1.0, "closePrice": 101.0}})",
       "{}"},
      {"limit buy below the reference", "order.place_limit", R"({"side": "buy", "priceOffsetPct": 0.1, "qty": 999})",
       "{}", "paper", kSpotPaper, kPaperAt100,
       R"({"orderType": "place_limit", "price": 99.9, "qty": 10.0, "extra": {"openPrice": 99.9, "openAmount": 999.0}})",
       "{}"},
      {"limit sell above the reference", "order.place_limit", R"({"side": "sell", "priceOffsetPct": 0.1})", "{}",
       "paper", kSpotPaper, kPaperAt100, R"({"side": "SELL", "price": 100.1})", "{}"},
      {"a mounted run trades its mount's symbol", "order.place_market", R"({"side": "buy"})",
       R"({"symbol": "BTCUSDT"})", "paper",
       R"({"context.marketType": "spot", "context.mountId": "m1", "context.symbol": "eth-usdt-swap"})",
       R"({"prices": {"ETHUSDT": 2000.0}})", R"({"symbol": "ETHUSDT", "price": 2000.0})", "{}"},
      {"without a mount the input symbol wins", "order.place_market", R"({"side": "buy"})", R"({"symbol": "sol-usdt"})",
       "paper", R"({"context.marketType": "spot", "context.symbol": "ETHUSDT"})", R"({"prices": {"SOLUSDT": 20.0}})",
       R"({"symbol": "SOLUSDT", "qty": 0.05})", "{}"},
      {"a wired price is the reference", "order.place_market", R"({"side": "buy", "qty": 10})", R"({"price": "25"})",
       "paper", kSpotPaper, kPaperAt100, R"({"price": 25.0, "qty": 0.4})", "{}"},
      {"liquidated futures backtest has no capital", "order.place_market",
       R"({"side": "buy", "qtyMode": "percent", "qty": 50})", "{}", "backtest",
       R"({"context.marketType": "futures", "backtest.initialCapital": 1000.0, "backtest.leverage": 10,
           "stats.realizedPnl": -100.0, "backtest.series.BTCUSDT": [100.0]})",
       "{}", R"({"qty": 0.0, "extra": {"availableCapital": 0.0}})",
       R"({"stats.marginBalance": 0.0, "stats.liquidated": true})"},
      {"futures backtest percent uses margin times leverage", "order.place_market",
       R"({"side": "buy", "qtyMode": "percent", "qty": 50})", "{}", "backtest",
       R"({"context.marketType": "futures", "backtest.initialCapital": 1000.0, "backtest.leverage": 10,
           "stats.unrealizedPnl": 20.0, "backtest.series.BTCUSDT": [100.0]})",
       "{}", R"({"qty": 6.0, "extra": {"availableCapital": 1200.0}})",
       R"({"stats.marginBalance": 120.0, "stats.liquidated": false})"},
      {"futures backtest fixed uses the bare margin", "order.place_market", R"({"side": "buy", "qty": 10})", "{}",
       "backtest",
       R"({"context.marketType": "futures", "backtest.initialCapital": 1000.0, "backtest.series.BTCUSDT": [100.0]})",
       "{}", R"({"qty": 0.1, "extra": {"availableCapital": 100.0}})", R"({"stats.marginBalance": 100.0})"},
      {"paper futures percent uses the available amount times leverage", "order.place_market",
       R"({"side": "buy", "qtyMode": "percent", "qty": 50})", "{}", "paper",
       R"({"context.marketType": "futures", "context.leverage": 5})",
       R"({"prices": {"BTCUSDT": 100.0}, "account": {"balance": {"usdt": 1000.0, "availableUsdt": 400.0}}})",
       R"({"qty": 10.0, "extra": {"availableCapital": 2000.0, "leverage": 5.0, "lever": 5}})", "{}"},
      {"paper capital falls back to the state's balance", "order.place_market",
       R"({"side": "buy", "qtyMode": "percent", "qty": 10})", "{}", "live",
       R"({"context.marketType": "spot", "balance.USDT": 500.0})", kPaperAt100,
       R"({"qty": 0.5, "extra": {"availableCapital": 500.0}})", "{}"},
      {"a negative total gives no capital", "order.place_market", R"({"side": "buy", "qtyMode": "percent", "qty": 10})",
       "{}", "paper", kSpotPaper, R"({"prices": {"BTCUSDT": 100.0}, "account": {"balance": {"USDT": -5.0}}})",
       R"({"qty": 0.0, "extra": {"availableCapital": 0.0}})", "{}"},
      {"the runtime leverage replaces a leverage param", "order.place_market",
       R"({"side": "buy", "leverage": 50, "lever": 50})", "{}", "paper",
       R"({"context.marketType": "swap", "context.mountLeverage": 3.4, "context.leverage": 9})", kPaperAt100,
       R"({"extra": {"runtimeLeverage": 3.4, "mountLeverage": 3.4, "leverage": 3.4, "lever": 3}})", "{}"},
      {"spot runs compute no leverage, so the param stays", "order.place_market", R"({"side": "buy", "leverage": 50})",
       "{}", "paper", kSpotPaper, kPaperAt100, R"({"extra": {"leverage": 50, "lever": null, "runtimeLeverage": null}})",
       "{}"},
      {"params never replace what the engine computes", "order.place_market",
       R"({"side": "buy", "qty": 100, "openAmount": 1e9, "availableCapital": 1e12, "baseValue": 7,
           "resolvedSide": "SELL", "closeTimeMs": 5, "plotRefs": [{"kind": "order_plot", "nodeId": "x"}],
           "note": "kept"})",
       "{}", "paper", kSpotPaper, kPaperAt100,
       R"({"qty": 1.0, "extra": {"openAmount": 100.0, "availableCapital": 10000.0, "baseValue": 100.0,
           "resolvedSide": "BUY", "closeTimeMs": 0, "plotRefs": null, "note": "kept", "qty": 100}})",
       "{}"},
      {"a non-finite amount asks for nothing", "order.place_market", R"({"side": "buy", "qty": "Infinity"})", "{}",
       "paper", kSpotPaper, kPaperAt100, R"({"qty": 0.0, "price": 100.0, "extra": {"baseValue": 0.0}})", "{}"},
      {"a non-finite quoted price asks for nothing", "order.place_market", R"({"side": "buy", "qty": 10})", "{}",
       "paper", kSpotPaper, R"({"prices": {"BTCUSDT": "Infinity"}})", R"({"qty": 0.0, "price": 0.0})", "{}"},
      {"a non-finite wired price falls back to the quote", "order.place_market", R"({"side": "buy", "qty": 10})",
       R"({"price": "NaN"})", "paper", kSpotPaper, kPaperAt100, R"({"qty": 0.1, "price": 100.0})", "{}"},
      {"a zero wired price sizes nothing", "order.place_limit", R"({"side": "buy", "qty": 10})", R"({"price": 0})",
       "paper", kSpotPaper, kPaperAt100, R"({"qty": 0.0, "price": 0.0})", "{}"},
      {"plot references of the input ride along", "order.place_market", R"({"side": "buy"})",
       R"({"plot": [{"kind": "order_plot", "nodeId": "p1", "templateType": "entry"},
                    {"kind": "order_plot", "nodeId": "p1", "templateType": "entry"}, {"kind": "other"}]})",
       "paper", kSpotPaper, kPaperAt100,
       R"({"extra": {"plotRefs": [{"kind": "order_plot", "nodeId": "p1", "templateType": "entry"}]}})", "{}"},
  };
  // Each row gets its own step, since a balance or liquidation flag written by one build would
  // otherwise change the capital of the next.
  for (const auto& c : cases) {
    detail::RuntimeStep step = makeStep(c.mode, c.state, c.snapshot);
    const Value intent = buildIntent(step, c.schemaId, c.params, c.inputs);
    expectSubset(intent, js(c.want), c.name);
    expectSubset(step.state, js(c.wantState), std::string(c.name) + " state");
  }
}

// The whole intent of table form, key order and number kinds included.
TEST(RuntimeOrderIntentsTest, WritesTheIntentKeysInOrder) {
  // The existing position of 1.0 leaves the fixed buy alone: it is still sized as 50 divided by
  // 100, which is 0.5.
  detail::RuntimeStep step =
      makeStep("paper", R"({"context.marketType": "futures", "context.leverage": 2, "position.BTCUSDT.qty": 1.0})",
               kPaperAt100);
  // The mixed case separates computed values from copied ones. The configured and resolved sides
  // come out as "BUY" and the mode as "fixed", while the copied parameter keeps "Buy". The amount
  // appears twice as well, as the real 50.0 in baseValue and as the integer 50 in the copied
  // "qty".
  const Value open = buildIntent(step, "order.place_market", R"({"side": "Buy", "qtyMode": "FIXED", "qty": 50, "tag": "x"})");
  // The order inside "extra" is computed keys first, then the parameters that do not clash with
  // them, then the leverage keys. "qtyMode" clashes, so it stays in its computed place and is not
  // repeated among the parameters.
  EXPECT_EQ(text(open),
            R"({"intentId":"intent_n1_1700000040000","sourceNodeId":"n1","orderType":"place_market","symbol":"BTCUSDT",)"
            R"("side":"BUY","qty":0.5,"price":100.0,"extra":{"configuredSide":"BUY","resolvedSide":"BUY",)"
            R"("qtyMode":"fixed","baseValue":50.0,"openPrice":100.0,"openAmount":50.0,"closePrice":0.0,)"
            R"("closeAmount":0.0,"openTimeMs":0,"closeTimeMs":0,"availableCapital":10000.0,"side":"Buy","qty":50,)"
            R"("tag":"x","runtimeLeverage":2.0,"mountLeverage":2.0,"leverage":2.0,"lever":2}})");
}

// For an opening order a configured side beats a wired one, and a wired one beats the market. Of
// the wired inputs, sideInput is read before side, and direction serves when neither is there.
// Without a side from these, a price trend decides, then the sign of the position, and a flat
// position buys. A closing order ignores both the configured and the wired side and goes against
// the position, selling when it is flat.
TEST(RuntimeOrderIntentsTest, ResolvesTheSide) {
  const struct {
    const char* name;
    const char* schemaId;
    const char* params;
    const char* inputs;
    // The series trend compares the bar at backtest.index with the one before it. For 1.0, 2.0,
    // 1.5 an index of 1 compares 2.0 with 1.0 and buys; without an index the last bar, 1.5 against
    // 2.0, sells; an index of 0 has no earlier bar, so the first two are compared and it buys.
    // Equal bars give no trend and leave the choice to the position.
    const char* state;
    const char* side;
  } cases[] = {
      {"configured buy", "order.place_market", R"({"side": "buy"})", R"({"sideInput": false})", "{}", "BUY"},
      {"configured sell in any case", "order.place_limit", R"({"side": "Sell"})", "{}", "{}", "SELL"},
      {"wired true", "order.place_market", "{}", R"({"sideInput": true})", "{}", "BUY"},
      {"wired long", "order.place_market", R"({"side": "auto"})", R"({"sideInput": " Long "})", "{}", "BUY"},
      {"wired 空", "order.place_market", "{}", R"({"sideInput": "空"})", "{}", "SELL"},
      {"wired -3", "order.place_market", "{}", R"({"sideInput": -3})", "{}", "SELL"},
      {"side input when no sideInput", "order.place_market", "{}", R"({"side": "short"})", "{}", "SELL"},
      {"direction last", "order.place_market", "{}", R"({"direction": 1})", "{}", "BUY"},
      {"the first present input decides, even without a side", "order.place_market", "{}",
       R"({"sideInput": "hold", "side": "sell"})", R"({"position.BTCUSDT.qty": -1.0})", "SELL"},
      {"close series rising beats a short position", "order.place_market", "{}", "{}",
       R"({"position.BTCUSDT.qty": -1.0, "backtest.series.BTCUSDT": [1.0, 2.0, 1.5], "backtest.index": 1})", "BUY"},
      {"close series falling at the last bar", "order.place_market", "{}", "{}",
       R"({"backtest.series.BTCUSDT": [1.0, 2.0, 1.5]})", "SELL"},
      {"index below 1 compares the first two", "order.place_market", "{}", "{}",
       R"({"backtest.series.BTCUSDT": [1.0, 2.0, 1.5], "backtest.index": 0})", "BUY"},
      {"flat series, flat position", "order.place_market", "{}", "{}", R"({"backtest.series.BTCUSDT": [1.0, 1.0]})",
       "BUY"},
      {"flat series, short position", "order.place_market", "{}", "{}",
       R"({"backtest.series.BTCUSDT": [1.0, 1.0], "position.BTCUSDT.qty": -0.5})", "SELL"},
      {"last price above the previous", "order.place_market", "{}", "{}",
       R"({"market.BTCUSDT.lastPrice": 101, "market.BTCUSDT.prevPrice": 100, "position.BTCUSDT.qty": -1.0})", "BUY"},
      {"price keys below the previous", "order.place_market", "{}", "{}",
       R"({"price.BTCUSDT": 99, "price.BTCUSDT.prev": 100})", "SELL"},
      {"a zero price gives no trend", "order.place_market", "{}", "{}",
       R"({"price.BTCUSDT": 0, "price.BTCUSDT.prev": 100, "position.BTCUSDT.qty": -1.0})", "SELL"},
      {"close buys back a short", "order.close_position", R"({"side": "sell"})", "{}",
       R"({"position.BTCUSDT.qty": -1.0})", "BUY"},
      {"close sells a long", "order.close_position", "{}", R"({"sideInput": true})",
       R"({"position.BTCUSDT.qty": 1.0})", "SELL"},
      {"close sells when flat", "order.close_position", "{}", "{}", "{}", "SELL"},
  };
  for (const auto& c : cases) {
    // The mode is "paper" for the whole table, so the rows also show that a backtest series in the
    // state steers the side outside a backtest.
    detail::RuntimeStep step = makeStep("paper", c.state, kPaperAt100);
    const Value intent = buildIntent(step, c.schemaId, c.params, c.inputs);
    EXPECT_EQ(intent.value(QStringLiteral("side")).toString(), QString::fromLatin1(c.side)) << c.name;
    // The side is written in two places, and both must agree whatever source decided it.
    EXPECT_EQ(intent.value(QStringLiteral("extra")).value(QStringLiteral("resolvedSide")).toString(),
              QString::fromLatin1(c.side))
        << c.name;
  }
}

// The two readers accept different words, so one cannot stand in for the other. The Chinese words
// and false give a side but trend 0, whereas "bull", "down" and a padded "s" give a trend but no
// side. Numbers count by their sign in both, so -3 is a sell with trend -1, and 0 is neither.
TEST(RuntimeOrderIntentsTest, ReadsWiredSidesAndTrendCodes) {
  const struct {
    const char* value;
    // An empty string means that the value names no side, which is distinct from a default of
    // buying.
    const char* side;
    int trend;
  } cases[] = {
      {"true", "BUY", 1},         {"false", "SELL", 0},       {R"("long")", "BUY", 1},  {R"(" 多 ")", "BUY", 0},
      {R"("SHORT")", "SELL", -1}, {R"("空")", "SELL", 0},     {"-3", "SELL", -1},       {"2.5", "BUY", 1},
      {"0", "", 0},               {R"("hold")", "", 0},       {"null", "", 0},          {R"("bull")", "", 1},
      {R"(" s ")", "", -1},       {R"("sideways")", "", 0},   {R"("")", "", 0},         {R"("down")", "", -1},
  };
  for (const auto& c : cases) {
    const Value value = js(c.value);
    EXPECT_EQ(normalizeInputSide(value), QString::fromLatin1(c.side)) << c.value;
    EXPECT_EQ(resolveStrategyTrendCode(value), c.trend) << c.value;
  }
}

// Only the word "limit", after trimming and ignoring case, gives a limit order. Other words, null
// and numbers fall back to "market", and that includes "stop_limit", so a match on part of the
// word would be wrong here.
TEST(RuntimeOrderIntentsTest, ReadsOrderTypes) {
  const struct {
    const char* value;
    const char* type;
  } cases[] = {{R"("limit")", "limit"},  {R"(" Limit ")", "limit"},     {R"("LIMIT")", "limit"},
               {R"("market")", "market"}, {R"("stop_limit")", "market"}, {"null", "market"},
               {"5", "market"}};
  for (const auto& c : cases) EXPECT_EQ(normalizeRuntimeOrderType(js(c.value)), QString::fromLatin1(c.type)) << c.value;
}

// The strategy's settings become the parameters of the target order node, so the sizing is the
// same as for a plain order. A market entry of 10 at 20 gives 0.5. A limit entry takes the wired
// price of 100 over the quoted 50: 1 percent below is 99, and an amount of 99 buys 1 unit. Closing
// a short is a buy, so its limit lies below the quote: 20 less 1 percent is 19.8.
TEST(RuntimeOrderIntentsTest, MapsStrategySettingsOntoOrderSchemas) {
  const struct {
    const char* name;
    const char* targetSchemaId;
    const char* orderType;
    double offset;
    double qty;
    const char* qtyMode;
    // An empty side means the strategy has none, so an entry falls back to the sign of the
    // position. A closing order carries no "side" parameter at all, which its row states with a
    // null.
    const char* side;
    const char* inputs;
    const char* state;
    const char* want;
  } cases[] = {
      {"an unknown target gives nothing", "order.nowhere", "market", 0.1, 10, "fixed", "BUY", "{}", "{}", "{}"},
      {"entry as a market order", "order.place_market", "market", 0.1, 10, "fixed", "SELL", R"({"symbol": "  "})",
       R"({"context.symbol": "ethusdt"})",
       R"({"intentId": "intent_s1_1700000040000", "sourceNodeId": "s1", "orderType": "place_market",
           "symbol": "ETHUSDT", "side": "SELL", "qty": 0.5,
           "extra": {"configuredSide": "SELL", "side": "sell", "priceOffsetPct": 0.1, "qty": 10.0}})"},
      {"entry as a limit order with its offset", "order.place_limit", "limit", 1.0, 99, "fixed", "BUY",
       R"({"symbol": "btc-usdt", "price": 100.0})", "{}",
       R"({"symbol": "BTCUSDT", "price": 99.0, "qty": 1.0})"},
      {"no side falls back to the position", "order.place_market", "market", 0.1, 10, "fixed", "", "{}",
       R"({"position.ETHUSDT.qty": -1.0, "context.symbol": "ETHUSDT"})", R"({"side": "SELL"})"},
      {"close with a capitalised limit", "order.close_position", " LIMIT ", 1.0, 100, "all", "", "{}",
       R"({"context.symbol": "ETHUSDT", "position.ETHUSDT.qty": -3.0})",
       R"({"orderType": "close_position", "side": "BUY", "qty": 3.0, "price": 19.8,
           "extra": {"orderType": "limit", "side": null}})"},
  };
  for (const auto& c : cases) {
    detail::RuntimeStep step = makeStep("paper", c.state, R"({"prices": {"ETHUSDT": 20.0, "BTCUSDT": 50.0}})");
    // The node has the strategy's own schema and id. The intent keeps that id in intentId and
    // sourceNodeId, while its order type comes from the target schema.
    const auto node = BlueprintNodeInstance::create(QStringLiteral("s1"), QStringLiteral("strategy.entry"), {3, 4});
    const Value intent = buildStrategyOrderIntent(
        step, BlueprintNodeCatalog::instance(), js(c.inputs), *node, QString::fromLatin1(c.orderType), c.offset, c.qty,
        QString::fromLatin1(c.qtyMode), QString::fromLatin1(c.targetSchemaId), QString::fromUtf8(c.side));
    expectSubset(intent, js(c.want), c.name);
    // The subset check passes for an expected "{}" whatever was built, so the unknown target needs
    // this extra check that nothing was returned.
    if (QByteArray(c.want) == "{}") {
      EXPECT_EQ(intent.size(), 0) << c.name;
    }
  }
}

// A strategy node's order node is kept by what it was made of: settings
// that differ from the last ones in any one field (the 0.0 and -0.0 of a
// number too), another strategy node or another target schema must each
// size as an order node made afresh from them would, in any order.
TEST(RuntimeOrderIntentsTest, StrategySettingsSizeAsAFreshOrderNodeWould) {
  // node, target schema, order type, offset, qty, qty mode, side.
  const char* const cases[] = {
      R"(["s1", "order.place_market", "market", 0.1, 10.0, "fixed", "BUY"])",
      R"(["s1", "order.place_market", "market", 0.1, 20.0, "fixed", "BUY"])",
      R"(["s1", "order.place_market", "market", 0.1, 20.0, "percent", "BUY"])",
      R"(["s1", "order.place_market", "market", 0.1, 20.0, "percent", "SELL"])",
      R"(["s1", "order.place_limit", "limit", 0.1, 20.0, "percent", "SELL"])",
      R"(["s1", "order.place_limit", "limit", 0.5, 20.0, "percent", "SELL"])",
      R"(["s1", "order.place_limit", "limit", -0.0, 20.0, "percent", "SELL"])",
      R"(["s1", "order.place_limit", "limit", 0.0, 20.0, "percent", "SELL"])",
      R"(["s2", "order.place_limit", "limit", 0.0, 20.0, "percent", "SELL"])",
      R"(["s2", "order.close_position", "limit", 0.0, 100.0, "all", ""])",
      R"(["s2", "order.close_position", "market", 0.0, 100.0, "all", ""])",
      R"(["s2", "order.close_position", "market", 0.0, 50.0, "percent", ""])",
  };
  // The long position of 2.0 gives the closing rows something to size and makes the percent sells
  // reduce it: selling 20 percent comes to 0.4, and closing 50 percent comes to 1.0.
  const char* const state = R"({"context.symbol": "BTCUSDT", "position.BTCUSDT.qty": 2.0})";
  const auto textAt = [](const Value& c, qsizetype i) { return c.asList().at(i).toString(); };
  const auto realAt = [](const Value& c, qsizetype i) { return c.asList().at(i).toDouble(); };
  // The order node buildStrategyOrderIntent maps the settings onto, made
  // here and sized as an order node's own intent.
  const auto fresh = [&](const Value& c) {
    // The order of insertion matters: parameters are copied into "extra" in their own order, and
    // the results are compared as text. Reordering these keys would fail the comparison even with
    // equal sizes.
    Value params = Value::object({{QStringLiteral("qtyMode"), textAt(c, 5)},
                                  {QStringLiteral("qty"), realAt(c, 4)},
                                  {QStringLiteral("priceOffsetPct"), realAt(c, 3)}});
    // A closing order takes its type as a parameter and no side, because the position decides the
    // side. An opening order has its type in its schema and needs the side instead, in lower case,
    // since the copied parameter is compared letter for letter.
    if (textAt(c, 1) == QStringLiteral("order.close_position"))
      params.insert(QStringLiteral("orderType"), normalizeRuntimeOrderType(Value(textAt(c, 2))));
    else
      params.insert(QStringLiteral("side"), textAt(c, 6).toLower());
    const auto derived = BlueprintNodeInstance::create(textAt(c, 0), textAt(c, 1), {3, 4}, {}, params);
    Value inputs = Value::map();
    // An empty side is left out rather than wired as an empty string, because the first side input
    // that is present decides, even when it names no side.
    if (!textAt(c, 6).isEmpty()) inputs.insert(QStringLiteral("sideInput"), textAt(c, 6));
    detail::RuntimeStep step = makeStep("paper", state, kPaperAt50k);
    return text(buildOrderIntent(step, inputs, *derived, *schemaOf(textAt(c, 1).toLatin1().constData())));
  };
  // Forward, then backward over the same settings: each call finds the
  // last one's node kept, or one made some calls before.
  for (const bool backward : {false, true}) {
    for (size_t k = 0; k < std::size(cases); ++k) {
      // Forward runs from the first row to the last, and backward starts again at the last, so
      // that row is used twice in a row and its neighbours are then met in the opposite order. A
      // kept node that ignored one field would answer with the previous row's settings in at least
      // one of the passes.
      const char* const raw = cases[backward ? std::size(cases) - 1 - k : k];
      const Value c = js(raw);
      detail::RuntimeStep step = makeStep("paper", state, kPaperAt50k);
      // A new strategy node object is made for each call, so two calls share a strategy node only
      // through its id, not through its address.
      const auto node = BlueprintNodeInstance::create(textAt(c, 0), QStringLiteral("strategy.entry"), {3, 4});
      const Value intent =
          buildStrategyOrderIntent(step, BlueprintNodeCatalog::instance(), Value::map(), *node, textAt(c, 2),
                                   realAt(c, 3), realAt(c, 4), textAt(c, 5), textAt(c, 1), textAt(c, 6));
      // Comparing the full text covers the copied parameters as well as the sizes, so a setting
      // left over from another row shows up even where it does not change the quantity.
      EXPECT_EQ(text(intent), fresh(c)) << raw << (backward ? " backward" : "");
    }
  }
}

// --- collection ---

// Two graphs as the prepared context holds them: "main" with the order
// nodes a and b, a logic node and a strategy node s; "sub" with the order
// node c and a second node b, which the later graph's schema describes.
class CollectOrderIntentsTest : public ::testing::Test {
 protected:
  // The expected order follows from these lists. Reading them in turn and skipping a node already
  // seen gives a, b, s, c once the logic node x is dropped; reversed, that is c, s, b, a. Node b
  // keeps its place from the first graph but counts as an order node through the second.
  CollectOrderIntentsTest() {
    auto prepared = std::make_shared<RuntimePreparedContext>();
    const auto graph = [&](const char* id, std::initializer_list<std::pair<const char*, const char*>> nodes) {
      RuntimeGraphContext g;
      g.graphId = QString::fromLatin1(id);
      for (const auto& [nodeId, schemaId] : nodes) {
        g.schemaOrder << QString::fromLatin1(nodeId);
        g.schemasById.insert(QString::fromLatin1(nodeId), schemaOf(schemaId));
        // Inserting the same id again replaces the earlier schema, so b ends up as
        // order.place_limit here although the first graph's own map still has logic.and. This map
        // is also the one evaluated() looks in.
        prepared->schemasByNodeId.insert(QString::fromLatin1(nodeId), schemaOf(schemaId));
      }
      prepared->graphContexts.push_back(std::move(g));
    };
    graph("main", {{"a", "order.place_market"},
                   {"b", "logic.and"},
                   {"s", "strategy.entry"},
                   {"x", "logic.or"}});
    graph("sub", {{"c", "order.close_position"}, {"b", "order.place_limit"}});
    prepared->mainGraphIndex = 0;
    // The step's other fields were already set by the member initialiser, which runs before this
    // constructor body, so assigning the plan here is not overwritten.
    step_.prepared = prepared;
  }

  // What a node's evaluation output, as the step keeps it.
  void evaluated(const char* nodeId, const char* outputs) {
    const Value out = js(outputs);
    step_.nodeOutputs.insert(QString::fromLatin1(nodeId), out);
    // A node without a schema in the plan, such as the chart node p1, leaves only its output and
    // never reaches the intent store. The store is kept apart from the outputs because an output
    // is replaced on each evaluation, while an intent must outlast a later evaluation that yields
    // none.
    if (const auto schema = step_.prepared->schemasByNodeId.value(QString::fromLatin1(nodeId)))
      keepLatestNodeIntent(step_, QString::fromLatin1(nodeId), *schema, out);
  }

  QStringList collectedIds() {
    QStringList ids;
    for (const auto& intent : collectOrderIntents(step_)) ids << intent.intentId;
    return ids;
  }

  detail::RuntimeStep step_ = makeStep("backtest", "{}");
};

TEST_F(CollectOrderIntentsTest, OrdersKeepsAndDeduplicates) {
  const struct {
    const char* name;
    // The sequence matters when a node occurs twice: its output is overwritten each time, and its
    // intent only if the later output holds one. Across different nodes the plan decides the order
    // of the result, not this list.
    std::vector<std::pair<const char*, const char*>> evaluations;  // node id, outputs, in evaluation order
    QStringList ids;
  } cases[] = {
      {"nothing produced", {{"a", R"({"intent": null})"}}, {}},
      {"last node of the last graph first",
       {{"a", R"({"intent": {"intentId": "ia"}})"},
        {"s", R"({"intent": {"intentId": "is"}})"},
        {"c", R"({"intent": {"intentId": "ic"}})"}},
       {"ic", "is", "ia"}},
      {"a node listed in two graphs keeps its first place",
       {{"a", R"({"intent": {"intentId": "ia"}})"}, {"b", R"({"intent": {"intentId": "ib"}})"},
        {"c", R"({"intent": {"intentId": "ic"}})"}},
       {"ic", "ib", "ia"}},
      {"one id twice: the later node's", {{"a", R"({"intent": {"intentId": "same", "symbol": "A"}})"},
                                          {"s", R"({"intent": {"intentId": "same", "symbol": "S"}})"}},
       {"same"}},
      {"a later evaluation without an intent keeps the earlier one",
       {{"a", R"({"intent": {"intentId": "first"}})"}, {"a", R"({"intent": null, "_message": "skipped"})"}},
       {"first"}},
      {"a later intent of the node replaces its earlier one",
       {{"a", R"({"intent": {"intentId": "first"}})"}, {"a", R"({"intent": {"intentId": "second"}})"}},
       {"second"}},
      {"intents of other node kinds are not orders", {{"x", R"({"intent": {"intentId": "ix"}})"}}, {}},
      {"a list is no intent", {{"a", R"({"intent": [{"intentId": "ia"}]})"}}, {}},
  };
  for (const auto& c : cases) {
    // One fixture serves all rows, and kept intents survive later evaluations by design. Without
    // these two resets the "ia" of the second row would still be collected in the row that expects
    // no orders.
    step_.nodeIntents = Value::map();
    step_.nodeOutputs = Value::map();
    for (const auto& [nodeId, outputs] : c.evaluations) evaluated(nodeId, outputs);
    EXPECT_EQ(collectedIds(), c.ids) << c.name;
  }
}

TEST_F(CollectOrderIntentsTest, BuildsRecordsWithDefaults) {
  // An intent that is an empty map still counts as an intent and yields a record made of defaults,
  // whereas a null or a list yields none.
  evaluated("a", R"({"intent": {}})");
  // The number 7 becomes the text "7" and the price "30.5" is read as a number. The given status
  // and reason are not taken over: a collected record starts as "INTENT" with no reason.
  evaluated("s", R"({"intent": {"intentId": 7, "sourceNodeId": "other", "symbol": "ETHUSDT", "side": "sell",
                                "qty": 2, "price": "30.5", "orderType": "place_limit", "extra": {"k": 1},
                                "status": "FILLED", "reason": "r"}})");
  evaluated("c", R"({"intent": {"intentId": "ic", "qty": "NaN", "price": 10.0}})");
  // The quantity of 1.0 is valid in itself but is still set to zero, because its price is not
  // finite. An "extra" that is not a map is replaced by an empty one.
  evaluated("b", R"({"intent": {"intentId": "ib", "qty": 1.0, "price": "-Infinity", "extra": "bad"}})");
  const auto intents = collectOrderIntents(step_);
  // The checks below index into the list, so a wrong size must stop the test here.
  ASSERT_EQ(intents.size(), 4u);

  // b keeps the place it has in the first graph: c, s, b, a.
  const auto& b = intents[2];
  EXPECT_EQ(b.qty, 0.0) << "a non-finite price never trades";
  EXPECT_EQ(b.requestedPrice, 0.0);
  EXPECT_EQ(text(b.extra), "{}");
  const auto& c = intents[0];
  EXPECT_EQ(c.qty, 0.0) << "a non-finite quantity never trades";
  // The fill price starts as the requested price, even for a record whose quantity was set to
  // zero.
  EXPECT_EQ(c.fillPrice, 10.0);

  const auto& s = intents[1];
  EXPECT_EQ(s.intentId, QStringLiteral("7"));
  EXPECT_EQ(s.sourceNodeId, QStringLiteral("other"));
  EXPECT_EQ(s.symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(s.side, QStringLiteral("sell")) << "the side is not normalised";
  EXPECT_EQ(s.qty, 2.0);
  EXPECT_EQ(s.requestedPrice, 30.5);
  EXPECT_EQ(s.fillPrice, 30.5);
  EXPECT_EQ(s.orderType, QStringLiteral("place_limit"));
  EXPECT_EQ(s.status, QStringLiteral("INTENT"));
  EXPECT_EQ(s.reason, QString());
  EXPECT_EQ(text(s.extra), R"({"k":1})");

  const auto& a = intents[3];
  // Without an id of its own the record gets "intent_" and the node id, with no time in it, unlike
  // the ids the builders write.
  EXPECT_EQ(a.intentId, QStringLiteral("intent_a"));
  EXPECT_EQ(a.sourceNodeId, QStringLiteral("a"));
  EXPECT_EQ(a.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(a.side, QStringLiteral("BUY"));
  EXPECT_EQ(a.orderType, QStringLiteral("market"));
  EXPECT_EQ(a.status, QStringLiteral("INTENT"));
  EXPECT_EQ(a.qty, 0.0);
}

TEST_F(CollectOrderIntentsTest, FillsPlotTemplatesAsCopies) {
  // The template belongs to a node the plan does not describe; for a reference to be filled it is
  // enough that the node's output is in the step. The reference to "gone" has no output behind it
  // and is dropped rather than filled with a null.
  evaluated("p1", R"({"plotTemplate": {"kind": "order_plot_template", "nodeId": "p1", "zIndex": 55}})");
  evaluated("a", R"({"intent": {"intentId": "ia", "extra": {"plotRefs": [
                       {"kind": "order_plot", "nodeId": "p1"}, {"kind": "order_plot", "nodeId": "gone"}]}}})");
  const auto intents = collectOrderIntents(step_);
  ASSERT_EQ(intents.size(), 1u);
  EXPECT_EQ(text(intents[0].extra.value(QStringLiteral("plotTemplates"))),
            R"([{"kind":"order_plot_template","nodeId":"p1","zIndex":55}])");
  // The record's templates are its own: the chart node's output is untouched.
  intents[0].extra.value(QStringLiteral("plotTemplates")).at(0).insert(QStringLiteral("zIndex"), 1);
  EXPECT_EQ(step_.nodeOutputs.value(QStringLiteral("p1")).value(QStringLiteral("plotTemplate")).value(
                QStringLiteral("zIndex")).toInt(),
            55);
  // The kept intent must not gain the templates either. If collecting wrote into the shared map, a
  // later collection in the same step would start from an intent already changed.
  EXPECT_FALSE(step_.nodeIntents.value(QStringLiteral("a")).value(QStringLiteral("extra")).contains(
      QStringLiteral("plotTemplates")));
}


// The collection order belongs to the plan: the first collection makes it,
// later ones read the same list, so a step walks no graph for it.
TEST_F(CollectOrderIntentsTest, TheOrderIsMadeOncePerPlan) {
  evaluated("a", R"({"intent": {"intentId": "ia"}})");
  EXPECT_EQ(collectedIds(), QStringList{"ia"});
  QStringList order;
  for (const Key& id : intentNodeOrder(*step_.prepared)) order << id.text();
  EXPECT_EQ(order, (QStringList{"c", "s", "b", "a"}));

  // An order node added to the (immutable) plan afterwards is not looked for.
  auto& prepared = const_cast<RuntimePreparedContext&>(*step_.prepared);
  // Both the graph's list and the schema map are extended, so the new node would qualify as an
  // order node if the order were worked out again. Its intent is stored as usual, and it stays out
  // of the result only because the list made earlier is still in use.
  prepared.graphContexts[0].schemaOrder << QStringLiteral("late");
  prepared.schemasByNodeId.insert(QStringLiteral("late"), schemaOf("order.place_market"));
  evaluated("late", R"({"intent": {"intentId": "il"}})");
  EXPECT_EQ(collectedIds(), QStringList{"ia"});
  EXPECT_EQ(intentNodeOrder(*step_.prepared).size(), 4u);
}

// While the engine evaluates, outputs live by slot: the templates an intent
// references are found there as in the map by node id.
TEST_F(CollectOrderIntentsTest, FillsPlotTemplatesFromTheOutputSlots) {
  auto& prepared = const_cast<RuntimePreparedContext&>(*step_.prepared);
  // The two members must agree: the position of an id in the list is the slot the map gives for
  // it, and the output vector below follows the same positions.
  prepared.outputSlotIds = {QStringLiteral("p1"), QStringLiteral("a"), QStringLiteral("p2")};
  prepared.outputSlotById = {{QStringLiteral("p1"), 0}, {QStringLiteral("a"), 1}, {QStringLiteral("p2"), 2}};
  const char* intent = R"({"intent": {"intentId": "ia", "extra": {"plotRefs": [{"kind": "order_plot", "nodeId": "p2"},
                           {"kind": "order_plot", "nodeId": "p1"}, {"kind": "order_plot", "nodeId": "gone"}]}}})";
  evaluated("p1", R"({"plotTemplate": {"kind": "order_plot_template", "nodeId": "p1"}})");
  evaluated("a", intent);
  const auto byId = collectOrderIntents(step_);

  // The third slot, for p2, holds a null value: a known node without output. Its reference is
  // skipped just like the one to "gone", which has no slot at all, so p1 alone supplies a template
  // although p2 is referenced first.
  std::vector<Value> slots{js(R"({"plotTemplate": {"kind": "order_plot_template", "nodeId": "p1"}})"), js(intent),
                           Value()};
  // With the map emptied, a template can only be found through the slots. The intent itself is
  // still collected, since it was kept in the step by the earlier evaluation.
  step_.nodeOutputs = Value::map();
  step_.slotOutputs = &slots;
  const auto bySlot = collectOrderIntents(step_);
  // The step belongs to the fixture and outlives the local vector, so the pointer is cleared
  // before the vector is destroyed.
  step_.slotOutputs = nullptr;
  ASSERT_EQ(byId.size(), 1u);
  ASSERT_EQ(bySlot.size(), 1u);
  EXPECT_EQ(text(bySlot[0].extra), text(byId[0].extra));
  EXPECT_EQ(text(bySlot[0].extra.value(QStringLiteral("plotTemplates"))),
            R"([{"kind":"order_plot_template","nodeId":"p1"}])");
}

// A record's JSON, its update and its update event are made from kept maps
// of their keys: each call writes its own record's fields in member order,
// and nothing of an earlier record stays behind.
TEST(RuntimeOrderIntentsTest, RecordJsonWritesEachRecordsFieldsInMemberOrder) {
  // The text is left without its closing brace, so each expectation can add its own ending:
  // "extra" for the full record, "timeMs" for the update, and "timeMs" with "_seq" for the event.
  const std::string fields =
      R"({"intentId":"i1","sourceNodeId":"n1","symbol":"BTCUSDT","side":"BUY","qty":1.5,"requestedPrice":100.0,)"
      R"("fillPrice":101.0,"orderType":"place_market","status":"FILLED_MARKET","reason":"filled",)"
      R"("realizedPnl":-2.0,"fee":0.25)";
  const auto first = BlueprintRuntimeOrderIntent::fromJson(js((fields + R"(,"extra":{"label":"L"}})").c_str()));
  const BlueprintRuntimeOrderIntent second;  // the defaults
  // The second round repeats each call after the other record has been written through the same
  // kept maps. A value left over would show at once, for instance the label "L" in the empty
  // "extra" of the default record.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(text(first.toJson()), fields + R"(,"extra":{"label":"L"}})") << round;
    EXPECT_EQ(text(first.updateJson(7)), fields + R"(,"timeMs":7})") << round;
    // The queue's event: the update with its number's place last, the
    // update itself left without one.
    EXPECT_EQ(text(first.updateEvent(8)), fields + R"(,"timeMs":8,"_seq":null})") << round;
    EXPECT_EQ(text(second.toJson()),
              R"({"intentId":"","sourceNodeId":"","symbol":"","side":"","qty":0.0,"requestedPrice":0.0,)"
              R"("fillPrice":0.0,"orderType":"","status":"","reason":"","realizedPnl":0.0,"fee":0.0,"extra":{}})")
        << round;
  }
}

TEST(RuntimeOrderIntentsTest, IntentIdPutsTheNodeIdAndTimeInThePattern) {
  // The id is put into "intent_%1_%2" as an argument: placeholders in it
  // take the time too.
  // The time's digits are written in place: every sign and length of them.
  const qint64 times[] = {
      kNow, 0, 7, -1, -kNow, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
  // Putting the id in first and the time second matters for ids with a percent sign. "n%2" turns
  // the pattern into "intent_n%2_%2", and the time then fills both places. "n%1x" gives
  // "intent_n%1x_%2", where the time goes to the lowest number only, so the final "%2" stays in
  // the id. Code that simply joins the parts gives other results for these.
  for (const char* nodeId : {"n1", "", "node 7", "n%2", "n%1x", "100%", "%L1%"}) {
    // The lowest 64-bit value has no positive counterpart, so digits cannot be obtained by
    // negating it first; zero must still give one digit.
    for (const qint64 time : times) {
      auto step = makeStep("paper", kSpotPaper, kPaperAt50k);
      // This replaces the fixed time set by makeStep, so it has to happen before the intent is
      // built.
      step.nowMs = time;
      const Value intent = buildIntent(step, "order.place_market", R"({"qtyMode": "fixed", "qty": 100})", "{}", nodeId);
      const QString id = QString::fromLatin1(nodeId);
      EXPECT_EQ(intent.value(QStringLiteral("intentId")).toString(), QStringLiteral("intent_%1_%2").arg(id).arg(time))
          << nodeId << " at " << time;
    }
  }
}

}  // namespace
}  // namespace kw::runtime
