/*
 * Checks the bundle that carries a compiled plan to the runtime. The tests share one hand-built
 * plan, which fromCompiled turns into a bundle with neutral ids; that bundle then goes out through
 * toJson, back through fromJson, or on to a new plan through toCompiledBlueprint. Results are
 * often compared as written JSON, so key order and number kinds count as much as the values. One
 * test feeds partial and wrongly typed input to pin what gets a default and what throws.
 */
#include "blueprint_core/models/blueprint_runtime_bundle.h"

#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Malformed text records a failure with the parser's message but does not stop the test, since
// EXPECT is not fatal.
Value parse(const char* json) {
  const json::ParseResult r = json::parse(QByteArray(json));
  EXPECT_TRUE(r.ok()) << r.error.toStdString();
  return r.value;
}

Value ids(std::initializer_list<const char*> list) {
  ValueList out;
  for (const char* id : list) out.emplace_back(id);
  return Value(std::move(out));
}

// Three nodes (one a risk node) and two wires, one of them to a node that is
// not in the document.
CompiledBlueprint samplePlan() {
  // Node order matters: bundle ids are given by position, so bar, ema and stop become n_1, n_2 and
  // n_3. The non-zero positions let a later test show that they are lost, and the metadata mixes
  // keys the bundle drops with two it keeps.
  const BlueprintDocumentPtr doc = BlueprintDocument::create({
      .id = "bp-7",
      .name = "Trend",
      .version = "1.2.0",
      .updatedAtMs = 1700000000000,
      .nodes = {BlueprintNodeInstance::create("bar", "event.on_bar", {10, 20}, "start"),
                BlueprintNodeInstance::create("ema", "indicator.ema", {30, 40}, {},
                                              Value::object({{"length", 14}, {"source", "close"}})),
                BlueprintNodeInstance::create("stop", "risk.stop_loss", {50, 60}, {},
                                              Value::object({{"percent", 2.0}}))},
      .connections = {{"w-a", "bar", "tick", "ema", "eventIn", BlueprintFlowKind::event},
                      {"w-b", "ema", "value", "ghost", "in", BlueprintFlowKind::data}},
      .metadata = Value::object({{"canvasGroups", Value::list()},
                                 {"customParameters", Value::list()},
                                 {"parameterSchema", Value::map()},
                                 {"runtimeBundle", Value::map()},
                                 {"symbol", "BTCUSDT"},
                                 {"interval", "1h"}}),
  });
  CompiledBlueprint plan;
  plan.document = doc;
  plan.entryGraphId = "graph_main";
  plan.graphs = {{"graph_main", "Trend", BlueprintGraphKind::main, {"ema"}, Value::object({{"bar", ids({"ema"})}})}};
  // The order names ghost although no node has that id, which makes the id mapping meet a name it
  // cannot translate.
  plan.dataTopoOrder = {"ema", "ghost"};
  plan.eventSubscriptions = Value::object({{"bar", ids({"ema", "stop"})}});
  plan.riskNodeIds = {"stop"};
  plan.riskRules = Value::object({{"stop", Value::object({{"percent", 2.0}})}});
  // The last two fields are min and max. The length entry sets 1 and 500, the percent entry leaves
  // both unset, which covers both shapes of the JSON.
  plan.exposedParameters = {{"ema", "EMA", "length", "Length", 14, "indicator.ema", "integer", 14, "", {}, 1, 500},
                            {"stop", "Stop", "percent", "Stop %", 2.0, "risk.stop_loss", "number", 2.0, "", {}, {}, {}}};
  return plan;
}

TEST(BlueprintRuntimeBundleTest, FromCompiledUsesNeutralIdsEverywhere) {
  const BlueprintRuntimeBundle b = BlueprintRuntimeBundle::fromCompiled(samplePlan());
  EXPECT_EQ(b.blueprintId, "bp-7");
  EXPECT_EQ(b.name, "Trend");
  EXPECT_EQ(b.version, "1.2.0");
  EXPECT_EQ(b.updatedAtMs, 1700000000000);
  EXPECT_EQ(b.entryGraphId, "graph_main");
  EXPECT_EQ(json::write(b.metadata), R"({"symbol":"BTCUSDT","interval":"1h"})");
  ASSERT_EQ(b.nodes.size(), 3u);
  EXPECT_EQ(b.nodes[0].id, "n_1");
  EXPECT_EQ(b.nodes[1].id, "n_2");
  EXPECT_EQ(b.nodes[2].id, "n_3");
  EXPECT_EQ(b.nodes[1].schemaId, "indicator.ema");
  EXPECT_EQ(json::write(b.nodes[1].params), R"({"length":14,"source":"close"})");
  ASSERT_EQ(b.connections.size(), 2u);
  EXPECT_EQ(b.connections[0].id, "e_1");
  EXPECT_EQ(b.connections[0].fromNodeId, "n_1");
  EXPECT_EQ(b.connections[0].fromPortKey, "tick");
  EXPECT_EQ(b.connections[0].toNodeId, "n_2");
  EXPECT_EQ(b.connections[0].flowKind, BlueprintFlowKind::event);
  EXPECT_EQ(b.connections[1].id, "e_2");
  EXPECT_EQ(b.connections[1].toNodeId, "ghost");  // not a node: kept raw
  ASSERT_EQ(b.graphs.size(), 1u);
  EXPECT_EQ(b.graphs[0].graphId, "graph_main");
  // The plan calls this graph Trend; the bundle writes main instead.
  EXPECT_EQ(b.graphs[0].graphName, "main");
  EXPECT_EQ(b.graphs[0].dataTopoOrder, QStringList{"n_2"});
  EXPECT_EQ(json::write(b.graphs[0].eventSubscriptions), R"({"n_1":["n_2"]})");
  EXPECT_EQ(b.dataTopoOrder, (QStringList{"n_2", "ghost"}));
  // Ids are renamed both as keys and inside the lists: bar with ema and stop becomes n_1 with n_2
  // and n_3.
  EXPECT_EQ(json::write(b.eventSubscriptions), R"({"n_1":["n_2","n_3"]})");
  EXPECT_EQ(b.riskNodeIds, QStringList{"n_3"});
  EXPECT_EQ(json::write(b.riskRules), R"({"n_3":{"percent":2.0}})");
  ASSERT_EQ(b.exposedParameters.size(), 2u);
  EXPECT_EQ(b.exposedParameters[0].nodeId, "n_2");
  EXPECT_EQ(b.exposedParameters[0].nodeName, "EMA");
}

TEST(BlueprintRuntimeBundleTest, JsonRoundTripsInTheFixedKeyOrder) {
  const BlueprintRuntimeBundle b = BlueprintRuntimeBundle::fromCompiled(samplePlan());
  const QByteArray text = json::write(b.toJson());
  EXPECT_TRUE(text.startsWith(R"({"format":"zevadov-blueprint-runtime-v1","blueprintId":"bp-7","name":"Trend",)"
                              R"("version":"1.2.0","updatedAtMs":1700000000000,"entryGraphId":"graph_main",)"
                              R"("metadata":{"symbol":"BTCUSDT","interval":"1h"},"nodes":[{"id":"n_1",)"));
  // Parameters: "min" and "max" only when set, "value" after "type".
  EXPECT_TRUE(text.contains(R"({"nodeId":"n_2","nodeName":"EMA","nodeSchemaId":"indicator.ema","paramKey":"length",)"
                            R"("label":"Length","type":"integer","value":14,"defaultValue":14,"description":"",)"
                            R"("options":[],"min":1,"max":500})"));
  // The closing brackets right after options prove that the last parameter, percent, was written
  // with neither min nor max.
  EXPECT_TRUE(text.contains(R"("options":[]}])"));
  const BlueprintRuntimeBundle back = BlueprintRuntimeBundle::fromJson(parse(text.constData()));
  // Writing the re-read bundle must give the same bytes, so a field lost, reordered or turned into
  // another number kind on the way shows up.
  EXPECT_EQ(json::write(back.toJson()), text);
  EXPECT_TRUE(back.exposedParameters[1].min.isNull());
  EXPECT_TRUE(back.exposedParameters[1].max.isNull());
}

TEST(BlueprintRuntimeBundleTest, ReadsDefaultsAndFallbacks) {
  // Fixes the clock at 42 for the rest of the test. The JSON has no updatedAtMs, and the bundle
  // then takes the current time, which is checked below.
  ScopedManualTime time(42);
  // One input packs many fallbacks: an unknown format is accepted, id stands in for a missing
  // blueprintId, and an unreadable version becomes 0.1.0.
  const BlueprintRuntimeBundle b = BlueprintRuntimeBundle::fromJson(
      parse(R"({"format": "something-else", "id": "from-id", "version": "bad",
                "graphs": [{"kind": "other"}], "connections": [{"flowKind": "EVENT"}, 5],
                "eventSubscriptions": {"a": null, "b": [1, "x"]}, "riskRules": {"r": null}})"));
  EXPECT_EQ(b.blueprintId, "from-id");
  EXPECT_EQ(b.version, "0.1.0");
  EXPECT_EQ(b.updatedAtMs, 42);
  EXPECT_EQ(b.entryGraphId, "graph_main");
  EXPECT_EQ(b.graphs[0].kind, BlueprintGraphKind::main);
  // The bare 5 is no object and is dropped, leaving one wire. Flow kind names are case sensitive,
  // so EVENT is unknown and falls back to data.
  ASSERT_EQ(b.connections.size(), 1u);
  EXPECT_EQ(b.connections[0].flowKind, BlueprintFlowKind::data);
  EXPECT_EQ(json::write(b.eventSubscriptions), R"({"a":[],"b":["1","x"]})");
  EXPECT_EQ(json::write(b.riskRules), R"({"r":{}})");

  // A plan read from an empty map keeps an empty entry graph id, where a bundle falls back to
  // graph_main, and it still gets a document.
  EXPECT_EQ(CompiledBlueprint::fromJson(Value::map()).entryGraphId, "");
  EXPECT_EQ(CompiledBlueprint::fromJson(Value::map()).document->name(), QStringLiteral("未命名蓝图"));

  // A missing field gets a default, but a value of the wrong type throws. Each row breaks one
  // field, from the top level down to node params.
  const char* bad[] = {R"({"nodes": {}})",        R"({"metadata": []})",
                       R"({"riskRules": {"r": 1}})", R"({"eventSubscriptions": {"a": "b"}})",
                       R"({"updatedAtMs": "1"})", R"({"exposedParameters": [{"min": "1"}]})",
                       R"({"nodes": [{"params": 1}]})"};
  for (const char* c : bad) EXPECT_THROW(BlueprintRuntimeBundle::fromJson(parse(c)), Error) << c;
  EXPECT_THROW(CompiledBlueprint::fromJson(parse(R"({"document": []})")), Error);
}

TEST(BlueprintRuntimeBundleTest, ToCompiledBlueprintLaysOverridesOverParamsAndRiskRules) {
  const BlueprintRuntimeBundle b = BlueprintRuntimeBundle::fromCompiled(samplePlan());
  // Overrides may name their target in a nested mapping or directly, and blanks around the node id
  // are trimmed. The value key wins when present, even as null, so source becomes null and not
  // open; the percent entry has no value key and takes its defaultValue of 3.5.
  const ValueList entries = {
      Value::object({{"mapping", Value::object({{"nodeId", "n_2"}, {"paramKey", "length"}})}, {"value", 20}}),
      Value::object({{"nodeId", " n_3 "}, {"paramKey", "percent"}, {"defaultValue", 3.5}}),
      Value::object({{"nodeId", "n_2"}, {"paramKey", "source"}, {"value", Value()}, {"defaultValue", "open"}}),
      Value::object({{"nodeId", "n_1"}, {"value", 1}}),  // no key: skipped
      Value::object({{"nodeId", "n_2"}, {"paramKey", "extra"}, {"value", 1}}),
  };
  const CompiledBlueprint plan = b.toCompiledBlueprint(entries);
  const BlueprintDocumentPtr doc = plan.document;
  EXPECT_EQ(doc->id(), "bp-7");
  EXPECT_EQ(doc->name(), "Trend");
  EXPECT_EQ(doc->entryGraphId(), "graph_main");
  ASSERT_EQ(doc->nodes().size(), 3u);
  for (const BlueprintNodePtr& node : doc->nodes()) {
    // The bundle does not carry layout, so the sample's 10, 20 and the rest come back as zero.
    EXPECT_EQ(node->position(), QPointF(0.0, 0.0));
    EXPECT_EQ(node->note(), "");
  }
  EXPECT_EQ(json::write(doc->nodes()[0]->params()), "{}");
  // An overridden key keeps its place and a new one, extra, goes to the end.
  EXPECT_EQ(json::write(doc->nodes()[1]->params()), R"({"length":20,"source":null,"extra":1})");
  EXPECT_EQ(json::write(doc->nodes()[2]->params()), R"({"percent":3.5})");
  // An override on a risk node must reach the risk rules as well as the params; otherwise the two
  // would disagree on the percent.
  EXPECT_EQ(json::write(plan.riskRules), R"({"n_3":{"percent":3.5}})");
  ASSERT_EQ(doc->connections().size(), 2u);
  EXPECT_EQ(doc->connections()[0].id, "e_1");
  EXPECT_EQ(doc->connections()[0].toNodeId, "n_2");
  EXPECT_EQ(doc->entryGraph()->nodes().size(), 3u);
  EXPECT_EQ(plan.dataTopoOrder, (QStringList{"n_2", "ghost"}));
  EXPECT_EQ(plan.graphs[0].graphName, "main");
  // Stored parameter values are not updated.
  EXPECT_EQ(plan.exposedParameters[0].value, 14);
  // The bundle itself is not changed.
  EXPECT_EQ(json::write(b.nodes[1].params), R"({"length":14,"source":"close"})");
  EXPECT_EQ(json::write(b.riskRules), R"({"n_3":{"percent":2.0}})");
}

TEST(BlueprintRuntimeBundleTest, CompiledPlanRoundTripsThroughJson) {
  const CompiledBlueprint plan = samplePlan();
  // Unlike the bundle, the plan's own JSON keeps the raw ids and the graph name Trend.
  const QByteArray text = json::write(plan.toJson());
  EXPECT_TRUE(text.startsWith(R"({"document":{"id":"bp-7",)"));
  EXPECT_TRUE(text.contains(R"(},"entryGraphId":"graph_main","graphs":[{"graphId":"graph_main","graphName":"Trend",)"
                            R"("kind":"main","dataTopoOrder":["ema"],"eventSubscriptions":{"bar":["ema"]}}],)"
                            R"("dataTopoOrder":["ema","ghost"],"eventSubscriptions":{"bar":["ema","stop"]},)"
                            R"("riskNodeIds":["stop"],"riskRules":{"stop":{"percent":2.0}},"exposedParameters":[)"));
  const CompiledBlueprint back = CompiledBlueprint::fromJson(parse(text.constData()));
  EXPECT_EQ(json::write(back.toJson()), text);
}

}  // namespace
}  // namespace kw
