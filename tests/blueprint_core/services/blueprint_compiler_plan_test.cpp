/*
 * Compiles small documents and checks the resulting plan: the order of the data nodes, what each
 * event source reaches, the risk rules and the exposed parameters. Most tests go through planOf(),
 * which demands a successful compile with nothing worse than warnings and hands back the plan. The
 * test on risk rules calls the compiler itself, because it also needs the issue list. The last
 * test checks the same ordering rule on a document of 300 nodes, by position instead of by a
 * literal list.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::document;
using test::eventWire;
using test::node;
using test::wire;

// Keeps only the value and looks at no parse error, so the literals passed in have to be
// well-formed JSON.
Value parse(const char* text) { return json::parse(QByteArrayView(text)).value; }

class BlueprintCompilerPlanTest : public test::CatalogLocaleTest {
 protected:
  // Uses EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
  // returns a value.
  CompiledBlueprint planOf(const BlueprintDocumentPtr& doc) {
    BlueprintCompileResult r = compiler_.compile(doc);
    EXPECT_TRUE(r.ok);
    for (const BlueprintCompileIssue& i : r.issues) {
      EXPECT_EQ(i.severity, BlueprintIssueSeverity::warning) << i.message.toStdString();
    }
    // After a failed compile an empty plan is returned, so the caller's comparisons still run
    // instead of reading an empty optional.
    return r.compiled.value_or(CompiledBlueprint{});
  }

  BlueprintCompilerService compiler_{BlueprintNodeCatalog::instance()};
};

TEST_F(BlueprintCompilerPlanTest, OrderStartsWithTheReadyNodesInDocumentOrder) {
  // C -> A and B -> A: B and C start ready, A follows both; the source and an
  // unconnected node keep their document places among the ready ones.
  const BlueprintDocumentPtr doc =
      document({node("A", "tool.add"), node("B", "tool.cast_integer"), node("lone", "tool.add"),
                node("C", "tool.cast_integer"), node("bar", "event.on_bar")},
               {wire("w1", "C", "value", "A", "a"), wire("w2", "B", "value", "A", "b")});
  // B, lone, C and bar have no incoming data wire and keep their document order. A comes first in
  // the document but waits for two wires, so it is placed last.
  EXPECT_EQ(planOf(doc).dataTopoOrder, QStringList({"B", "lone", "C", "bar", "A"}));
}

TEST_F(BlueprintCompilerPlanTest, LaterNodesFollowTheOrderTheyBecomeReady) {
  // s feeds x twice (x waits for both wires) and y once; x and y feed z.
  const BlueprintDocumentPtr doc =
      document({node("z", "tool.add"), node("x", "tool.add"), node("y", "tool.cast_number"),
                node("s", "tool.cast_integer"), node("bar", "event.on_bar")},
               {wire("w1", "s", "value", "y", "value"), wire("w2", "s", "value", "x", "a"),
                wire("w3", "s", "value", "x", "b"), wire("w4", "y", "value", "z", "b"), wire("w5", "x", "value", "z", "a")});
  // s and bar are ready at the start. Handling s walks its wires in list order: w1 frees y at
  // once, while x is freed only by w3, its second wire. So y precedes x although x stands first in
  // the document, and z follows when both are done.
  EXPECT_EQ(planOf(doc).dataTopoOrder, QStringList({"s", "bar", "y", "x", "z"}));
}

TEST_F(BlueprintCompilerPlanTest, EventSourcesListWhatTheyReachBreadthFirst) {
  // bar -> g -> p -> q; a second source reaches nothing; the cycle p2 <-> g2
  // hangs off no source.
  const BlueprintDocumentPtr doc =
      document({node("bar", "event.on_bar"), node("g", "logic.gate"), node("p", "logic.once_per_bar"),
                node("q", "logic.once_per_bar"), node("tick", "event.on_tick"), node("p2", "logic.once_per_bar"),
                node("g2", "logic.gate"), node("c", "tool.cast_integer"), node("a", "tool.add")},
               {eventWire("e1", "bar", "out", "g"), eventWire("e2", "g", "eventOut", "p"),
                eventWire("e3", "p", "eventOut", "q"), eventWire("e4", "p2", "eventOut", "g2"),
                eventWire("e5", "g2", "eventOut", "p2"), wire("w1", "c", "value", "a", "a")});
  // The p2 and g2 cycle would be an error without a gate in the document. With g and g2 present it
  // is only a warning, which planOf() lets through.
  const CompiledBlueprint plan = planOf(doc);
  // A source that reaches nothing still has its key with an empty list, and nodes that no source
  // reaches do not appear.
  EXPECT_EQ(json::write(plan.eventSubscriptions), R"({"bar":["g","p","q"],"tick":[]})");
  ASSERT_EQ(plan.graphs.size(), 1u);
  // The layer must share the plan's own value, not hold an equal copy.
  EXPECT_TRUE(plan.graphs[0].eventSubscriptions.sameRef(plan.eventSubscriptions));
}

TEST_F(BlueprintCompilerPlanTest, GraphRiskRulesAndDocumentOfThePlan) {
  // Built through create() and not the document() helper, because the test also sets a name and an
  // entry graph id. The blanks around "g-main" must be gone in the plan.
  const BlueprintDocumentPtr doc = BlueprintDocument::create(
      {.id = "bp",
       .name = "Grid",
       .nodes = {node("bar", "event.on_bar"), node("ord", "order.place_market"),
                 node("r1", "risk.max_order_rate", Value::object({{"maxPerMinute", 5}, {"note", "x"}})),
                 node("r2", "risk.kill_switch")},
       .connections = {eventWire("e1", "bar", "out", "ord"), wire("w1", "r1", "intent", "ord", "riskInputs"),
                       wire("w2", "r2", "intent", "ord", "riskInputs")},
       .entryGraphId = "  g-main "});
  BlueprintCompileResult r = compiler_.compile(doc);
  // Has to be fatal, since the next line dereferences the optional plan. The reference taken there
  // points into r, so r must stay alive for the rest of the test.
  ASSERT_TRUE(r.ok);
  const CompiledBlueprint& plan = *r.compiled;
  EXPECT_EQ(plan.document, doc);
  EXPECT_EQ(plan.entryGraphId, "g-main");
  ASSERT_EQ(plan.graphs.size(), 1u);
  EXPECT_EQ(plan.graphs[0].graphId, "g-main");
  EXPECT_EQ(plan.graphs[0].graphName, "Grid");
  EXPECT_EQ(plan.graphs[0].kind, BlueprintGraphKind::main);
  EXPECT_EQ(plan.graphs[0].dataTopoOrder, plan.dataTopoOrder);
  EXPECT_EQ(plan.riskNodeIds, QStringList({"r1", "r2"}));
  // Copies of the stored parameters; defaults are not filled in.
  EXPECT_EQ(json::write(plan.riskRules), R"({"r1":{"maxPerMinute":5,"note":"x"},"r2":{}})");
  // Index 2 is r1, so adding a node in front of it in the document means changing this index too.
  EXPECT_TRUE(test::writesStayInTheCopy(plan.riskRules.value("r1"), doc->nodes()[2]->params()));
  // The unknown key only warns.
  ASSERT_EQ(r.issues.size(), 1u);
}

TEST_F(BlueprintCompilerPlanTest, ExposedParametersComeFromTheProjectEntries) {
  // The node itself stores period 9, and no row expects that stored value: what is exposed comes
  // from the metadata entry or else from the schema default.
  const auto withMetadata = [](const char* metadata) {
    return document({node("bar", "event.on_bar"), node("sma", "indicator.sma", Value::object({{"period", 9}}))},
                    {}, parse(metadata));
  };
  struct Case {
    const char* what;
    const char* metadata;
    // Either literal JSON or one of the "$sma" markers. A marker is replaced in the loop by a
    // record built from the catalog's schema, so label and description need not be spelled out
    // here.
    const char* exposed;  // JSON of the list
  };
  // Ids are trimmed, so " sma " finds the node, but a label with visible text keeps its blanks. A
  // blank label falls back to the schema's. Ids may also sit inside a "mapping" object. When
  // customParameters is present as a map, the result is empty even though parameterSchema holds a
  // usable entry. In the last row 7 beats 8 as the earlier duplicate, and the entries with an
  // unknown key, a missing node, an empty id or a bare number are dropped.
  const Case cases[] = {
      {"an entry with its own texts",
       R"({"customParameters":[{"nodeId":" sma ","paramKey":"period","label":" Fast ","description":"Bars","value":5}]})",
       R"([{"nodeId":"sma","nodeName":"SMA","nodeSchemaId":"indicator.sma","paramKey":"period","label":" Fast ",)"
       R"("type":"integer","value":5,"defaultValue":5,"description":"Bars","options":[],"min":2,"max":500}])"},
      {"blank texts and a default value",
       R"({"customParameters":[{"mapping":{"nodeId":"sma","paramKey":"period"},"label":"  ","defaultValue":5}]})",
       "$sma-default"},
      {"no value at all takes the schema default",
       R"({"parameterSchema":[{"nodeId":"sma","paramKey":"period"}]})",
       "$sma-schema-default"},
      {"a map instead of a list",
       R"({"customParameters":{"nodeId":"sma"},"parameterSchema":[{"nodeId":"sma","paramKey":"period"}]})", "[]"},
      {"first entry wins, unknown key and node dropped",
       R"({"customParameters":[{"nodeId":"sma","paramKey":"period","value":7},{"nodeId":"sma","paramKey":"period","value":8},)"
       R"({"nodeId":"sma","paramKey":"length"},{"nodeId":"ghost","paramKey":"period"},{"nodeId":"","paramKey":"period"},3]})",
       "$sma-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CompiledBlueprint plan = planOf(withMetadata(c.metadata));
    // Relies on period being the first parameter of this schema.
    const BlueprintParamSchemaPtr period = BlueprintNodeCatalog::instance().schemaById("indicator.sma")->params[0];
    // One value fills both "value" and "defaultValue", as in the literal row where 5 appears
    // twice. The keys stand in that row's order, because the comparison is made on written JSON.
    const auto record = [&](const Value& value, const QString& label, const QString& description) {
      return Value::object({{"nodeId", "sma"},
                            {"nodeName", "SMA"},
                            {"nodeSchemaId", "indicator.sma"},
                            {"paramKey", "period"},
                            {"label", label},
                            {"type", "integer"},
                            {"value", value},
                            {"defaultValue", value},
                            {"description", description},
                            {"options", Value::list()},
                            {"min", period->min},
                            {"max", period->max}});
    };
    Value expected;
    const QString which = QString::fromLatin1(c.exposed);
    if (which == "$sma-default") {
      expected = Value(ValueList{record(5, period->label, period->description)});
    } else if (which == "$sma-schema-default") {
      expected = Value(ValueList{record(period->defaultValue, period->label, period->description)});
    } else if (which == "$sma-7") {
      expected = Value(ValueList{record(7, period->label, period->description)});
    } else {
      expected = parse(c.exposed);
    }
    Value actual = Value::list();
    for (const BlueprintExposedParameter& p : plan.exposedParameters) actual.append(p.toJson());
    EXPECT_EQ(json::write(actual), json::write(expected));
  }
}

TEST_F(BlueprintCompilerPlanTest, TheLargeDocumentsPlanNamesEveryNodeOnceAndWiresPointForward) {
  const BlueprintDocumentPtr doc = test::largeValidDocument();
  const CompiledBlueprint plan = planOf(doc);
  ASSERT_EQ(plan.dataTopoOrder.size(), 300);
  QHash<QString, int> position;
  for (int i = 0; i < plan.dataTopoOrder.size(); ++i) position.insert(plan.dataTopoOrder[i], i);
  // Inserting a key again replaces its entry in a QHash. 300 entries from a list of 300 names
  // therefore prove that no node is listed twice.
  EXPECT_EQ(position.size(), 300);
  for (const BlueprintConnection& c : doc->connections()) {
    // Only data wires bind the order. Event wires may point either way and are not checked.
    if (c.flowKind == BlueprintFlowKind::data) {
      EXPECT_LT(position.value(c.fromNodeId), position.value(c.toNodeId)) << c.id.toStdString();
    }
  }
  // These two counts depend on how test::largeValidDocument() lays out its nodes and have to
  // change along with it.
  EXPECT_EQ(plan.riskNodeIds.size(), 20);
  EXPECT_EQ(plan.eventSubscriptions.value("bar").size(), 20);
}

}  // namespace
}  // namespace kw
