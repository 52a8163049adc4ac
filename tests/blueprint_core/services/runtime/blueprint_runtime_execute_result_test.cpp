/*
 * Checks how a step's result and its node traces turn into JSON and back, and how a trace is built
 * from a node's outputs. The round trip goes through real text and then compares JSON forms.
 * Absent fields take defaults, while a wrongly typed number, list or object throws Error; a
 * trace's condition and event flag fall back instead of throwing. The buildNodeTrace tests pair
 * the catalog's logic.if_else schema with hand-made outputs, so no node has to run.
 */
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "foundation/errors.h"
#include "runtime_test_json.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

using test::js;

// Goes through text so that anything JSON text cannot carry is lost here and shows in the
// comparison. EXPECT is used because a fatal ASSERT needs a function returning void.
Value throughText(const Value& value) {
  json::ParseResult parsed = json::parse(json::write(value));
  EXPECT_TRUE(parsed.ok());
  return parsed.value;
}

// Each top-level field differs from what an empty object reads as, so one dropped on the way
// changes the comparison.
BlueprintRuntimeExecuteResult sampleResult() {
  BlueprintRuntimeExecuteResult result;
  result.timeMs = 1'700'000'000'000;
  result.barIndex = 12;
  result.trigger = QStringLiteral("OnBar");
  BlueprintRuntimeOrderIntent intent;
  intent.intentId = QStringLiteral("i1");
  intent.sourceNodeId = QStringLiteral("buy");
  intent.symbol = QStringLiteral("BTCUSDT");
  intent.side = QStringLiteral("BUY");
  intent.qty = 0.5;
  intent.fillPrice = 101.25;
  intent.orderType = QStringLiteral("market");
  intent.status = QStringLiteral("FILLED_MARKET");
  intent.fee = 0.05;
  intent.extra = js(R"({"plotRef":{"kind":"order_plot"}})");
  result.orderIntents = {intent};
  result.estimatedPnlDelta = -1.5;
  result.estimatedDrawdown = 2.0;
  result.estimatedWinRate = 75.0;
  result.diagnostics = {BlueprintRuntimeDiagnostic::info(QStringLiteral("note"))};
  BlueprintRuntimeNodeTrace trace;
  trace.nodeId = QStringLiteral("n1");
  trace.phase = QStringLiteral("event_flow");
  trace.eventActive = true;
  trace.elapsedUs = 42;
  // Set to false rather than left unset: the optional has to keep a condition that did not match
  // apart from no condition at all.
  trace.conditionMatched = false;
  trace.outputs = js(R"({"result":false,"series":[1.0,2.0]})");
  result.nodeTraces = {trace};
  result.nextRuntimeState = js(R"({"backtest.index":12,"stats.winTrades":3})");
  return result;
}

TEST(RuntimeExecuteResultTest, RoundTripsThroughJsonText) {
  const Value json = sampleResult().toJson();
  // Both sides are JSON, so this compares only what toJson() writes; the key list below pins the
  // top-level names and their order.
  EXPECT_EQ(BlueprintRuntimeExecuteResult::fromJson(throughText(json)).toJson(), json);
  QStringList keys;
  for (const auto& [key, value] : json.asMap()) keys << key;
  EXPECT_EQ(keys, (QStringList{"timeMs", "barIndex", "trigger", "orderIntents", "estimatedPnlDelta",
                               "estimatedDrawdown", "estimatedWinRate", "diagnostics", "nodeTraces",
                               "nextRuntimeState"}));

  const Value withoutState = sampleResult().toJson(false);
  EXPECT_FALSE(withoutState.contains(QStringLiteral("nextRuntimeState")));
  // A result written without its state reads back with an empty map, not a null.
  EXPECT_EQ(BlueprintRuntimeExecuteResult::fromJson(withoutState).nextRuntimeState, Value::map());
}

TEST(RuntimeExecuteResultTest, EmptyObjectReadsAsDefaults) {
  const auto result = BlueprintRuntimeExecuteResult::fromJson(Value::map());
  EXPECT_EQ(result.timeMs, 0);
  // An absent index reads as -1, which keeps it distinct from bar 0.
  EXPECT_EQ(result.barIndex, -1);
  EXPECT_EQ(result.trigger, QString());
  EXPECT_TRUE(result.orderIntents.empty() && result.diagnostics.empty() && result.nodeTraces.empty());
  EXPECT_EQ(result.estimatedPnlDelta + result.estimatedDrawdown + result.estimatedWinRate, 0.0);
  EXPECT_EQ(result.nextRuntimeState, Value::map());
  // Elements that are not objects are passed over; reals truncate to integers.
  const auto loose = BlueprintRuntimeExecuteResult::fromJson(
      js(R"({"timeMs":12.9,"trigger":7,"diagnostics":[1,{"level":"WARN"}],"orderIntents":[]})"));
  EXPECT_EQ(loose.timeMs, 12);
  // A text field converts a number, while a number field refuses text, as the mistyped cases show
  // with "1" for timeMs.
  EXPECT_EQ(loose.trigger, QStringLiteral("7"));
  ASSERT_EQ(loose.diagnostics.size(), 1u);
  // The bare 1 was skipped, and the absent message of the remaining object reads as an empty
  // string.
  EXPECT_EQ(loose.diagnostics[0], (BlueprintRuntimeDiagnostic{QStringLiteral("WARN"), QString()}));
}

TEST(RuntimeExecuteResultTest, MistypedFieldIsATypeError) {
  // Covers the result's own fields and those inside an order intent or a node trace, where one bad
  // field fails the whole read. An object in place of the orderIntents list throws too, unlike a
  // stray element inside diagnostics.
  const char* results[] = {
      R"({"timeMs":"1"})",           R"({"barIndex":true})",         R"({"estimatedWinRate":"75"})",
      R"({"orderIntents":{}})",       R"({"nextRuntimeState":[]})",   R"({"orderIntents":[{"qty":"1"}]})",
      R"({"orderIntents":[{"extra":[]}]})", R"({"nodeTraces":[{"elapsedUs":"5"}]})",
      R"({"nodeTraces":[{"outputs":1}]})",
  };
  for (const char* text : results) EXPECT_THROW(BlueprintRuntimeExecuteResult::fromJson(js(text)), Error) << text;
}

TEST(RuntimeNodeTraceTest, ReadsConditionAndFlagsStrictly) {
  // The two fields read differently. The condition takes "1" as true and 0 as false, and stays
  // unset for null or text such as "yes". The event flag is true only for a JSON true, so 1 and
  // "true" both read as false.
  const struct {
    const char* json;
    std::optional<bool> condition;
    bool eventActive;
  } cases[] = {
      {R"({})", std::nullopt, false},
      {R"({"conditionMatched":"1","eventActive":true})", true, true},
      {R"({"conditionMatched":"yes","eventActive":"true"})", std::nullopt, false},
      {R"({"conditionMatched":0,"eventActive":1})", false, false},
      {R"({"conditionMatched":null})", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto trace = BlueprintRuntimeNodeTrace::fromJson(js(c.json));
    EXPECT_EQ(trace.conditionMatched, c.condition) << c.json;
    EXPECT_EQ(trace.eventActive, c.eventActive) << c.json;
  }
}

TEST(RuntimeNodeTraceTest, BuildsConditionIntentAndSideEffectFromOutputs) {
  const auto schema = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("logic.if_else"));
  // Has to be fatal, because the next line dereferences the schema.
  ASSERT_TRUE(schema);
  const auto node = BlueprintNodeInstance::create(QStringLiteral("n1"), schema->id, {});
  // The rows pin precedence. A true falseOut gives false even beside a true trueOut, while both
  // false leave the condition unset. The condition output wins over result, so "true" beside false
  // gives true. An intent counts only as an object, so the text "x" emits none, yet _visualUpdated
  // in that row still marks a side effect.
  const struct {
    const char* outputs;
    std::optional<bool> condition;
    bool intent;
    bool sideEffect;
  } cases[] = {
      {R"({"trueOut":true,"falseOut":true})", false, false, false},
      {R"({"trueOut":false,"falseOut":false})", std::nullopt, false, false},
      {R"({"trueOut":true})", true, false, false},
      {R"({"result":0})", false, false, false},
      {R"({"condition":"true","result":false})", true, false, false},
      {R"({"intent":{"side":"BUY"},"eventOut":true})", std::nullopt, true, true},
      {R"({"intent":"x","_visualUpdated":1})", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    const Value outputs = js(c.outputs);
    const auto trace = buildNodeTrace(7, true, Value::map(), *node, outputs, QStringLiteral("event_flow"), *schema);
    EXPECT_EQ(trace.conditionMatched, c.condition) << c.outputs;
    EXPECT_EQ(trace.emittedIntent, c.intent) << c.outputs;
    EXPECT_EQ(trace.sideEffectTriggered, c.sideEffect) << c.outputs;
    // Both labels come from the schema, so they hold whatever the outputs are.
    EXPECT_EQ(trace.category, name(schema->category));
    EXPECT_EQ(trace.nodeName, schema->title);
  }
}

TEST(RuntimeNodeTraceTest, TraceKeepsItsOwnJsonSafeCopy) {
  const auto schema = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("logic.if_else"));
  ASSERT_TRUE(schema);
  const auto node = BlueprintNodeInstance::create(QStringLiteral("n1"), schema->id, {});
  // Two typed series and a secret, none of which is a plain JSON type.
  Value outputs = Value::object({{QStringLiteral("series"), Value(RealSeries{1.0, 2.5})},
                                 {QStringLiteral("times"), Value(IntSeries{5})},
                                 {QStringLiteral("key"), Value::secret(QStringLiteral("plain"))}});
  const auto trace = buildNodeTrace(0, false, Value::map(), *node, outputs, QStringLiteral("data_prepass"), *schema);
  // Changes the source after the trace is built: if the trace shared the series' storage, 9.0
  // would turn up in it.
  outputs.member(QStringLiteral("series")).mutableRealSeries().push_back(9.0);
  // The secret is already masked inside the trace, before anything writes it to text.
  EXPECT_EQ(trace.outputs, js(R"({"series":[1.0,2.5],"times":[5],"key":"***"})"))
      << trace.outputs.debugString().toStdString();
}

}  // namespace
}  // namespace kw::runtime
