// Whole paper and live steps through executeOnce: small compiled plans,
// the fake gateway and the backtest gateway, from the order node to what
// the step returns and leaves in its next state.
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/matching/runtime_live_matcher.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "runtime_test_json.h"
#include "runtime_test_plans.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_test_fixture.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <string>

namespace kw::runtime {
namespace {

using test::eventWire;
using test::js;
using test::node;
using test::wire;

constexpr qint64 kT0 = 1'700'000'040'000;  // a minute boundary
constexpr qint64 kNextBar = kT0 + 60'000;

using Answer = BlueprintRuntimeLiveOrderResult;

// The compiler wants every order node wired to a risk rule: a kill switch
// that never refuses is wired into each.
CompiledBlueprintPtr guardedPlan(BlueprintNodeList nodes, BlueprintConnectionList wires, const char* metadata) {
  for (const auto& n : nodes) {
    if (n->schemaId().startsWith(QStringLiteral("order.")))
      wires.push_back(wire(QStringLiteral("g_") + n->id(), "guard", "intent", n->id(), "riskInputs"));
  }
  nodes.push_back(node("guard", "risk.kill_switch", js(R"({"enabled":false})")));
  return test::compilePlan(test::document(std::move(nodes), std::move(wires), js(metadata)));
}

// On each 1m bar a 200 USDT buy behind one risk rule.
CompiledBlueprintPtr buyBehindRule(const char* ruleId, const char* ruleSchema, const char* ruleParams) {
  return test::compilePlan(test::document(
      {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
       node("buy", "order.place_market", js(R"({"side":"buy","qty":200})")), node(ruleId, ruleSchema, js(ruleParams))},
      {eventWire("e1", "bar", "out", "buy"), wire("w1", ruleId, "intent", "buy", "riskInputs")},
      js(R"({"execution":{"marketType":"futures"}})")));
}

// On each 1m bar: open 200 USDT, open again (the same symbol in the same
// step), then close the whole position. Intents are collected from the
// last node back, so the nodes are listed in reverse.
CompiledBlueprintPtr livePlan() {
  return guardedPlan(
      {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")), node("close", "order.close_position"),
       node("again", "order.place_market", js(R"({"side":"buy","qty":100})")),
       node("buy", "order.place_market", js(R"({"side":"buy","qty":200})"))},
      {eventWire("e1", "bar", "out", "buy"), eventWire("e2", "bar", "out", "again"),
       eventWire("e3", "bar", "out", "close")},
      R"({"execution":{"marketType":"futures"}})");
}

// "node:STATUS" per returned order, in the step's order.
std::string statusesOf(const BlueprintRuntimeExecuteResult& result) {
  QStringList out;
  for (const auto& order : result.orderIntents) out << order.sourceNodeId + u':' + order.status;
  return out.join(u' ').toStdString();
}

// The plans here hold no persistent node, so no step touches the store.
class RuntimeLiveStepTest : public test::RuntimeNodeTest {
 protected:
  RuntimeLiveStepTest() { gateway_.snapshot.prices = js(R"({"BTCUSDT":100.0})"); }

  BlueprintRuntimeExecuteResult step(const CompiledBlueprintPtr& plan, const QString& mode, Value state,
                                     qint64 nowMs = kT0) {
    return RuntimeNodeTest::step(plan, mode, std::move(state), nowMs);
  }
  // The live operations the gateway heard, in order, space-separated.
  std::string liveCalls() const {
    QStringList out;
    for (const QString& op : gateway_.operations())
      if (op != QStringLiteral("resolveContext") && op != QStringLiteral("buildMarketSnapshot")) out << op;
    return out.join(u' ').toStdString();
  }
  static Value mounted() {
    return js(R"({"runtime.liveConfirmed":true,"context.symbol":"BTCUSDT","context.mountId":"m1"})");
  }
};

// Without a confirmation that reads as true nothing is sent, mount or not;
// the reason is shown in the interface language.
TEST_F(RuntimeLiveStepTest, UnconfirmedLiveStepSendsNothing) {
  const struct {
    const char* name;
    const char* state;
    const Locale& locale;
    const char* reason;
  } cases[] = {
      {"a mount not confirmed", R"({"runtime.liveConfirmed":false,"context.mountId":"m1"})", kLocaleEnUs,
       "Live confirmation is disabled; order rejected"},
      {"no mount and no confirmation", "{}", kLocaleEnUs, "Live confirmation is disabled; order rejected"},
      {"confirmation as text", R"({"runtime.liveConfirmed":"yes","context.mountId":"m1"})", kLocaleEnUs,
       "Live confirmation is disabled; order rejected"},
      {"the reason in Chinese", R"({"context.mountId":"m1"})", kLocaleZhCn, "未开启实盘确认，已拒绝下单"},
  };
  const auto plan = livePlan();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale locale(c.locale);
    gateway_.calls.clear();
    Value state = js(c.state);
    state.insert(keys::contextSymbol, QStringLiteral("BTCUSDT"));
    const auto result = step(plan, QStringLiteral("live"), state);
    EXPECT_EQ(liveCalls(), "");
    EXPECT_EQ(statusesOf(result), "buy:LIVE_REJECTED again:LIVE_REJECTED close:LIVE_REJECTED");
    for (const auto& order : result.orderIntents) EXPECT_EQ(order.reason.toStdString(), c.reason);
    EXPECT_EQ(result.nextRuntimeState.value(keys::liveOrderCountValue).toDouble(), 0.0);
  }
}

// A confirmed mount: each intent goes out once, in order, behind the
// same-step guard; the counter, request ids and the close mark carry into
// the next step. There both opens are refused, so nothing clears the mark
// and the close is dropped unsent.
TEST_F(RuntimeLiveStepTest, ConfirmedMountSendsInOrderAndCarriesItsBookkeeping) {
  const auto plan = livePlan();
  gateway_.liveAnswers = {Answer{true, "LIVE_ACCEPTED", "accepted", "req-1", {}},
                          Answer{false, "LIVE_SKIPPED", "No open position to close.", "req-2", {}},
                          Answer{false, "LIVE_REJECTED", "margin", "req-3", {}},
                          Answer{false, "LIVE_REJECTED", "margin", "req-4", {}}};

  const auto first = step(plan, QStringLiteral("live"), mounted());
  EXPECT_EQ(statusesOf(first), "buy:LIVE_ACCEPTED again:LIVE_SKIPPED close:LIVE_SKIPPED");
  EXPECT_EQ(liveCalls(), "submitLiveOrder closeLivePosition");
  ASSERT_EQ(gateway_.submits.size(), 1u);
  EXPECT_EQ(gateway_.submits[0].intentId, first.orderIntents[0].intentId);
  EXPECT_EQ(gateway_.submits[0].context.mountId, QStringLiteral("m1"));
  EXPECT_EQ(gateway_.submits[0].quantityUnit, QStringLiteral("quote"));
  EXPECT_DOUBLE_EQ(gateway_.submits[0].quantity, 200.0);
  EXPECT_EQ(first.orderIntents[1].reason, QStringLiteral("An open order was already requested on the same bar"));

  const Value& state1 = first.nextRuntimeState;
  EXPECT_EQ(state1.value(keys::liveOrderCountValue), Value(qint64{1}));
  EXPECT_EQ(state1.value(keys::liveOrderCountDay), Value(RuntimeLiveMatcher::liveOrderCounterDay(kT0)));
  EXPECT_EQ(state1.value(keys::liveRequest(first.orderIntents[0].intentId)), Value(QStringLiteral("req-1")));
  EXPECT_EQ(state1.value(keys::liveRequest(first.orderIntents[2].intentId)), Value(QStringLiteral("req-2")));
  EXPECT_EQ(state1.value(keys::liveCloseNoPosition(QStringLiteral("BTCUSDT"))), Value(true));

  gateway_.calls.clear();
  const auto second = step(plan, QStringLiteral("live"), state1.shallowCopy(), kNextBar);
  EXPECT_EQ(statusesOf(second), "buy:LIVE_REJECTED again:LIVE_REJECTED");
  EXPECT_EQ(liveCalls(), "submitLiveOrder submitLiveOrder");
  const Value& state2 = second.nextRuntimeState;
  EXPECT_EQ(state2.value(keys::liveOrderCountValue), Value(qint64{1}));
  EXPECT_EQ(state2.value(keys::liveRequest(second.orderIntents[0].intentId)), Value(QStringLiteral("req-3")));
  EXPECT_EQ(state2.value(keys::liveRequest(second.orderIntents[1].intentId)), Value(QStringLiteral("req-4")));
  EXPECT_EQ(state2.value(keys::liveRequest(first.orderIntents[0].intentId)), Value(QStringLiteral("req-1")));
  EXPECT_EQ(state2.value(keys::liveCloseNoPosition(QStringLiteral("BTCUSDT"))), Value(true));
}

// A gateway call that throws rejects its own intent; the others go on and
// the step returns with what was sent counted.
TEST_F(RuntimeLiveStepTest, ThrowingGatewayCallRejectsOnlyItsIntent) {
  const struct {
    const char* name;
    int throwingCall;
    const char* statuses;
    const char* calls;
    qint64 counted;
  } cases[] = {
      {"the first open throws; the second one goes",
       0,
       "buy:LIVE_REJECTED again:LIVE_ACCEPTED close:LIVE_ACCEPTED",
       "submitLiveOrder submitLiveOrder closeLivePosition",
       2},
      {"the close throws after an open went",
       1,
       "buy:LIVE_ACCEPTED again:LIVE_SKIPPED close:LIVE_REJECTED",
       "submitLiveOrder closeLivePosition",
       1},
  };
  const auto plan = livePlan();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_ = {};
    gateway_.snapshot.prices = js(R"({"BTCUSDT":100.0})");
    gateway_.throwOnLiveCall = {c.throwingCall};
    const auto result = step(plan, QStringLiteral("live"), mounted());
    EXPECT_EQ(statusesOf(result), c.statuses);
    EXPECT_EQ(liveCalls(), c.calls);
    EXPECT_EQ(result.nextRuntimeState.value(keys::liveOrderCountValue), Value(c.counted));
    for (const auto& d : result.diagnostics) EXPECT_NE(d.level, QStringLiteral("ERROR")) << d.message.toStdString();
    for (const auto& order : result.orderIntents) {
      if (order.status == QStringLiteral("LIVE_REJECTED")) {
        EXPECT_TRUE(order.reason.endsWith(QStringLiteral("exception: gateway went away"))) << order.reason.toStdString();
      }
    }
  }
}

// Through the backtest gateway a live step reaches no exchange: opens find
// no quoted price, the close meets the missing order service.
TEST_F(RuntimeLiveStepTest, BacktestGatewayRejectsEveryLiveOrder) {
  BlueprintBacktestRuntimeGateway backtestGateway;
  BlueprintRuntimeService service{backtestGateway, chart_, clock_};
  const auto result =
      test::awaitSync(service.executeOnce(livePlan(), false, QStringLiteral("live"), mounted(), kT0));
  ASSERT_EQ(result.orderIntents.size(), 3u);
  const QStringList reasons{"No market price for BTCUSDT; live order rejected",
                            "No market price for BTCUSDT; live order rejected",
                            "OrderService is not registered, unable to close position."};
  for (std::size_t i = 0; i < result.orderIntents.size(); ++i) {
    EXPECT_EQ(result.orderIntents[i].status, QStringLiteral("LIVE_REJECTED")) << i;
    EXPECT_EQ(result.orderIntents[i].reason.toStdString(), reasons[static_cast<qsizetype>(i)].toStdString()) << i;
  }
  EXPECT_EQ(result.nextRuntimeState.value(keys::liveOrderCountValue).toDouble(), 0.0);
}

// A paper step fills a market order on the snapshot's price with slippage
// and the taker fee, books it and counts the fee; a limit the synthetic
// band around the price does not reach stays unfilled.
TEST_F(RuntimeLiveStepTest, PaperStepFillsMarketAndMissesFarLimit) {
  const auto plan = guardedPlan(
      {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
       node("buy", "order.place_market", js(R"({"side":"buy","qty":200})")),
       node("bid", "order.place_limit", js(R"({"side":"buy","qty":100,"priceOffsetPct":1})"))},
      {eventWire("e1", "bar", "out", "buy"), eventWire("e2", "bar", "out", "bid")},
      R"({"execution":{"marketType":"futures","slippageBps":10,"takerFeeBps":5,"makerFeeBps":2}})");
  const auto result = step(plan, QStringLiteral("paper"), js(R"({"context.symbol":"BTCUSDT"})"));
  EXPECT_EQ(liveCalls(), "");
  // The limit goes first: after the fill the same-bar guard would skip it.
  ASSERT_EQ(statusesOf(result), "bid:UNFILLED buy:FILLED_MARKET");

  const auto& market = result.orderIntents[1];
  const double fill = 100.0 * (1.0 + 10.0 / 10000.0);
  const double qty = 200.0 / 100.0;
  EXPECT_DOUBLE_EQ(market.fillPrice, fill);
  EXPECT_DOUBLE_EQ(market.qty, qty);
  EXPECT_NEAR(market.fee, qty * fill * 5.0 / 10000.0, 1e-12);

  const auto& limit = result.orderIntents[0];
  EXPECT_DOUBLE_EQ(limit.requestedPrice, 99.0);
  EXPECT_EQ(limit.fee, 0.0);

  const Value& next = result.nextRuntimeState;
  EXPECT_DOUBLE_EQ(next.value(keys::positionQty(QStringLiteral("BTCUSDT"))).toDouble(), qty);
  EXPECT_DOUBLE_EQ(next.value(keys::positionAvgPrice(QStringLiteral("BTCUSDT"))).toDouble(), fill);
  EXPECT_NEAR(next.value(keys::statsTotalFees).toDouble(), market.fee, 1e-12);
  // An opening fill contributes minus its fee, to the run and to its trade.
  EXPECT_NEAR(next.value(keys::statsRealizedPnl).toDouble(), -market.fee, 1e-12);
  EXPECT_NEAR(next.value(keys::statsTradeBucketNet(QStringLiteral("BTCUSDT"))).toDouble(), -market.fee, 1e-12);
  EXPECT_EQ(next.value(keys::statsWinTrades).toDouble() + next.value(keys::statsLossTrades).toDouble(), 0.0);
}

// Plans stepped in turn by one service each fill with their own execution
// settings: the settings follow the plan being stepped, not the last one.
TEST_F(RuntimeLiveStepTest, EachPlanFillsWithItsOwnExecutionSettings) {
  const auto planWith = [&](const char* metadata) {
    return guardedPlan({node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
                        node("buy", "order.place_market", js(R"({"side":"buy","qty":200})"))},
                       {eventWire("e1", "bar", "out", "buy")}, metadata);
  };
  const auto ten = planWith(R"({"execution":{"marketType":"futures","slippageBps":10}})");
  const auto forty = planWith(R"({"execution":{"marketType":"futures","slippageBps":40}})");
  const auto unset = planWith(R"({"execution":{"marketType":"futures"}})");
  const struct {
    const CompiledBlueprintPtr* plan;
    double slippageBps;
  } steps[] = {{&ten, 10}, {&forty, 40}, {&ten, 10}, {&unset, 5}, {&forty, 40}};
  for (const auto& s : steps) {
    const auto result = step(*s.plan, QStringLiteral("paper"), js(R"({"context.symbol":"BTCUSDT"})"));
    ASSERT_EQ(result.orderIntents.size(), 1u);
    EXPECT_DOUBLE_EQ(result.orderIntents[0].fillPrice, 100.0 * (1.0 + s.slippageBps / 10000.0)) << s.slippageBps;
  }
}

// A size limit measured on the position after the intent: opening past it
// publishes no intent, reducing a position passes whatever its size. Live,
// the position is the exchange's, as the step's account snapshot has it.
TEST_F(RuntimeLiveStepTest, PositionLimitRefusesTheEntryBeforeMatching) {
  const struct {
    const char* name;
    const char* mode;
    const char* direction;
    double limit;
    const char* state;
    const char* account;
    const char* status;  // the published intent's; empty: none published
  } cases[] = {
      {"an open past the limit", "paper", "long", 1.5, "{}", "{}", ""},
      {"an open within the limit", "paper", "long", 2.5, "{}", "{}", "FILLED_MARKET"},
      {"adding to a position past the limit", "paper", "long", 2.5, R"({"position.BTCUSDT.qty":1.0})", "{}", ""},
      {"a reduction of a position over the limit", "paper", "short", 0.5, R"({"position.BTCUSDT.qty":5.0})", "{}",
       "FILLED_MARKET"},
      {"live, adding to the exchange's position past the limit", "live", "long", 2.5, "{}",
       R"({"position":{"symbol":"BTCUSDT","qty":1.0,"entryPrice":100.0}})", ""},
      {"live, within the limit beside the exchange's position", "live", "long", 3.5, "{}",
       R"({"position":{"symbol":"BTCUSDT","qty":1.0,"entryPrice":100.0}})", "LIVE_ACCEPTED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value entry = js(R"({"qty":200})");
    entry.insert(QStringLiteral("direction"), QString::fromLatin1(c.direction));
    Value rule = Value::map();
    rule.insert(QStringLiteral("maxPositionQty"), c.limit);
    const auto plan = test::compilePlan(test::document(
        {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
         node("go", "bool.expression", js(R"({"expression":"1 > 0"})")), node("entry", "strategy.entry", entry),
         node("size", "risk.max_position_size", rule)},
        {eventWire("e1", "bar", "out", "entry"), wire("w1", "go", "result", "entry", "when"),
         wire("w2", "size", "intent", "entry", "riskInputs")},
        js(R"({"execution":{"marketType":"futures"}})")));
    Value state = mounted();
    const Value seeded = js(c.state);
    for (const auto& [key, value] : seeded.asMap()) state.insert(key, value);
    gateway_.snapshot.account = js(c.account);
    const auto result = step(plan, QString::fromLatin1(c.mode), state);
    const bool published = *c.status != '\0';
    ASSERT_EQ(result.orderIntents.size(), published ? 1u : 0u);
    if (published) {
      EXPECT_EQ(result.orderIntents[0].status.toStdString(), c.status);
    } else {
      EXPECT_EQ(liveCalls(), "");
    }
  }
}

// A stop and target a rule attaches reach the exchange only through a
// set_tpsl order, priced from the exchange's position; a step that fills or
// sends an open carrying them says once that nothing enforces them.
TEST_F(RuntimeLiveStepTest, ProtectionReachesTheExchangeOnlyThroughSetTpSl) {
  const auto plan = buyBehindRule("rule", "risk.stop_take_rule", R"({"stopLossPct":3})");
  const struct {
    const char* mode;
    const char* status;
    const char* warning;
  } cases[] = {
      {"live", "LIVE_ACCEPTED",
       "Live orders do not place take-profit/stop-loss on the exchange: 1 accepted orders carry such settings "
       "(a set_tpsl order places them)"},
      {"paper", "FILLED_MARKET", "Simulated fills do not enforce take-profit/stop-loss: 1 filled orders carry such settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto result = step(plan, QString::fromLatin1(c.mode), mounted());
    ASSERT_EQ(result.orderIntents.size(), 1u);
    EXPECT_EQ(result.orderIntents[0].status.toStdString(), c.status);
    EXPECT_EQ(warnings(result).count(QString::fromUtf8(c.warning)), 1) << warnings(result).join(u'|').toStdString();
  }

  gateway_ = {};
  gateway_.snapshot.prices = js(R"({"BTCUSDT":100.0})");
  gateway_.snapshot.account = js(R"({"position":{"symbol":"BTCUSDT","qty":1.0,"entryPrice":100.0}})");
  const auto setPlan = guardedPlan({node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
                                    node("protect", "order.set_tpsl", js(R"({"stopLossPct":2,"takeProfitPct":4})"))},
                                   {eventWire("e1", "bar", "out", "protect")}, R"({"execution":{"marketType":"futures"}})");
  const auto result = step(setPlan, QStringLiteral("live"), mounted());
  EXPECT_EQ(statusesOf(result), "protect:LIVE_ACCEPTED");
  EXPECT_EQ(liveCalls(), "updateLivePositionTpSl");
  ASSERT_EQ(gateway_.tpsls.size(), 1u);
  EXPECT_DOUBLE_EQ(gateway_.tpsls[0].stopLossPrice.value_or(0.0), 98.0);
  EXPECT_DOUBLE_EQ(gateway_.tpsls[0].takeProfitPrice.value_or(0.0), 104.0);
  EXPECT_EQ(gateway_.tpsls[0].context.mountId, QStringLiteral("m1"));
}

// Request ids stay bounded across a long run: a step that stores one more
// drops the oldest, whatever the ids' names sort like.
TEST_F(RuntimeLiveStepTest, RequestIdsStayBoundedAcrossSteps) {
  Value state = mounted();
  for (int i = 0; i < 500; ++i)
    state.insert(keys::liveRequest(QStringLiteral("zz_old_%1").arg(i, 3, 10, QLatin1Char('0'))), QStringLiteral("r"));
  gateway_.liveAnswers = {Answer{true, "LIVE_ACCEPTED", "accepted", "req-new", {}}};
  const auto result = step(livePlan(), QStringLiteral("live"), std::move(state));
  ASSERT_FALSE(result.orderIntents.empty());
  const Value& next = result.nextRuntimeState;
  int kept = 0;
  for (const auto& [key, value] : next.asMap()) kept += key.startsWith(QStringLiteral("live.request.")) ? 1 : 0;
  EXPECT_EQ(kept, 500);
  EXPECT_EQ(next.value(keys::liveRequest(result.orderIntents[0].intentId)), Value(QStringLiteral("req-new")));
  EXPECT_FALSE(next.contains(keys::liveRequest(QStringLiteral("zz_old_000"))));
}

// A plan whose stored document feeds one order node from two event sources,
// as a package written before the compiler refused a second event wire into
// one input: the walks of both sources reach the order node in each step.
CompiledBlueprintPtr orderReachedByTwoWalks() {
  const BlueprintNodeList nodes{node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
                                node("tick", "event.on_bar", js(R"({"timeframe":"1m"})")),
                                node("buy", "order.place_market", js(R"({"side":"buy","qty":200})")),
                                node("rate", "risk.max_order_rate", js(R"({"maxPerMinute":1})"))};
  BlueprintConnectionList wires{eventWire("e1", "bar", "out", "buy"),
                                wire("w1", "rate", "intent", "buy", "riskInputs")};
  const Value metadata = js(R"({"execution":{"marketType":"futures"}})");
  CompiledBlueprint plan = *test::compilePlan(test::document(nodes, wires, metadata));
  wires.push_back(eventWire("e2", "tick", "out", "buy"));
  plan.document = test::document(nodes, wires, metadata);
  return std::make_shared<const CompiledBlueprint>(plan);
}

// The order-rate rule counts per minute and keeps only the current
// minute's count, so its keys do not grow with the run. Two event walks of
// one step that reach the same order node make one order: it counts once,
// so a limit of one still lets it go on every bar.
TEST_F(RuntimeLiveStepTest, OrderRateKeepsOneMinuteAndCountsAnOrderNodeOncePerStep) {
  const CompiledBlueprintPtr plans[] = {buyBehindRule("rate", "risk.max_order_rate", R"({"maxPerMinute":5})"),
                                        orderReachedByTwoWalks()};
  for (const CompiledBlueprintPtr& plan : plans) {
    Value state = mounted();
    for (int bar = 0; bar < 3; ++bar) {
      SCOPED_TRACE(bar);
      const qint64 at = kT0 + bar * 60'000;
      const auto result = step(plan, QStringLiteral("paper"), std::move(state), at);
      EXPECT_EQ(statusesOf(result), "buy:FILLED_MARKET");
      state = result.nextRuntimeState.shallowCopy();
      QStringList rateKeys;
      for (const auto& [key, value] : state.asMap())
        if (key.startsWith(QStringLiteral("risk.rate."))) rateKeys << key;
      const QString current = keys::riskRate(QStringLiteral("rate"), at / 60'000);
      EXPECT_EQ(rateKeys, QStringList{current});
      EXPECT_EQ(state.value(current), Value(qint64{1}));
    }
  }
}

// A symbol port that no wire feeds reads the run's own symbol: an order and
// a price read without a symbol wire act on ETHUSDT, not on BTCUSDT.
TEST_F(RuntimeLiveStepTest, UnwiredSymbolReadsTheRunSymbol) {
  gateway_.snapshot.prices = js(R"({"BTCUSDT":100.0,"ETHUSDT":50.0})");
  const auto plan = guardedPlan(
      {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")), node("price", "market.last_price"),
       node("buy", "order.place_market", js(R"({"side":"buy","qty":200})"))},
      {eventWire("e1", "bar", "out", "buy")}, R"({"execution":{"marketType":"futures"}})");
  const auto result = step(plan, QStringLiteral("paper"), js(R"({"context.symbol":"ETHUSDT"})"));
  ASSERT_EQ(result.orderIntents.size(), 1u);
  EXPECT_EQ(result.orderIntents[0].symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(result.nextRuntimeState.value(keys::marketLastPrice(QStringLiteral("ETHUSDT"))), Value(50.0));
  EXPECT_FALSE(result.nextRuntimeState.contains(keys::marketLastPrice(QStringLiteral("BTCUSDT"))));
  // A run without a symbol of its own keeps the default.
  const auto plain = step(plan, QStringLiteral("paper"), Value::map());
  ASSERT_EQ(plain.orderIntents.size(), 1u);
  EXPECT_EQ(plain.orderIntents[0].symbol, QStringLiteral("BTCUSDT"));
}

// A strategy entry's order type is read trimmed and in any case (an old
// package's spelling the compiler now refuses): a far " Limit " misses the
// band in paper, it never becomes a market fill.
TEST_F(RuntimeLiveStepTest, EntryOrderTypeIsReadInAnyCase) {
  const struct {
    const char* orderType;
    const char* status;
  } cases[] = {{" Limit ", "entry:UNFILLED"}, {"LIMIT", "entry:UNFILLED"}, {"market", "entry:FILLED_MARKET"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orderType);
    Value params = js(R"({"qty":200,"limitOffsetPct":1})");
    params.insert(QStringLiteral("orderType"), QString::fromLatin1(c.orderType));
    const auto plan = uncheckedPlan(
        {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
         node("go", "bool.expression", js(R"({"expression":"1 > 0"})")), node("entry", "strategy.entry", params),
         node("guard", "risk.kill_switch", js(R"({"enabled":false})"))},
        {eventWire("e1", "bar", "out", "entry"), wire("w1", "go", "result", "entry", "when"),
         wire("w2", "guard", "intent", "entry", "riskInputs")},
        js(R"({"execution":{"marketType":"futures"}})"));
    EXPECT_EQ(statusesOf(step(plan, QStringLiteral("paper"), mounted())), c.status);
  }
}

}  // namespace
}  // namespace kw::runtime
