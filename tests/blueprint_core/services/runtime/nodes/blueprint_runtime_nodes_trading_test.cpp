// The order, strategy and risk nodes evaluated one at a time over a small
// step: params, inputs and state to outputs and messages. The last test
// steps a compiled plan to show a risk node reaching an order node.
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_trading.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"
#include "runtime_node_test_fixture.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

using test::js;

// The step time in epoch milliseconds. Intent ids are built from it, as in the literal
// "intent_n1_1700000040000" further down, so changing this number means changing those literals
// too.
constexpr qint64 kT0 = 1'700'000'040'000;

// Every key of `want` holds the same value in `have`.
void expectHas(const Value& have, const Value& want, const char* name) {
  // A gtest ASSERT leaves only the function it stands in. When `have` is no map the helper stops
  // after one failure instead of one per key, and the calling test goes on. Keys that `have` holds
  // beyond those in `want` pass unnoticed.
  ASSERT_TRUE(have.isMap()) << name << ": " << have.debugString().toStdString();
  for (const auto& [key, value] : want.asMap())
    EXPECT_EQ(have.value(key), value) << name << ": " << key.toStdString() << " in "
                                      << have.debugString().toStdString();
}

// gtest builds a new fixture for each test, so a test may overwrite the step's mode, state or
// snapshot without resetting them. Within one test those changes stay, and later evaluations see
// them.
class TradingNodesTest : public ::testing::Test {
 protected:
  TradingNodesTest() {
    step_.mode = QStringLiteral("backtest");
    step_.nowMs = kT0;
    step_.state = Value::map();
  }
  // The node's outputs with its inputs as the step collects them unwired,
  // then `inputs` laid over them.
  Value evaluate(const char* schemaId, const char* params, const Value& inputs = Value::map(),
                 bool eventActive = true) {
    // The outcome is checked with EXPECT rather than ASSERT because gtest's ASSERT macros need a
    // function returning void, and this one returns the outputs.
    const auto schema = BlueprintNodeCatalog::instance().schemaById(QString::fromLatin1(schemaId));
    EXPECT_TRUE(schema) << schemaId;
    Value all = BlueprintRuntimeService::collectNodeInputs({}, Value::map(), *schema);
    // Inserting replaces the unwired value under the same key, so a case names only the inputs it
    // cares about. Anything that is no map leaves the unwired inputs as they are.
    if (inputs.isMap())
      for (const auto& [key, value] : inputs.asMap()) all.insert(key, value);
    // The node id is fixed at "n1", which is where the "n1" in the expected intent ids, source
    // node ids and risk node ids comes from. The parameters are passed exactly as the case writes
    // them, so "{}" tests what the node does when none is set.
    const auto node = BlueprintNodeInstance::create(QStringLiteral("n1"), schema->id, {}, {}, js(params));
    const auto out = evaluateTradingNode(step_, BlueprintNodeCatalog::instance(), eventActive, all, *node, *schema);
    // No outputs at all counts as a failure here. The null value returned then lets the caller's
    // own checks run and fail with their case names.
    EXPECT_TRUE(out) << schemaId;
    return out ? *out : Value();
  }
  // Builds by hand what a risk node publishes as its "intent", without the "inputs" entry, so that
  // order and strategy nodes can be tested against a rule without evaluating a risk node first.
  static Value riskDescriptor(const char* schemaId, const char* params) {
    return Value::object({{QStringLiteral("__riskDescriptor"), true},
                          {QStringLiteral("riskNodeId"), QStringLiteral("r1")},
                          {QStringLiteral("riskSchemaId"), QString::fromLatin1(schemaId)},
                          {QStringLiteral("params"), js(params)}});
  }
  // One set of inputs for several kinds of node: `when` triggers the single strategy functions and
  // `longCondition` the entry and exit blocks. With both true, a node that stays idle does so
  // because of the rule and not for want of a condition.
  static Value killSwitch() {
    return Value::object(
        {{QStringLiteral("riskInputs"), ValueList{riskDescriptor("risk.kill_switch", R"({"enabled":true})")}},
         {QStringLiteral("when"), true},
         {QStringLiteral("longCondition"), true}});
  }

  // The tables spell the expected messages as English literals, so English has to be set before a
  // node is evaluated.
  test::ScopedLocale locale_{kLocaleEnUs};
  detail::RuntimeStep step_;
};

// A function acts when it is enabled, reached by the event and its `when` is true; the exit also
// needs a usable rule. The message tells which of these failed, so the rows check the reason as
// well as the result.
TEST_F(TradingNodesTest, StrategyFunctionsActOnlyWhenEnabledReachedAndWanted) {
  const Value when = js(R"({"when":true})");
  // Flags are read loosely: "enabled" given as false, "false" or 0 turns a node off. The entry's
  // label is the trimmed comment, then the entry id, then "Entry", so "  go long " with id "E1"
  // gives "go long". An exit rule of -2, "NaN" or "Infinity" counts as not set, which leaves that
  // exit without rules.
  const struct {
    const char* name;
    const char* schema;
    const char* params;
    Value inputs;
    // False stands for the data pass, in which a function stays idle even though its `when` is
    // true.
    bool eventActive;
    bool triggered;
    // Empty in the rows that do not trigger: an idle function publishes an empty label rather than
    // the one it would have used.
    const char* label;
    const char* message;
  } cases[] = {
      {"entry with an unwired when", "strategy.entry", "{}", Value::map(), true, false, "",
       "strategy.entry condition not triggered"},
      {"entry wired true", "strategy.entry", "{}", when, true, true, "Entry", "strategy.entry intent generated"},
      {"entry in the data pass", "strategy.entry", "{}", when, false, false, "",
       "strategy.entry condition not triggered"},
      {"entry disabled", "strategy.entry", R"({"enabled":false})", when, true, false, "", "strategy.entry is disabled"},
      // "enabled" where the last node's stood and elsewhere, each read as
      // its own node's.
      {"entry disabled after another parameter", "strategy.entry", R"({"comment":"c","enabled":false})", when, true,
       false, "", "strategy.entry is disabled"},
      {"close enabled after another parameter", "strategy.close", R"({"comment":"","enabled":true})", when, true, true,
       "Close Entry", "strategy.close intent generated"},
      {"entry labelled by its comment", "strategy.entry", R"({"comment":"  go long ","entryId":"E1"})", when, true,
       true, "go long", "strategy.entry intent generated"},
      {"entry labelled by its id", "strategy.entry", R"({"entryId":"E1"})", when, true, true, "E1",
       "strategy.entry intent generated"},
      {"cancel with an order id", "strategy.cancel", R"({"orderId":" 42 "})", when, true, true, "Cancel 42",
       "strategy.cancel intent generated"},
      {"cancel with neither", "strategy.cancel", "{}", when, true, true, "Cancel", "strategy.cancel intent generated"},
      {"cancel disabled", "strategy.cancel", R"({"enabled":"false"})", when, true, false, "",
       "strategy.cancel is disabled"},
      {"close", "strategy.close", "{}", when, true, true, "Close Entry", "strategy.close intent generated"},
      {"close not reached", "strategy.close", "{}", when, false, false, "", "strategy.close condition not triggered"},
      {"close all", "strategy.close_all", "{}", when, true, true, "Close All", "strategy.close_all intent generated"},
      {"close all disabled", "strategy.close_all", R"({"enabled":0})", when, true, false, "",
       "strategy.close_all is disabled"},
      {"cancel all", "strategy.cancel_all", "{}", when, true, true, "Cancel All",
       "strategy.cancel_all intent generated"},
      {"cancel all not wanted", "strategy.cancel_all", "{}", js(R"({"when":false})"), true, false, "",
       "strategy.cancel_all condition not triggered"},
      {"exit without rules", "strategy.exit", "{}", when, true, false, "",
       "strategy.exit has no exit rules configured"},
      {"exit with a stop", "strategy.exit", R"({"stop":1.5})", when, true, true, "Exit",
       "strategy.exit exit-rule intent generated"},
      {"exit not reached", "strategy.exit", R"({"stop":1.5})", when, false, false, "",
       "strategy.exit condition not triggered"},
      {"exit disabled", "strategy.exit", R"({"enabled":false,"stop":1.5})", when, true, false, "",
       "strategy.exit is disabled"},
      {"exit with only unusable rules", "strategy.exit", R"({"loss":-2,"profit":"NaN","stop":"Infinity"})", when, true,
       false, "", "strategy.exit has no exit rules configured"},
  };
  for (const auto& c : cases) {
    const Value out = evaluate(c.schema, c.params, c.inputs, c.eventActive);
    // The event output, the flag and the presence of an intent must agree. A mismatch would let
    // the nodes wired behind this one run without an order, or leave them idle after one.
    EXPECT_EQ(out.value(QStringLiteral("triggered")), Value(c.triggered)) << c.name;
    EXPECT_EQ(out.value(QStringLiteral("eventOut")), Value(c.triggered)) << c.name;
    EXPECT_EQ(out.value(QStringLiteral("intent")).isMap(), c.triggered) << c.name;
    EXPECT_EQ(out.value(QStringLiteral("label")), Value(QString::fromUtf8(c.label))) << c.name;
    EXPECT_EQ(out.value(QStringLiteral("_message")), Value(QString::fromUtf8(c.message))) << c.name;
    // This key belongs to an entry that a risk rule refused. No row here wires a rule, so it must
    // be absent, not merely null.
    EXPECT_FALSE(out.contains(QStringLiteral("debugIntent"))) << c.name;
  }
}

// In a step that keeps its nodes' outputs, a function that does not act
// gives the outputs it gives without a kept map, key for key and in the
// language of the moment: each language in turn, an acting function and a
// risk node between the idle ones, every evaluation twice.
TEST_F(TradingNodesTest, AFunctionThatDoesNotActGivesTheSameOutputsThroughAKeptMapInEveryLanguage) {
  const Value when = js(R"({"when":true})");
  // Neighbouring rows differ in schema, parameters or inputs while the node id stays "n1".
  // Whatever one row leaves in the kept map is therefore wrong for the next, and a reuse that
  // checks too little shows up as a difference.
  const struct {
    const char* schema;
    const char* params;
    Value inputs;
    bool eventActive;
  } cases[] = {
      {"strategy.entry", "{}", Value::map(), true},
      {"strategy.entry", "{}", when, true},
      {"strategy.entry", R"({"enabled":false})", when, true},
      {"strategy.close", "{}", when, false},
      {"risk.order_validation", "{}", Value::map(), false},
      {"strategy.cancel_all", "{}", js(R"({"when":false})"), true},
      {"strategy.exit", "{}", when, true},
      {"strategy.exit", R"({"stop":1.5})", when, false},
      {"strategy.close_all", R"({"enabled":0})", when, true},
  };
  // The map lives outside both loops and nothing clears it, so what it holds passes from row to
  // row and from one language to the next.
  Value kept;
  RuntimeOutputMap output(kept);
  QString english;
  // English comes round a second time so that Chinese texts still in the kept map would be noticed
  // as well as English ones.
  for (const Locale& language : {kLocaleEnUs, kLocaleZhCn, kLocaleEnUs}) {
    Translations::instance().setLocale(language);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.schema << " " << c.params << " in " << language.id().toStdString());
      // With no output map set the node builds its outputs from nothing, which gives the reference
      // for the two evaluations below.
      step_.output = nullptr;
      const Value fresh = evaluate(c.schema, c.params, c.inputs, c.eventActive);
      // The first turn meets whatever the previous row left behind, the second what this same row
      // left, so both replacing and reusing are covered.
      for (int twice = 0; twice < 2; ++twice) {
        step_.output = &output;
        const Value through = evaluate(c.schema, c.params, c.inputs, c.eventActive);
        // The pointer is cleared straight after use: the next reference must not go through the
        // map, and the step, a fixture member, outlives the local map.
        step_.output = nullptr;
        EXPECT_EQ(through, fresh);
        // The written JSON is compared as well, so a change in key order or in how a number is
        // written fails even where the two values count as equal.
        EXPECT_EQ(json::writeText(through), json::writeText(fresh));
      }
    }
    // The texts did change with the language.
    const QString message = evaluate("strategy.entry", "{}").value(QStringLiteral("_message")).toString();
    // Without this check the test could pass with a locale switch that does nothing, since both
    // sides would then stay English throughout.
    if (language == kLocaleZhCn) {
      EXPECT_NE(message, english);
    }
    // Set in the first round only, so the Chinese round has the first English message to compare
    // with.
    if (english.isEmpty()) english = message;
  }
}

// A risk node gets its kept descriptor again while its inputs stay: through
// a kept map it gives what it gives without one, as its inputs stay, change
// and come back, in each language in turn.
TEST_F(TradingNodesTest, ARiskNodeGivesTheSameOutputsThroughAKeptMapAsItsInputsStayAndChange) {
  // The test builds its own node and calls the evaluator directly, because the fixture's helper
  // makes a new node instance on every call and here one instance has to stay the same throughout.
  const auto schema = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("strategy.atr_stop_block"));
  ASSERT_TRUE(schema);
  const auto node = BlueprintNodeInstance::create(QStringLiteral("r1"), schema->id, {}, {}, js(R"({"stopAtr":3})"));
  const Value unwired = BlueprintRuntimeService::collectNodeInputs({}, Value::map(), *schema);
  Value kept;
  RuntimeOutputMap output(kept);
  // The values stay, change, stay and return. The list also ends on the 1.5 it begins with, so at
  // a language switch the input is unchanged and the language is the only thing that differs.
  const double atrs[] = {1.5, 1.5, 1.5, 2.0, 2.0, 1.5, 1.5};
  for (const Locale& language : {kLocaleEnUs, kLocaleZhCn, kLocaleEnUs}) {
    Translations::instance().setLocale(language);
    for (const double atr : atrs) {
      SCOPED_TRACE(testing::Message() << "atr " << atr << " in " << language.id().toStdString());
      // Each turn inserts into its own copy, which keeps `unwired` free of the last turn's value.
      // It also means that equal inputs arrive in a newly made map each time.
      Value inputs = unwired.shallowCopy();
      inputs.insert(QStringLiteral("atr"), atr);
      step_.output = nullptr;
      const auto fresh = evaluateTradingNode(step_, BlueprintNodeCatalog::instance(), false, inputs, *node, *schema);
      step_.output = &output;
      const auto through = evaluateTradingNode(step_, BlueprintNodeCatalog::instance(), false, inputs, *node, *schema);
      step_.output = nullptr;
      // Both results are dereferenced below, so the test has to stop here if either is empty.
      ASSERT_TRUE(fresh && through);
      EXPECT_EQ(*through, *fresh);
      EXPECT_EQ(json::writeText(*through), json::writeText(*fresh));
      // Equality alone would pass if both results were wrong in the same way, so the reference is
      // also checked against the current language's text and the value just wired in.
      EXPECT_EQ(fresh->value(QStringLiteral("_message")),
                Value(tr(QStringLiteral("blueprint_runtime_risk_node_mounted"))));
      EXPECT_EQ(fresh->value(QStringLiteral("intent")).value(QStringLiteral("inputs")).value(QStringLiteral("atr")),
                Value(atr));
    }
  }
}

// The kind, side and size each strategy node asks for, and the annotations
// it adds to the intent's extra.
TEST_F(TradingNodesTest, StrategyNodesBuildTheirIntent) {
  // A long position of 2.0 for the closing rows to work on. They take side and size from it, so
  // each expects SELL 2.0, even the close-all row whose parameters ask for a quantity of 1.
  step_.state = js(R"({"position.BTCUSDT.qty":2.0,"position.BTCUSDT.avgPrice":100.0})");
  const Value when = js(R"({"when":true})");
  // Order types and directions are trimmed and read in any case, so " Limit " and "LIMIT" both
  // give place_limit, while the unknown "stop" falls back to place_market. When both conditions of
  // an entry block hold, long wins unless preferLongWhenBoth is false; conditions given as 1 or
  // "true" count as true.
  const struct {
    const char* name;
    const char* schema;
    const char* params;
    Value inputs;
    // Only the keys named here are compared, so a row can be about the order fields alone or about
    // the annotations alone.
    const char* want;
  } cases[] = {
      {"entry, market by default", "strategy.entry", "{}", when, R"({"orderType":"place_market","side":"BUY"})"},
      {"entry, a capital-L Limit", "strategy.entry", R"({"orderType":" Limit ","direction":"short"})", when,
       R"({"orderType":"place_limit","side":"SELL"})"},
      {"entry, an unknown type is market", "strategy.entry", R"({"orderType":"stop"})", when,
       R"({"orderType":"place_market"})"},
      {"entry block, LIMIT", "strategy.entry_block", R"({"orderType":"LIMIT"})", js(R"({"shortCondition":true})"),
       R"({"orderType":"place_limit","side":"SELL"})"},
      {"cancel names its order", "strategy.cancel", R"({"orderId":" 42 "})", when,
       R"({"orderType":"cancel_order","extra":{"orderId":"42","label":"Cancel 42","comment":"",
                                              "strategyFunction":"strategy.cancel"}})"},
      {"close closes the long", "strategy.close", "{}", when,
       R"({"orderType":"close_position","side":"SELL","qty":2.0})"},
      {"close all ignores quantity params", "strategy.close_all", R"({"qty":1,"qtyMode":"quantity"})", when,
       R"({"orderType":"close_position","side":"SELL","qty":2.0})"},
      {"exit block closes", "strategy.exit_block", "{}", js(R"({"longCondition":true})"),
       R"({"orderType":"close_position","side":"SELL","qty":2.0})"},
      {"entry short, padded", "strategy.entry", R"({"direction":" Short ","comment":" c ","entryId":"E"})", when,
       R"({"extra":{"label":"c","entryId":"E","comment":"c","strategyFunction":"strategy.entry",
                    "trigger":"short"}})"},
      {"entry long by default", "strategy.entry", "{}", when,
       R"({"extra":{"label":"Entry","entryId":"Entry","comment":"","strategyFunction":"strategy.entry",
                    "trigger":"long"}})"},
      {"close", "strategy.close", R"({"entryId":"E2"})", when,
       R"({"extra":{"label":"Close E2","entryId":"E2","comment":"","strategyFunction":"strategy.close",
                    "trigger":"close"}})"},
      {"close all", "strategy.close_all", "{}", when,
       R"({"extra":{"label":"Close All","comment":"","strategyFunction":"strategy.close_all",
                    "trigger":"close_all"}})"},
      {"entry block, both, short preferred", "strategy.entry_block", R"({"preferLongWhenBoth":false})",
       js(R"({"longCondition":true,"shortCondition":1})"), R"({"extra":{"label":"Short","trigger":"short"}})"},
      {"entry block, both, long preferred", "strategy.entry_block", R"({"longLabel":"Up"})",
       js(R"({"longCondition":true,"shortCondition":true})"), R"({"extra":{"label":"Up","trigger":"long"}})"},
      {"entry block, short only", "strategy.entry_block", "{}", js(R"({"shortCondition":"true"})"),
       R"({"extra":{"label":"Short","trigger":"short"}})"},
      {"exit block, both", "strategy.exit_block", "{}", js(R"({"longCondition":true,"shortCondition":true})"),
       R"({"extra":{"label":"Exit Long","trigger":"exit_long"}})"},
      {"exit block, short only", "strategy.exit_block", "{}", js(R"({"shortCondition":true})"),
       R"({"extra":{"label":"Exit Short","trigger":"exit_short"}})"},
  };
  for (const auto& c : cases) {
    // No separate check that the node acted is needed: without an intent the lookups below find
    // nothing and differ from the expected values.
    const Value intent = evaluate(c.schema, c.params, c.inputs).value(QStringLiteral("intent"));
    const Value want = js(c.want);
    for (const auto& [key, value] : want.asMap()) {
      // "extra" is compared key by key because the nodes put more into it than a row lists.
      // Comparing the maps whole would fail on those other annotations.
      if (key == QStringLiteral("extra")) {
        expectHas(intent.value(key), value, c.name);
      } else {
        EXPECT_EQ(intent.value(key), value) << c.name << ": " << key.toStdString();
      }
    }
  }
}

// Unlike the single strategy functions, these nodes have no flag, label or event output, and a
// refused block does not report the intent it built. The message is the one place that tells idle,
// disabled and refused apart.
TEST_F(TradingNodesTest, BlockOrderAndRiskNodesPublishIntentAndMessageOnly) {
  const struct {
    const char* name;
    const char* schema;
    const char* params;
    Value inputs;
    bool eventActive;
    // Whether an intent must be there. A refusal by a rule leaves none, just like a disabled node
    // or one whose condition is false.
    bool intent;
    const char* message;
  } cases[] = {
      {"entry block, no condition", "strategy.entry_block", "{}", Value::map(), true, false,
       "Entry block condition not triggered"},
      {"entry block, disabled", "strategy.entry_block", R"({"enabled":false})", js(R"({"longCondition":true})"), true,
       false, "Entry block is disabled"},
      {"entry block, data pass", "strategy.entry_block", "{}", js(R"({"longCondition":true})"), false, false,
       "Entry block condition not triggered"},
      {"entry block, long", "strategy.entry_block", "{}", js(R"({"longCondition":true})"), true, true,
       "Strategy entry block intent generated"},
      {"exit block, no condition", "strategy.exit_block", "{}", Value::map(), true, false,
       "Exit block condition not triggered"},
      {"exit block, disabled", "strategy.exit_block", R"({"enabled":false})", js(R"({"longCondition":true})"), true,
       false, "Exit block is disabled"},
      {"exit block, long", "strategy.exit_block", "{}", js(R"({"longCondition":true})"), true, true,
       "Strategy exit block intent generated"},
      {"order node, data pass", "order.place_market", "{}", Value::map(), false, false,
       "Event not triggered, order node skipped"},
      {"order node, reached", "order.place_limit", "{}", Value::map(), true, true, "Order intent generated"},
      {"order node, refused", "order.close_position", "{}", killSwitch(), true, false,
       "Risk rejected: Kill Switch is enabled"},
      {"entry block, refused", "strategy.entry_block", "{}", killSwitch(), true, false,
       "Risk rejected: Kill Switch is enabled"},
      {"exit block, refused", "strategy.exit_block", "{}", killSwitch(), true, false,
       "Risk rejected: Kill Switch is enabled"},
  };
  for (const auto& c : cases) {
    const Value out = evaluate(c.schema, c.params, c.inputs, c.eventActive);
    // The exact count is what catches an added key. Looking up the two expected keys would pass
    // with any number of others beside them.
    EXPECT_EQ(out.size(), 2) << c.name << ": " << out.debugString().toStdString();
    EXPECT_EQ(out.value(QStringLiteral("intent")).isMap(), c.intent) << c.name;
    EXPECT_EQ(out.value(QStringLiteral("_message")), Value(QString::fromUtf8(c.message))) << c.name;
  }
}

// After a refusal nothing may be left under "intent", where it could be taken for an order. The
// entry therefore puts what it built under a key of its own, and the close drops it.
TEST_F(TradingNodesTest, RefusedEntryReportsTheIntentItBuiltAndCloseDoesNot) {
  const Value entry = evaluate("strategy.entry", R"({"entryId":"E"})", killSwitch());
  EXPECT_EQ(entry.value(QStringLiteral("_message")), Value(QStringLiteral("Risk rejected: Kill Switch is enabled")));
  EXPECT_TRUE(entry.value(QStringLiteral("intent")).isNull());
  // The entry id and function name show that the reported intent was completely annotated before
  // the rule turned it down.
  expectHas(entry.value(QStringLiteral("debugIntent")).value(QStringLiteral("extra")),
            js(R"({"entryId":"E","strategyFunction":"strategy.entry"})"), "debug intent");
  const Value close = evaluate("strategy.close", "{}", killSwitch());
  EXPECT_EQ(close.value(QStringLiteral("_message")), Value(QStringLiteral("Risk rejected: Kill Switch is enabled")));
  EXPECT_FALSE(close.contains(QStringLiteral("debugIntent")));
}

// A risk node does not wait for an event: order nodes read its descriptor as an input, so it has
// to be there in the data pass too. The output must be the same whether or not the event is
// active.
TEST_F(TradingNodesTest, RiskNodesPublishTheirDescriptorInEveryPass) {
  for (const bool eventActive : {false, true}) {
    const Value out =
        evaluate("risk.max_position_size", R"({"maxPositionQty":2})", js(R"({"eventIn":true})"), eventActive);
    // The whole output is compared, so the descriptor's inputs must hold the wired eventIn and
    // nothing else, and its params only what the node was given.
    EXPECT_EQ(out, Value::object({{QStringLiteral("intent"), js(R"({"__riskDescriptor":true,"riskNodeId":"n1",
                                          "riskSchemaId":"risk.max_position_size",
                                          "params":{"maxPositionQty":2},"inputs":{"eventIn":true}})")},
                                  {QStringLiteral("_message"), QStringLiteral("Risk node mounted to order node")}}));
  }
  // A wired value travels under the descriptor's "inputs", apart from "params", which is empty for
  // this node.
  const Value atr = evaluate("strategy.atr_stop_block", "{}", js(R"({"atr":12.5})"), false);
  EXPECT_EQ(atr.value(QStringLiteral("intent")).value(QStringLiteral("inputs")).value(QStringLiteral("atr")),
            Value(12.5));
}

// The two nodes that build their intents themselves: the engine's keys come
// first and the node's params fill in only what the engine left out.
TEST_F(TradingNodesTest, CancelAllAndExitBuildTheirOwnIntents) {
  // The symbol is written in a loose form on purpose: "eth-usdt" has to become ETHUSDT before its
  // series is found. Index 1 of 10, 20, 30 then gives the price of 20.0 expected below.
  step_.state = js(R"({"context.symbol":"eth-usdt","backtest.series.ETHUSDT":[10.0,20.0,30.0],
                       "backtest.index":1})");
  const Value cancelAll =
      evaluate("strategy.cancel_all", R"({"comment":" tidy ","strategyFunction":"mine","label":"x","extraKey":5,
                                       "plotRefs":[{"kind":"order_plot","nodeId":"p9"}]})",
               js(R"({"when":true})"))
          .value(QStringLiteral("intent"));
  // Compared whole, to show what is left out as well. The parameters "label" and
  // "strategyFunction" lose to the engine's own values, "extraKey" has no rival and is taken over,
  // and "plotRefs" from the parameters does not appear. The comment " tidy " is trimmed and also
  // serves as the label.
  EXPECT_EQ(cancelAll, js(R"({"intentId":"intent_n1_1700000040000","sourceNodeId":"n1","orderType":"cancel_all",
                              "symbol":"ETHUSDT","side":"BUY","qty":1.0,"price":20.0,
                              "extra":{"label":"tidy","comment":"tidy","strategyFunction":"strategy.cancel_all",
                                       "extraKey":5}})"));

  // Outside a backtest the price comes from the snapshot instead of a series, so mode and snapshot
  // are changed together before the exit cases.
  step_.mode = QStringLiteral("paper");
  step_.snapshot.prices = js(R"({"SOLUSDT":150.5})");
  // In the first row the text "5" becomes 5.0 and the offset of -1 is kept as -1.0. The qty of 3
  // lands in "extra" only, and the order's own quantity stays 1.0. In the second row the mount's
  // SOLUSDT wins over the wired BTCUSDT, and with it the price of 150.5.
  const struct {
    const char* name;
    const char* state;
    const char* inputs;
    const char* params;
    const char* want;
  } cases[] = {
      {"wired symbol, the snapshot's price", "{}", R"({"when":true,"symbol":"sol-usdt"})",
       R"({"stop":"5","exitId":"X","fromEntry":"E","trailOffset":-1,"qty":3})",
       R"({"intentId":"intent_n1_1700000040000","sourceNodeId":"n1","orderType":"set_tpsl","symbol":"SOLUSDT",
           "side":"BUY","qty":1.0,"price":150.5,
           "extra":{"label":"X","exitId":"X","fromEntry":"E","comment":"","stop":5.0,"limit":0.0,"profit":0.0,
                    "loss":0.0,"trailPoints":0.0,"trailOffset":-1.0,"strategyFunction":"strategy.exit","qty":3}})"},
      {"a mount protects its own symbol", R"({"context.mountId":"m1","context.symbol":"SOLUSDT"})",
       R"({"when":true,"symbol":"BTCUSDT"})", R"({"limit":110})",
       R"({"symbol":"SOLUSDT","price":150.5,
           "extra":{"label":"Exit","exitId":"Exit","fromEntry":"","comment":"","stop":0.0,"limit":110.0,
                    "profit":0.0,"loss":0.0,"trailPoints":0.0,"trailOffset":0.0,
                    "strategyFunction":"strategy.exit"}})"},
  };
  for (const auto& c : cases) {
    step_.state = js(c.state);
    const Value out = evaluate("strategy.exit", c.params, js(c.inputs));
    // Top-level keys a row does not name are ignored, but "extra" is compared as one value and
    // must match in full, with 0.0 for the rules that are not set.
    expectHas(out.value(QStringLiteral("intent")), js(c.want), c.name);
    // The same step serves the check after the loop, which expects exactly one symbol on this
    // list, so the quoted cases must leave it empty.
    EXPECT_TRUE(step_.syntheticPriceSymbols.isEmpty()) << c.name;
  }

  // Without a quoted price the intent carries an invented one, and the step
  // records it so no live order trades on it.
  step_.state = Value::map();
  const Value invented = evaluate("strategy.exit", R"({"profit":1})", js(R"({"when":true,"symbol":"XRPUSDT"})"));
  // The invented number is no fixed value to compare with; that it is above zero is all that is
  // asked of it.
  EXPECT_GT(invented.value(QStringLiteral("intent")).value(QStringLiteral("price")).toDouble(), 0.0);
  EXPECT_EQ(step_.syntheticPriceSymbols, QStringList{QStringLiteral("XRPUSDT")});
}

TEST_F(TradingNodesTest, PlotReferencesAndRiskKeysReachTheIntent) {
  const Value plot = js(R"({"kind":"order_plot","nodeId":"p1","templateType":"entry"})");
  Value inputs = js(R"({"when":true})");
  inputs.insert(QStringLiteral("plot"), plot);
  // The rule sets a stop of 3 and no target. The 2.0 expected for the target below is therefore
  // the rule's default, which has to be attached along with the stop.
  inputs.insert(QStringLiteral("riskInputs"), ValueList{riskDescriptor("risk.stop_take_rule", R"({"stopLossPct":3})")});
  // The cancel-all node builds its intent itself and the other two do not, so the list covers both
  // ways in which plots and rules can reach an intent.
  const char* const nodes[] = {"strategy.entry", "strategy.cancel_all", "strategy.close"};
  for (const char* schema : nodes) {
    const Value intent = evaluate(schema, "{}", inputs).value(QStringLiteral("intent"));
    expectHas(intent, js(R"({"stopLossPct":3.0,"takeProfitPct":2.0})"), schema);
    const Value extra = intent.value(QStringLiteral("extra"));
    // The plot goes in as a single map and must come out as a list with one entry.
    EXPECT_EQ(extra.value(QStringLiteral("plotRefs")), Value(ValueList{plot})) << schema;
    expectHas(extra, js(R"({"stopLossPct":3.0,"takeProfitPct":2.0})"), schema);
  }
}

using TradingPlanTest = test::RuntimeNodeTest;

// A risk node wired into an order node: the data pass skips the order, the
// event walk applies the rule the risk node published.
TEST_F(TradingPlanTest, RiskNodeReachesTheOrderNodeThroughTheStep) {
  using test::eventWire;
  using test::node;
  using test::wire;
  // The two wires carry different things: the event wire decides when "buy" runs, the data wire
  // brings the descriptor from the "intent" of "kill" to its "riskInputs".
  const auto plan = test::compilePlan(
      test::document({node("start", "event.on_start"), node("kill", "risk.kill_switch", js(R"({"enabled":true})")),
                      node("buy", "order.place_market")},
                     {eventWire("e1", "start", "out", "buy"), wire("w1", "kill", "intent", "buy", "riskInputs")}));
  const auto result = step(plan, QStringLiteral("backtest"), Value::map(), kT0);
  // The order node can leave a trace in more than one phase, so the expected message depends on
  // the phase. A trace outside the event walk must say that the order was skipped, not that it was
  // refused.
  for (const auto& trace : result.nodeTraces) {
    if (trace.nodeId != QStringLiteral("buy")) continue;
    const bool walked = trace.phase == QStringLiteral("event_flow");
    EXPECT_EQ(trace.outputs.value(QStringLiteral("_message")),
              Value(walked ? QStringLiteral("Risk rejected: Kill Switch is enabled")
                           : QStringLiteral("Event not triggered, order node skipped")))
        << trace.phase.toStdString();
  }
  EXPECT_EQ(outputsOf(result, QStringLiteral("buy")).value(QStringLiteral("_message")),
            Value(QStringLiteral("Risk rejected: Kill Switch is enabled")));
  // The descriptor names the node by its id in the document, which shows that the rule came from
  // this node.
  EXPECT_EQ(
      outputsOf(result, QStringLiteral("kill")).value(QStringLiteral("intent")).value(QStringLiteral("riskNodeId")),
      Value(QStringLiteral("kill")));
}

// The step's order record copies only the intent's extra, so the stop and
// target a rule attached must be there for matching to see them.
TEST_F(TradingPlanTest, AttachedStopAndTargetReachTheStepsOrderRecord) {
  using test::eventWire;
  using test::node;
  using test::wire;
  const auto plan = test::compilePlan(test::document(
      {node("start", "event.on_start"), node("tpsl", "risk.stop_take_rule", js(R"({"stopLossPct":1.5})")),
       node("buy", "order.place_market", js(R"({"side":"buy"})"))},
      {eventWire("e1", "start", "out", "buy"), wire("w1", "tpsl", "intent", "buy", "riskInputs")}));
  const auto result = step(plan, QStringLiteral("backtest"), Value::map(), kT0);
  // Stops the test unless there is exactly one record, since the lines below index the first.
  ASSERT_EQ(result.orderIntents.size(), 1u);
  EXPECT_EQ(result.orderIntents[0].sourceNodeId, QStringLiteral("buy"));
  EXPECT_EQ(result.orderIntents[0].extra.value(QStringLiteral("stopLossPct")), Value(1.5));
  // The node sets only the stop, so 2.0 is the default target and has to reach the record just as
  // the configured 1.5 does.
  EXPECT_EQ(result.orderIntents[0].extra.value(QStringLiteral("takeProfitPct")), Value(2.0));
}

}  // namespace
}  // namespace kw::runtime
