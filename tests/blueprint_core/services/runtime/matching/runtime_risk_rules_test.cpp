/*
 * Builds risk descriptors from node instances, wires them into an input map and runs order intents
 * through RuntimeRiskRules, checking acceptance, message, resulting intent and the counters left
 * in the state. buildRiskDescriptor packs a node's params and inputs into a marked map, and
 * applyAttachedRiskRules takes such maps from "riskInputs" and applies them in order. Rules read
 * positions, loss times and the run mode from the shared state, and the rate rule also writes to
 * it, so the order of calls matters within a test. The last test covers when a node's earlier
 * descriptor may be handed out again.
 */
#include "blueprint_core/services/runtime/matching/runtime_risk_rules.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace kw::runtime {
namespace {

using kw::test::js;
using Rules = RuntimeRiskRules;

constexpr qint64 kT0 = 1'700'000'040'000;  // a minute boundary
constexpr qint64 kMinute = kT0 / 60000;

// A market buy of 1 that the rules with default params let through from a flat state, so a refusal
// in a test comes from its own params or state.
const char* const kBuyOne = R"({"orderType":"place_market","symbol":"BTCUSDT","side":"BUY","qty":1.0,"extra":{}})";

// The node id matters only where a rule keys state by it, as the rate rule does, or where a test
// reads it back; the other tests share the default.
Value descriptor(const char* schemaId, const char* params = "{}", const char* inputs = "{}",
                 const char* nodeId = "risk1") {
  // A schema the catalog lacks (a newer package's rule) still reaches the rules.
  auto schema = BlueprintNodeCatalog::instance().schemaById(QString::fromLatin1(schemaId));
  if (!schema) {
    BlueprintNodeSchema unknown;
    unknown.id = QString::fromLatin1(schemaId);
    schema = std::make_shared<const BlueprintNodeSchema>(unknown);
  }
  const auto node =
      BlueprintNodeInstance::create(QString::fromLatin1(nodeId), QString::fromLatin1(schemaId), {}, {}, js(params));
  return Rules::buildRiskDescriptor(js(inputs), *node, *schema);
}

// Puts the descriptors in a list under the key that applyAttachedRiskRules reads; their order in
// the vector is the order in which the rules run.
Value wired(std::vector<Value> descriptors) {
  return Value::object({{QStringLiteral("riskInputs"), Value(ValueList(descriptors.begin(), descriptors.end()))}});
}

// GoogleTest makes a new fixture for each test, so state_ starts empty there, but calls within one
// test share it. Table tests that need a clean start replace it themselves.
class RiskRulesTest : public ::testing::Test {
 protected:
  RuntimeRiskResult apply(const Value& inputs, const char* intent, qint64 nowMs = kT0) {
    return Rules::applyAttachedRiskRules(inputs, js(intent), nowMs, state_);
  }
  RuntimeRiskResult applyOne(const Value& desc, const char* intent, qint64 nowMs = kT0) {
    return apply(wired({desc}), intent, nowMs);
  }
  // Returns -1 when there is no counter for that node and minute, which differs from a counter of
  // 0.
  qint64 rateCount(const char* nodeId, qint64 minute) const {
    return state_.value(keys::riskRate(QString::fromLatin1(nodeId), minute)).toInt(-1);
  }
  // Lists the keys in the order the state map yields them, so a comparison with a fixed list also
  // depends on that order.
  QStringList rateKeys() const {
    QStringList out;
    for (const auto& [key, value] : state_.asMap())
      if (key.startsWith(QStringLiteral("risk.rate."))) out << key;
    return out;
  }

  // The expected messages are English texts, so the locale is fixed for the length of each test.
  kw::test::ScopedLocale locale_{kLocaleEnUs};
  Value state_ = Value::map();
};

// The position rule judges the quantity after the order: 0.8 + 0.5 = 1.3 breaks a limit of 1, and
// selling 2 from 0.5 leaves -1.5, refused by its size. Selling 0.5 from 3 still leaves 2.5 but
// passes because it shrinks the position, and a spot sell stops at 0. The symbol "btc-usdt" must
// find the position stored for BTCUSDT. The cooldown ends at exactly loss time plus 300000 ms,
// where the order already passes.
TEST_F(RiskRulesTest, EachRulePassesOrRefusesWithItsMessage) {
  const struct {
    const char* name;
    const char* schema;
    const char* params;
    const char* state;
    const char* intent;
    qint64 nowMs;
    bool accepted;
    const char* message;
  } cases[] = {
      {"kill switch enabled as text", "risk.kill_switch", R"({"enabled":"true"})", "{}", kBuyOne, kT0, false,
       "Risk rejected: Kill Switch is enabled"},
      {"kill switch enabled", "risk.kill_switch", R"({"enabled":true})", "{}", kBuyOne, kT0, false,
       "Risk rejected: Kill Switch is enabled"},
      {"kill switch 'yes' reads as off", "risk.kill_switch", R"({"enabled":"yes"})", "{}", kBuyOne, kT0, true,
       "Risk passed"},
      {"kill switch off by default", "risk.kill_switch", "{}", "{}", kBuyOne, kT0, true, "Risk passed"},
      {"below minimum quantity", "risk.order_validation", R"({"minQty":0.001})", "{}",
       R"({"orderType":"place_market","qty":0.0005})", kT0, false,
       "Risk rejected: quantity is below minimum order size"},
      {"exactly the minimum", "risk.order_validation", R"({"minQty":0.001})", "{}",
       R"({"orderType":"place_market","qty":0.001})", kT0, true, "Risk passed"},
      {"unreadable quantity counts as 0", "risk.order_validation", "{}", "{}",
       R"({"orderType":"place_market","qty":"lots"})", kT0, false,
       "Risk rejected: quantity is below minimum order size"},
      {"live close-all market at 0 passes", "risk.order_validation", "{}", R"({"context.runtimeMode":" Live "})",
       R"({"orderType":"close_position","qty":0,"extra":{"qtyMode":"ALL","orderType":"market"}})", kT0, true,
       "Risk passed"},
      {"live close-all without a mode is close-all", "risk.order_validation", "{}", R"({"context.runtimeMode":"live"})",
       R"({"orderType":"close_position","qty":0,"extra":{}})", kT0, true, "Risk passed"},
      {"live close-all limit at 0 refused", "risk.order_validation", "{}", R"({"context.runtimeMode":"live"})",
       R"({"orderType":"close_position","qty":0,"extra":{"qtyMode":"all","orderType":" Limit "}})", kT0, false,
       "Risk rejected: quantity is below minimum order size"},
      {"paper close-all at 0 refused", "risk.order_validation", "{}", R"({"context.runtimeMode":"paper"})",
       R"({"orderType":"close_position","qty":0,"extra":{"qtyMode":"all","orderType":"market"}})", kT0, false,
       "Risk rejected: quantity is below minimum order size"},
      {"live partial close at 0 refused", "risk.order_validation", "{}", R"({"context.runtimeMode":"live"})",
       R"({"orderType":"close_position","qty":0,"extra":{"qtyMode":"percent","orderType":"market"}})", kT0, false,
       "Risk rejected: quantity is below minimum order size"},
      {"flat, at the limit", "risk.max_position_size", R"({"maxPositionQty":1.0})", "{}", kBuyOne, kT0, true,
       "Risk passed"},
      {"flat, above the limit", "risk.max_position_size", R"({"maxPositionQty":1.0})", "{}",
       R"({"orderType":"place_market","symbol":"BTCUSDT","side":"BUY","qty":1.5})", kT0, false,
       "Risk rejected: exceeded max position size"},
      {"adding to a long passes the limit", "risk.max_position_size", R"({"maxPositionQty":1.0})",
       R"({"position.BTCUSDT.qty":0.8})", R"({"orderType":"place_limit","symbol":"btc-usdt","side":"buy","qty":0.5})",
       kT0, false, "Risk rejected: exceeded max position size"},
      {"adding to a short passes the limit", "risk.max_position_size", "{}", R"({"position.BTCUSDT.qty":-0.8})",
       R"({"orderType":"place_market","symbol":"BTCUSDT","side":"SELL","qty":0.5})", kT0, false,
       "Risk rejected: exceeded max position size"},
      {"reducing an oversized long passes", "risk.max_position_size", "{}", R"({"position.BTCUSDT.qty":3.0})",
       R"({"orderType":"place_market","symbol":"BTCUSDT","side":"SELL","qty":0.5})", kT0, true, "Risk passed"},
      {"reversing beyond the limit refused", "risk.max_position_size", "{}", R"({"position.BTCUSDT.qty":0.5})",
       R"({"orderType":"place_market","symbol":"BTCUSDT","side":"SELL","qty":2.0})", kT0, false,
       "Risk rejected: exceeded max position size"},
      {"a spot sell never goes short", "risk.max_position_size", "{}",
       R"({"context.marketType":"spot","position.BTCUSDT.qty":0.5})",
       R"({"orderType":"place_market","symbol":"BTCUSDT","side":"SELL","qty":2.0})", kT0, true, "Risk passed"},
      {"a close is never limited", "risk.max_position_size", "{}", R"({"position.BTCUSDT.qty":5.0})",
       R"({"orderType":"close_position","symbol":"BTCUSDT","side":"SELL","qty":5.0})", kT0, true, "Risk passed"},
      {"in cooldown one ms before its end", "risk.cooldown_after_loss", R"({"cooldownSec":300})",
       R"({"risk.lastLossMs":1700000000000})", kBuyOne, 1'700'000'299'999, false,
       "Risk rejected: still in loss cooldown"},
      {"cooldown over", "risk.cooldown_after_loss", R"({"cooldownSec":300})", R"({"risk.lastLossMs":1700000000000})",
       kBuyOne, 1'700'000'300'000, true, "Risk passed"},
      {"no loss recorded", "risk.cooldown_after_loss", R"({"cooldownSec":86400})", "{}", kBuyOne, kT0, true,
       "Risk passed"},
      {"cooldown 0 acts as one second", "risk.cooldown_after_loss", R"({"cooldownSec":0})",
       R"({"risk.lastLossMs":1700000000000})", kBuyOne, 1'700'000'001'000, true, "Risk passed"},
      {"an ATR of 0 is ignored", "strategy.atr_stop_block", "{}", "{}", kBuyOne, kT0, true,
       "ATR is invalid, ATR risk rule ignored"},
      {"an unknown rule passes", "risk.something_new", "{}", "{}", kBuyOne, kT0, true, "Risk passed"},
  };
  for (const auto& c : cases) {
    // Replaces the whole state, so nothing a rule stored in one case reaches the next.
    state_ = js(c.state);
    const RuntimeRiskResult result = applyOne(descriptor(c.schema, c.params), c.intent, c.nowMs);
    EXPECT_EQ(result.accepted(), c.accepted) << c.name;
    EXPECT_EQ(result.message, QString::fromLatin1(c.message)) << c.name;
    // None of the rules in this table adds anything to an intent, so an accepted one must come
    // back equal to what went in, even when the ATR rule ignores its input.
    if (c.accepted) {
      EXPECT_EQ(result.intent, js(c.intent)) << c.name;
    }
  }
}

// A refused intent is counted too: with a limit of 2 the third call fails and the counter stands
// at 3. The minute is the time divided by 60000, so kT0 + 59999 shares the counter of kT0 and kT0
// + 60000 starts a new one.
TEST_F(RiskRulesTest, RateRuleCountsEveryIntentOfTheMinuteAndKeepsOneCounter) {
  const Value rate = descriptor("risk.max_order_rate", R"({"maxPerMinute":2})");
  EXPECT_TRUE(applyOne(rate, kBuyOne).accepted());
  EXPECT_TRUE(applyOne(rate, kBuyOne, kT0 + 59'999).accepted());
  // This time lies before that of the previous call, but in the same minute, so it still meets the
  // count of 2.
  const RuntimeRiskResult third = applyOne(rate, kBuyOne, kT0 + 30'000);
  EXPECT_FALSE(third.accepted());
  EXPECT_EQ(third.message, QStringLiteral("Risk rejected: exceeded max orders per minute"));
  EXPECT_EQ(rateCount("risk1", kMinute), 3);

  // Another rate rule whose id extends this one's keeps its own counter.
  EXPECT_TRUE(applyOne(descriptor("risk.max_order_rate", "{}", "{}", "risk1.7"), kBuyOne).accepted());

  // Starting the next minute removes this node's old counter. The cleanup must match the full node
  // id: going by the start of the key alone would also delete the counter of "risk1.7", which has
  // to survive.
  EXPECT_TRUE(applyOne(rate, kBuyOne, kT0 + 60'000).accepted());
  EXPECT_EQ(rateCount("risk1", kMinute + 1), 1);
  EXPECT_EQ(rateKeys(), (QStringList{keys::riskRate(QStringLiteral("risk1.7"), kMinute),
                                     keys::riskRate(QStringLiteral("risk1"), kMinute + 1)}));
}

// A limit of 0 acts as 1 and 500 as 100, while text that is not a number falls back to the default
// of 3.
TEST_F(RiskRulesTest, RateLimitIsClamped) {
  const struct {
    const char* params;
    int passes;
  } cases[] = {{R"({"maxPerMinute":0})", 1}, {R"({"maxPerMinute":500})", 100}, {R"({"maxPerMinute":"x"})", 3}};
  for (const auto& c : cases) {
    state_ = Value::map();
    const Value rate = descriptor("risk.max_order_rate", c.params);
    int passes = 0;
    // The 120 tries share one timestamp, so they fall in a single minute, and they outnumber the
    // upper bound of 100, so that bound shows in the count.
    for (int i = 0; i < 120; ++i) passes += applyOne(rate, kBuyOne).accepted() ? 1 : 0;
    EXPECT_EQ(passes, c.passes) << c.params;
  }
}

// ATR distances are the ATR times its multipliers: 50 * 2 = 100 for the stop and 50 * 1 = 50 for
// the trail. With trailAtr 3 and no trailOffsetAtr given, the offset takes over the 3, so an ATR
// of 10 gives 30 for both. The results appear at the intent's top level and in its extra; the ATR
// and its multipliers are expected in the extra, next to the label already there.
TEST_F(RiskRulesTest, AttachedProtectionReachesTheIntentsExtra) {
  const struct {
    const char* name;
    Value desc;
    const char* message;
    const char* wantTop;    // keys at the intent's top level
    const char* wantExtra;  // the whole extra afterwards
  } cases[] = {
      {"stop/take defaults", descriptor("risk.stop_take_rule"), "Attached take-profit/stop-loss rule",
       R"({"stopLossPct":1.0,"takeProfitPct":2.0})", R"({"label":"L","stopLossPct":1.0,"takeProfitPct":2.0})"},
      {"stop/take given", descriptor("risk.stop_take_rule", R"({"stopLossPct":0.5,"takeProfitPct":"3"})"),
       "Attached take-profit/stop-loss rule", R"({"stopLossPct":0.5,"takeProfitPct":3.0})",
       R"({"label":"L","stopLossPct":0.5,"takeProfitPct":3.0})"},
      {"ATR 50 with defaults", descriptor("strategy.atr_stop_block", "{}", R"({"atr":50})"),
       "Attached ATR risk parameters", R"({"stopLossOffset":100.0,"trailPoints":50.0,"trailOffset":50.0})",
       R"({"label":"L","atr":50.0,"stopAtr":2.0,"trailAtr":1.0,"trailOffsetAtr":1.0,
           "stopLossOffset":100.0,"trailPoints":50.0,"trailOffset":50.0})"},
      {"ATR trail offset follows the trail",
       descriptor("strategy.atr_stop_block", R"({"trailAtr":3})", R"({"atr":10})"), "Attached ATR risk parameters",
       R"({"stopLossOffset":20.0,"trailPoints":30.0,"trailOffset":30.0})",
       R"({"label":"L","atr":10.0,"stopAtr":2.0,"trailAtr":3.0,"trailOffsetAtr":3.0,
           "stopLossOffset":20.0,"trailPoints":30.0,"trailOffset":30.0})"},
  };
  for (const auto& c : cases) {
    const Value intent = js(R"({"orderType":"place_market","qty":1.0,"extra":{"label":"L"}})");
    const RuntimeRiskResult result = Rules::applyAttachedRiskRules(wired({c.desc}), intent, kT0, state_);
    // A fatal check, since a refusal carries a null intent and the comparisons below would only
    // add noise.
    ASSERT_TRUE(result.accepted()) << c.name;
    EXPECT_EQ(result.message, QString::fromLatin1(c.message)) << c.name;
    // Held in a named value so that the map outlives the loop over it; a temporary in the loop
    // header could be gone before the first pass.
    const Value top = js(c.wantTop);
    // Checks just the listed keys, so other keys at the top level go unnoticed, while the extra is
    // compared as a whole.
    for (const auto& [key, value] : top.asMap()) EXPECT_EQ(result.intent.value(key), value) << c.name;
    EXPECT_EQ(result.intent.value(QStringLiteral("extra")), js(c.wantExtra)) << c.name;
    // The intent the node built, and the extra it may share, stay as they were.
    EXPECT_EQ(intent, js(R"({"orderType":"place_market","qty":1.0,"extra":{"label":"L"}})")) << c.name;
  }
}

// The message is that of the first refusal or, when the rules pass, of the last one that ran. The
// rate rule passes before the stop/take rule in one case, and the stop/take message is the one
// reported.
TEST_F(RiskRulesTest, ChainRunsInWireOrderAndStopsAtTheFirstRefusal) {
  const Value kill = descriptor("risk.kill_switch", R"({"enabled":true})", "{}", "kill");
  const Value stopTake = descriptor("risk.stop_take_rule", "{}", "{}", "tpsl");
  const Value rate = descriptor("risk.max_order_rate", "{}", "{}", "rate");
  // Names the kill switch and enables it but lacks the "__riskDescriptor" mark, so it must not
  // refuse the order.
  const Value notMarked = js(R"({"riskSchemaId":"risk.kill_switch","params":{"enabled":true}})");
  const struct {
    const char* name;
    Value inputs;
    bool accepted;
    const char* message;
  } cases[] = {
      {"nothing wired", Value::map(), true, "Risk passed"},
      {"stop/take then kill switch", wired({stopTake, kill}), false, "Risk rejected: Kill Switch is enabled"},
      {"every rule passes: the last message", wired({rate, stopTake}), true, "Attached take-profit/stop-loss rule"},
      {"a single descriptor map", Value::object({{QStringLiteral("riskInputs"), kill}}), false,
       "Risk rejected: Kill Switch is enabled"},
      {"an unmarked map is ignored", wired({notMarked}), true, "Risk passed"},
      {"a refusal later still counts the rate", wired({rate, kill}), false, "Risk rejected: Kill Switch is enabled"},
  };
  for (const auto& c : cases) {
    // state_ is not reset between these cases, because the count after the loop adds up over them.
    const RuntimeRiskResult result = Rules::applyAttachedRiskRules(c.inputs, js(kBuyOne), kT0, state_);
    EXPECT_EQ(result.accepted(), c.accepted) << c.name;
    // A refusal must not leave an intent behind that a caller could still send.
    EXPECT_TRUE(c.accepted || result.intent.isNull()) << c.name;
    EXPECT_EQ(result.message, QString::fromLatin1(c.message)) << c.name;
  }
  // Two cases wire the rate rule, and the one that the kill switch refuses afterwards counts as
  // well: a later refusal does not take back what earlier rules wrote.
  EXPECT_EQ(rateCount("rate", kMinute), 2);
}

TEST_F(RiskRulesTest, DescriptorCopiesParamsAndInputsButNotItsOwnWires) {
  // Of the four inputs only "atr" and "when" stay; the list of connected ports and the intent are
  // left out.
  const Value desc = descriptor("strategy.atr_stop_block", R"({"stopAtr":3})",
                                R"({"atr":12.5,"__connectedPorts":["atr"],"intent":{"x":1},"when":true})", "atr1");
  EXPECT_EQ(desc, js(R"({"__riskDescriptor":true,"riskNodeId":"atr1","riskSchemaId":"strategy.atr_stop_block",
                         "params":{"stopAtr":3},"inputs":{"atr":12.5,"when":true}})"));
  // The mark counts as text "true" as well as a boolean, so two of the four entries qualify; the
  // number and the empty map are skipped without an error.
  const Value mixed = Value(ValueList{js(R"({"__riskDescriptor":"true"})"), Value(3), desc, js("{}")});
  EXPECT_EQ(Rules::extractRiskDescriptors(mixed).size(), 2);
  EXPECT_EQ(Rules::extractRiskDescriptors(Value(QStringLiteral("text"))).size(), 0);
}

// A node evaluated again with the same inputs to the bit gets the same
// descriptor again (under copy-on-write, the very same map); any change of
// a value's bits, kind, container or place gives a new one, equal to the
// descriptor a node of its own makes from those inputs. Its own wires'
// list and an intent are no part of it. Another node of the same id (other
// params) and more nodes than the engine keeps in turn never get another's.
TEST_F(RiskRulesTest, AnUnchangedNodeGetsItsLastDescriptorAgainAndAnyChangeANewOne) {
  const auto schema = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("risk.order_validation"));
  // The schema is dereferenced throughout the test, so a missing one has to stop it here.
  ASSERT_TRUE(schema);
  // Gives every node made here the same id and schema, so a lookup by id alone would mix up the
  // two that differ only in minQty.
  const auto made = [](const char* params) {
    return BlueprintNodeInstance::create(QStringLiteral("v1"), QStringLiteral("risk.order_validation"), {}, {},
                                         js(params));
  };
  const auto node = made(R"({"minQty":0.5})");
  const auto other = made(R"({"minQty":2.0})");
  // One list value handed to two cases in a row, so the second sees the very same container; the
  // case after them parses an equal list of its own, which counts as a change.
  const Value list = js("[1.0,2.0]");
  // A null extra, the default, leaves the "levels" key out altogether.
  const auto with = [](const char* text, const Value& extra = {}) {
    Value inputs = js(text);
    if (!extra.isNull()) inputs.insert(QStringLiteral("levels"), extra);
    return inputs;
  };
  struct Case {
    const char* what;
    Value inputs;
    // Not owned: it points to one of the two nodes above, which live until the end of the test.
    const BlueprintNodeInstance* node;
    bool sameAsLast;  // as the last descriptor of the same node
  };
  // The order is part of the test, since each flag refers to the previous case of the same node.
  // "Back to the first node" expects the old descriptor although another node was evaluated in
  // between. Zero and negative zero compare equal as numbers but differ in their bits, so they
  // need separate descriptors.
  const std::vector<Case> cases{
      {"first", with(R"({"a":1.0,"b":"x"})"), node.get(), false},
      {"equal values in another map", with(R"({"a":1.0,"b":"x"})"), node.get(), true},
      {"own wires and an intent added", with(R"({"a":1.0,"__connectedPorts":["a"],"b":"x","intent":{"q":1}})"),
       node.get(), true},
      {"another node of the same id", with(R"({"a":1.0,"b":"x"})"), other.get(), false},
      {"back to the first node", with(R"({"a":1.0,"b":"x"})"), node.get(), true},
      {"an integer for the real", with(R"({"a":1,"b":"x"})"), node.get(), false},
      {"zero", with(R"({"a":0.0,"b":"x"})"), node.get(), false},
      {"negative zero", with(R"({"a":-0.0,"b":"x"})"), node.get(), false},
      {"another text", with(R"({"a":-0.0,"b":"y"})"), node.get(), false},
      {"the keys in another order", with(R"({"b":"y","a":-0.0})"), node.get(), false},
      {"a key fewer", with(R"({"b":"y"})"), node.get(), false},
      {"a list", with(R"({"b":"y"})", list), node.get(), false},
      {"the same list", with(R"({"b":"y"})", list), node.get(), true},
      {"an equal list of its own", with(R"({"b":"y"})", js("[1.0,2.0]")), node.get(), false},
  };
  std::map<const BlueprintNodeInstance*, Value> last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value got = Rules::buildRiskDescriptor(c.inputs, *c.node, *schema);
    // A node created for this case alone has no earlier descriptor, so what it yields is the
    // reference for the result. Its params are a deep copy and share nothing with the first
    // node's.
    const auto own =
        BlueprintNodeInstance::create(c.node->id(), c.node->schemaId(), {}, {}, c.node->params().deepCopy());
    const Value fresh = Rules::buildRiskDescriptor(c.inputs, *own, *schema);
    EXPECT_EQ(json::writeText(got), json::writeText(fresh));
    EXPECT_EQ(got, fresh);
    EXPECT_EQ(got.get("inputs").size(), fresh.get("inputs").size());
    // Identity is checked only under copy-on-write. A node's first case has no predecessor, so its
    // flag is not read, and the count() test also keeps operator[] from inserting an empty entry.
    if (kw::detail::copiesOnWrite() && last.count(c.node)) {
      EXPECT_EQ(got.sameRef(last[c.node]), c.sameAsLast);
    }
    // Stored after the comparison; doing it earlier would compare the descriptor with itself.
    last[c.node] = got;
  }
  // More nodes in turn than the engine keeps descriptors for.
  std::vector<BlueprintNodePtr> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(BlueprintNodeInstance::create(QStringLiteral("r%1").arg(i), QStringLiteral("risk.order_validation"),
                                                 {}, {}, Value::object({{QStringLiteral("minQty"), i}})));
  // The second round returns to each node after 39 others have been evaluated, when its earlier
  // descriptor may have been dropped.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 40; ++i) {
      // The value differs for each node and round: node 7 gets 7 and then 107. A descriptor left
      // over from another node or from the first round would therefore fail a check below.
      const Value inputs = Value::object({{QStringLiteral("a"), round * 100 + i}});
      const Value got = Rules::buildRiskDescriptor(inputs, *many[static_cast<size_t>(i)], *schema);
      EXPECT_EQ(got.get("riskNodeId"), Value(QStringLiteral("r%1").arg(i)));
      EXPECT_EQ(got.get("params"), Value::object({{QStringLiteral("minQty"), i}}));
      EXPECT_EQ(got.get("inputs"), inputs);
    }
}

}  // namespace
}  // namespace kw::runtime
