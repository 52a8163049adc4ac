/*
 * Compiles whole blueprints and checks the exact issues, whether a plan is produced and how the
 * messages read. Many documents are a base of three nodes that compiles without issues plus a few
 * extras, so what is reported stems from the extras. Two building blocks, the value type table and
 * the graph layer checks, are also called directly, because compiled documents do not reach all
 * their cases. The table tests that compile documents run in both languages and check that
 * success, error severity and the presence of a plan agree. The remaining tests cover size limits,
 * message texts, nodes left out of the plan and the untouched input.
 */
#include "blueprint_core/services/blueprint_compiler_service.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_test_support.h"
#include "blueprint_core/services/runtime/matching/runtime_risk_rules.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kw {
namespace {

using test::document;
using test::error;
using test::eventWire;
using test::ExpectedIssues;
using test::node;
using test::warning;
using test::wire;

// A small strategy that compiles without any issue: OnBar starts a market
// order that a kill switch guards.
BlueprintNodeList baseNodes() {
  // The ids "bar", "ord" and "risk" are used by name in wires and expected issues throughout the
  // tests, so renaming one here means changing those as well.
  return {node("bar", "event.on_bar"), node("ord", "order.place_market"), node("risk", "risk.kill_switch")};
}

// Both wires are needed for a base without issues. Without e1 the order lacks its event input and
// bar is isolated; without w1 the order lacks its risk input and risk is isolated.
BlueprintConnectionList baseWires() {
  return {eventWire("e1", "bar", "out", "ord"), wire("w1", "risk", "intent", "ord", "riskInputs")};
}

// Extras are appended behind the base. A node that repeats the id "ord" is therefore the second
// one of that name, and a wire into an input that the base already uses is the later one.
BlueprintDocumentPtr withBase(BlueprintNodeList extraNodes, BlueprintConnectionList extraWires = {},
                              const Value& metadata = {}) {
  BlueprintNodeList nodes = baseNodes();
  nodes.insert(nodes.end(), extraNodes.begin(), extraNodes.end());
  BlueprintConnectionList wires = baseWires();
  wires.insert(wires.end(), extraWires.begin(), extraWires.end());
  return document(std::move(nodes), std::move(wires), metadata);
}

// Only the value of the result is used and a parse error would go unnoticed here, so the literals
// must be valid JSON.
Value parse(const char* text) { return json::parse(QByteArrayView(text)).value; }

struct Case {
  const char* what;
  // A function and not a finished document, so each document is built while its row runs, after
  // the language has been set.
  std::function<BlueprintDocumentPtr()> build;
  ExpectedIssues expected;
};

std::vector<Case> issueCases() {
  // The message has no placeholders, hence the empty arguments. The node id is carried beside the
  // text, as the place the issue points to.
  const auto isolated = [](const char* id) {
    return warning("compiler_isolated_node_warning", {}, QString::fromLatin1(id));
  };
  // A wire that is refused or ignored no longer counts as a connection, so an extra node that hung
  // on it alone also gets the isolated warning. That is why x, c and p are listed as isolated
  // although a wire names them. The base nodes keep their own wires and stay out of it. The wire
  // of risk.leverage differs: it is left without effect, yet lev is not called isolated. For
  // "execution", null is treated like an absent entry, while a text or a list is an error.
  return {
      {"a guarded order started by an event", [] { return withBase({}); }, {}},
      {"no nodes", [] { return document({}, {}); }, {error("compiler_missing_event_source")}},
      {"a repeated node id",
       [] { return withBase({node("ord", "tool.add")}); },
       {error("compiler_duplicate_node_id", {{"nodeId", "ord"}}, "ord")}},
      {"an unknown node type",
       [] { return withBase({node("x", "nope.node")}); },
       {error("compiler_schema_not_found", {{"schemaId", "nope.node"}}, "x"), isolated("x")}},
      {"a risk node of a kind no rule implements, wired into the order",
       [] { return withBase({node("lev", "risk.leverage")}, {wire("w9", "lev", "intent", "ord", "riskInputs")}); },
       {warning("compiler_risk_rule_not_implemented", {{"schemaId", "risk.leverage"}}, "lev")}},
      {"a wire to a missing node",
       [] { return withBase({}, {eventWire("e9", "bar", "out", "ghost")}); },
       {error("compiler_connection_missing_node", {{"connectionId", "e9"}}, {}, "e9")}},
      {"a wire from a node without schema",
       [] { return withBase({node("x", "nope.node")}, {wire("w9", "x", "value", "ord", "sideInput")}); },
       {error("compiler_schema_not_found", {{"schemaId", "nope.node"}}, "x"),
        error("compiler_connection_missing_node", {{"connectionId", "w9"}}, {}, "w9"), isolated("x")}},
      {"a wire from a missing port",
       [] { return withBase({}, {eventWire("e9", "bar", "nope", "ord")}); },
       {error("compiler_connection_port_not_found", {{"connectionId", "e9"}}, {}, "e9")}},
      {"a legacy wire into a text node's text",
       [] { return withBase({node("c", "chart.text")}, {eventWire("e9", "bar", "out", "c", "text")}); },
       {warning("compiler_legacy_chart_connection_ignored",
                {{"fromNodeId", "bar"}, {"fromPortKey", "out"}, {"toNodeId", "c"}, {"toPortKey", "text"}}, {}, "e9"),
        isolated("c")}},
      {"a legacy wire out of a chart node's ui port",
       [] {
         // The ui output of a chart node is tolerated as a leftover, so this is only a warning
         // even though the target is an order's data input. The wire is dropped, which leaves p
         // without any connection.
         return withBase({node("p", "chart.plots")},
                         {wire("u9", "p", "uiOut", "ord", "sideInput", BlueprintFlowKind::ui)});
       },
       {warning("compiler_legacy_chart_connection_ignored",
                {{"fromNodeId", "p"}, {"fromPortKey", "uiOut"}, {"toNodeId", "ord"}, {"toPortKey", "sideInput"}}, {},
                "u9"),
        isolated("p")}},
      {"an event output into a data input",
       [] { return withBase({}, {wire("w9", "bar", "out", "ord", "sideInput")}); },
       {error("compiler_connection_flow_kind_mismatch", {{"connectionId", "w9"}}, {}, "w9")}},
      {"a ui wire between data ports",
       [] {
         // The same flow kind as in the chart row before, but from a node that is no chart. It
         // gets no leniency and is an error.
         return withBase({node("c", "tool.cast_integer")},
                         {wire("u9", "c", "value", "ord", "sideInput", BlueprintFlowKind::ui)});
       },
       {error("compiler_connection_flow_kind_mismatch", {{"connectionId", "u9"}}, {}, "u9"), isolated("c")}},
      {"two sources into one single input",
       [] {
         // w2 comes first and takes the input, so w3 is the wire reported and dropped. c1 stays
         // connected and c2 becomes isolated. The issue names both the node "a" and the wire.
         return withBase({node("a", "tool.add"), node("c1", "tool.cast_integer"), node("c2", "tool.cast_integer")},
                         {wire("w2", "c1", "value", "a", "a"), wire("w3", "c2", "value", "a", "a")});
       },
       {error("compiler_input_port_no_multi_connection", {{"nodeId", "a"}, {"portKey", "a"}}, "a", "w3"),
        isolated("c2")}},
      {"two sources into a multi input",
       [] {
         // riskInputs already holds w1 from the base. This port accepts several sources, so a
         // second guard raises nothing.
         return withBase({node("risk2", "risk.kill_switch")}, {wire("w2", "risk2", "intent", "ord", "riskInputs")});
       },
       {}},
      {"a repeated wire under another id", [] { return withBase({}, {wire("w1b", "risk", "intent", "ord", "riskInputs")}); }, {}},
      {"a legacy compare port name shares the single input",
       [] {
         // "right" and "compareValue2" lead to the same input, so the second wire is one too many.
         // The message shows the port name as stored in the wire, not the name it resolves to.
         return withBase({node("cmp", "logic.compare"), node("c1", "tool.cast_integer"), node("c2", "tool.cast_integer")},
                         {wire("w2", "c1", "value", "cmp", "right"), wire("w3", "c2", "value", "cmp", "compareValue2")});
       },
       {error("compiler_input_port_no_multi_connection", {{"nodeId", "cmp"}, {"portKey", "compareValue2"}}, "cmp", "w3"),
        isolated("c2")}},
      {"legacy compare and shapes port names",
       [] {
         // The old names "a" and "value2" must resolve to two different inputs. If they met in
         // one, w3 would be refused as in the row before.
         return withBase({node("cmp", "logic.compare"), node("c1", "tool.cast_integer"), node("c2", "tool.cast_integer"),
                          node("s", "chart.shapes")},
                         {wire("w2", "c1", "value", "cmp", "a"), wire("w3", "c2", "value", "cmp", "value2"),
                          wire("w4", "cmp", "result", "s", "condition")});
       },
       {}},
      {"no event source",
       [] {
         // There is no order node here either, so the missing event source is the only complaint.
         // The wire keeps both nodes from being isolated.
         return document({node("a", "tool.add"), node("c", "tool.cast_integer")}, {wire("w1", "c", "value", "a", "a")});
       },
       {error("compiler_missing_event_source")}},
      {"an isolated node", [] { return withBase({node("lone", "tool.add")}); }, {isolated("lone")}},
      {"a data cycle",
       [] {
         // Each node feeds the other, so neither can come first in a data order. Both have wires,
         // and so there is no isolated warning.
         return withBase({node("a1", "tool.add"), node("a2", "tool.add")},
                         {wire("w2", "a1", "value", "a2", "a"), wire("w3", "a2", "value", "a1", "a")});
       },
       {error("compiler_data_flow_cycle")}},
      {"a data cycle next to a gate",
       [] {
         // A gate softens event cycles only. Here it is wired to bar, so it is not isolated, and
         // the data cycle remains an error.
         return withBase({node("a1", "tool.add"), node("a2", "tool.add"), node("g", "logic.gate")},
                         {wire("w2", "a1", "value", "a2", "a"), wire("w3", "a2", "value", "a1", "a"),
                          eventWire("e2", "bar", "out", "g")});
       },
       {error("compiler_data_flow_cycle")}},
      {"an event cycle without a gate",
       [] {
         // The cycle is not reachable from bar and is found all the same.
         return withBase({node("p1", "logic.once_per_bar"), node("p2", "logic.once_per_bar")},
                         {eventWire("e2", "p1", "eventOut", "p2"), eventWire("e3", "p2", "eventOut", "p1")});
       },
       {error("compiler_event_flow_cycle_missing_gate")}},
      {"an event cycle with a gate elsewhere",
       [] {
         // The gate need not lie on the cycle: its presence in the document turns the error into a
         // warning. It has no wire of its own and is reported as isolated as well.
         return withBase({node("p1", "logic.once_per_bar"), node("p2", "logic.once_per_bar"), node("g", "logic.gate")},
                         {eventWire("e2", "p1", "eventOut", "p2"), eventWire("e3", "p2", "eventOut", "p1")});
       },
       {isolated("g"), warning("compiler_event_flow_cycle_with_gate")}},
      {"an event wire from a node to itself",
       [] { return withBase({node("p1", "logic.once_per_bar")}, {eventWire("e2", "p1", "eventOut", "p1")}); },
       {error("compiler_event_flow_cycle_missing_gate")}},
      {"an order without any risk node",
       [] {
         // With no risk node in the document there is a single error for the whole blueprint,
         // without a node id. The order does not get the missing risk input error on top.
         return document({node("bar", "event.on_bar"), node("ord", "order.place_market")},
                         {eventWire("e1", "bar", "out", "ord")});
       },
       {error("compiler_order_node_without_risk")}},
      {"an order without event input",
       [] { return document(baseNodes(), {wire("w1", "risk", "intent", "ord", "riskInputs")}); },
       {isolated("bar"), error("compiler_order_node_missing_event_input", {}, "ord")}},
      {"an order without risk input",
       [] { return document(baseNodes(), {eventWire("e1", "bar", "out", "ord")}); },
       {isolated("risk"), error("compiler_order_node_missing_risk_input", {}, "ord")}},
      {"a risk rule wired into another port of the order",
       [] {
         // The wire itself is accepted and keeps risk from being isolated, but a guard only counts
         // when it enters the order's riskInputs.
         return document(baseNodes(),
                         {eventWire("e1", "bar", "out", "ord"), wire("w1", "risk", "intent", "ord", "sideInput")});
       },
       {error("compiler_order_node_missing_risk_input", {}, "ord")}},
      {"a strategy function counts as an order",
       [] {
         // close_all has its event, and a risk node exists but is not wired to it. So the error is
         // the one for this single node, not the one for a blueprint without risk nodes.
         return document({node("bar", "event.on_bar"), node("f", "strategy.close_all"), node("risk", "risk.kill_switch")},
                         {eventWire("e1", "bar", "out", "f")});
       },
       {isolated("risk"), error("compiler_order_node_missing_risk_input", {}, "f")}},
      {"an order with neither input",
       [] { return document(baseNodes(), {}); },
       {isolated("bar"), isolated("ord"), isolated("risk"), error("compiler_order_node_missing_event_input", {}, "ord"),
        error("compiler_order_node_missing_risk_input", {}, "ord")}},
      {"a legacy order-to-risk wire",
       [] {
         // The wire runs from the order to the risk node, against today's direction, and still
         // counts as the order's risk input.
         return document(baseNodes(), {eventWire("e1", "bar", "out", "ord"), wire("w1", "ord", "intent", "risk", "intent")});
       },
       {}},
      {"an execution entry that is a text",
       [] { return withBase({}, {}, parse(R"({"execution":"spot"})")); },
       {error("compiler_execution_not_map")}},
      {"an execution entry that is a list",
       [] { return withBase({}, {}, parse(R"({"execution":[]})")); },
       {error("compiler_execution_not_map")}},
      {"an execution entry that is null", [] { return withBase({}, {}, parse(R"({"execution":null})")); }, {}},
      {"an execution map", [] { return withBase({}, {}, parse(R"({"execution":{"symbol":"BTCUSDT"}})")); }, {}},
      {"a parameter below its minimum",
       [] { return withBase({node("sma", "indicator.sma", Value::object({{"period", 1}}))}); },
       {error("compiler_param_below_min", {{"nodeName", "SMA"}, {"paramKey", "period"}, {"value", "1.0"}, {"min", "2"}},
              "sma"),
        isolated("sma")}},
  };
}

class BlueprintCompilerServiceTest : public test::CatalogLocaleTest {
 protected:
  BlueprintCompileResult compile(const BlueprintDocumentPtr& doc) { return compiler_.compile(doc); }

  // Ties the three parts of a result together: ok is true exactly when no issue has error
  // severity, and a plan is present exactly when ok is true.
  static void expectConsistent(const BlueprintCompileResult& r) {
    const bool anyError = std::any_of(r.issues.begin(), r.issues.end(), [](const BlueprintCompileIssue& i) {
      return i.severity == BlueprintIssueSeverity::error;
    });
    EXPECT_EQ(r.ok, !anyError);
    EXPECT_EQ(r.compiled.has_value(), r.ok);
  }

  BlueprintCompilerService compiler_{BlueprintNodeCatalog::instance()};
};

TEST_F(BlueprintCompilerServiceTest, EachDocumentGetsExactlyItsIssuesInBothLanguages) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    useLocale(locale);
    for (const Case& c : issueCases()) {
      SCOPED_TRACE(locale.id().toStdString() + ": " + c.what);
      // The language must be set before this call, since messages are worded during the compile.
      const BlueprintCompileResult r = compile(c.build());
      test::expectIssues(r.issues, c.expected);
      expectConsistent(r);
    }
  }
}

TEST_F(BlueprintCompilerServiceTest, DataWiresFollowTheValueTypeTable) {
  struct Row {
    const char* sourceSchema;
    const char* sourcePort;
    const char* targetSchema;
    const char* targetPort;
    // Names the types as "from/to". Null means that the wire is accepted and the document gets no
    // issue.
    const char* mismatch;  // "from/to" member names, or null when accepted
  };
  // The accepted rows cover equal and widening types and chart references into a fill. The refused
  // rows include narrowing, such as price into integer, and a series into a single number.
  const Row rows[] = {
      {"tool.cast_integer", "value", "tool.add", "a", nullptr},
      {"market.last_price", "price", "tool.add", "a", nullptr},
      {"market.get_ohlcv", "series", "indicator.sma", "series", nullptr},
      {"chart.hline", "hlineRef", "chart.fill", "plot1", nullptr},
      {"chart.plots", "plotRef", "chart.fill", "plot1", nullptr},
      {"tool.add", "value", "tool.cast_bool", "value", nullptr},
      {"market.last_price", "price", "event.on_timer", "intervalSec", "price/integer"},
      {"tool.add", "value", "event.on_timer", "intervalSec", "number/integer"},
      {"market.get_ohlcv", "volume", "tool.add", "a", "seriesNumber/number"},
      {"tool.cast_bool", "value", "tool.add", "a", "boolType/number"},
      {"chart.plots", "plotRef", "tool.add", "a", "chartPlotRef/number"},
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    useLocale(locale);
    for (const Row& row : rows) {
      SCOPED_TRACE(locale.id().toStdString() + ": " + row.sourceSchema + "." + row.sourcePort + " -> " +
                   row.targetSchema + "." + row.targetPort);
      // s and t hang on this one wire alone. Accepted, it connects both; refused, it leaves both
      // isolated, which accounts for the two extra warnings expected below.
      const BlueprintDocumentPtr doc = withBase({node("s", row.sourceSchema), node("t", row.targetSchema)},
                                                {wire("w9", "s", row.sourcePort, "t", row.targetPort)});
      ExpectedIssues expected;
      if (row.mismatch) {
        // "price/integer" is split into two names, which become the arguments "type:price" and
        // "type:integer".
        const QStringList types = QString::fromLatin1(row.mismatch).split(u'/');
        expected = {error("compiler_data_type_mismatch_insert_cast",
                          {{"fromType", "type:" + types[0]}, {"toType", "type:" + types[1]}}, {}, "w9"),
                    warning("compiler_isolated_node_warning", {}, "s"),
                    warning("compiler_isolated_node_warning", {}, "t")};
      }
      const BlueprintCompileResult r = compile(doc);
      test::expectIssues(r.issues, expected);
      expectConsistent(r);
    }
  }
}

TEST_F(BlueprintCompilerServiceTest, CompatibilityIsExactlyTheTableAndNotSymmetric) {
  using enum BlueprintValueType;
  // Pairs read source first, target second. number, doubleType and price convert among each other
  // in all directions. integer goes into each of the three, but none of them goes back into it.
  // Plot and line references are accepted as the general chart reference, not the reverse.
  const std::set<std::pair<BlueprintValueType, BlueprintValueType>> widening = {
      {integer, number},       {integer, doubleType},   {integer, price},        {number, doubleType},
      {number, price},         {doubleType, number},    {doubleType, price},     {price, number},
      {price, doubleType},     {chartPlotRef, chartVisualRef}, {chartHLineRef, chartVisualRef}};
  // Walks every pair of enum members. A new type is thus covered at once and must be compatible
  // only with itself and any until the table above is extended.
  for (const BlueprintValueType s : blueprintEnumMembers<BlueprintValueType>()) {
    for (const BlueprintValueType t : blueprintEnumMembers<BlueprintValueType>()) {
      const bool want = s == any || t == any || s == t || widening.contains({s, t});
      EXPECT_EQ(BlueprintCompilerService::isValueTypeCompatible(s, t), want)
          << name(s).toStdString() << " -> " << name(t).toStdString();
    }
  }
}

TEST_F(BlueprintCompilerServiceTest, LimitsCountTheStoredListsAndCheckingGoesOn) {
  // Restates the limits as strict ones: 300 nodes and 800 wires are still allowed. limits(301,
  // 801) gives both errors, limits(300, 801) only the one for wires and limits(300, 800) none.
  const auto limits = [](int nodes, int wires) {
    ExpectedIssues out;
    if (nodes > 300) {
      out.push_back(error("compiler_node_count_exceeded", {{"limit", "300"}, {"count", QString::number(nodes)}}));
    }
    if (wires > 800) {
      out.push_back(
          error("compiler_connection_count_exceeded", {{"limit", "800"}, {"count", QString::number(wires)}}));
    }
    return out;
  };

  {
    // Exactly at both limits, nothing is reported.
    const BlueprintCompileResult r = compile(test::largeValidDocument(300, 800));
    test::expectIssues(r.issues, {});
    EXPECT_TRUE(r.ok);
  }
  {
    // Both limits are passed by one. Both errors appear together, so the first does not hide the
    // second.
    const BlueprintCompileResult r = compile(test::largeValidDocument(301, 801));
    test::expectIssues(r.issues, limits(301, 801));
    EXPECT_FALSE(r.ok);
  }
  {
    // A repeated wire is dropped without an issue, but counts as stored.
    const BlueprintDocumentPtr valid = test::largeValidDocument(300, 800);
    // A copy of the stored list, so appending to it leaves the valid document as it is. copyWith()
    // then makes the document that is compiled.
    BlueprintConnectionList wires = valid->connections();
    BlueprintConnection again = wires.front();
    again.id = "again";
    wires.push_back(again);
    const BlueprintCompileResult r = compile(valid->copyWith({.connections = wires}));
    test::expectIssues(r.issues, limits(300, 801));
  }
  {
    const BlueprintDocumentPtr valid = test::largeValidDocument(300, 800);
    BlueprintNodeList nodes = valid->nodes();
    // This node passes the limit and has an unknown type. Getting the issues for both shows that a
    // count error does not end the checks.
    nodes.push_back(node("x", "nope.node"));
    const BlueprintCompileResult r = compile(valid->copyWith({.nodes = nodes}));
    ExpectedIssues expected = limits(301, 800);
    expected.push_back(error("compiler_schema_not_found", {{"schemaId", "nope.node"}}, "x"));
    expected.push_back(warning("compiler_isolated_node_warning", {}, "x"));
    test::expectIssues(r.issues, expected);
  }
}

TEST_F(BlueprintCompilerServiceTest, WarningsAloneStillGiveAPlan) {
  const BlueprintCompileResult r = compile(withBase({node("lone", "tool.add")}));
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(r.compiled.has_value());
  EXPECT_EQ(r.issues.size(), 1u);
  // The three base nodes and lone: an isolated node is warned about but still has its place in the
  // data order.
  EXPECT_EQ(r.compiled->dataTopoOrder.size(), 4);
}

// A stored blueprint holding a risk node that no rule implements still
// compiles, and the node takes no part in the plan: no rule of it, no wire.
TEST_F(BlueprintCompilerServiceTest, RiskNodeWithoutRuleIsLeftOut) {
  const BlueprintCompileResult r =
      compile(withBase({node("lev", "risk.leverage")}, {wire("w9", "lev", "intent", "ord", "riskInputs")}));
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(r.compiled.has_value());
  // lev is missing here although its wire into riskInputs was accepted. Only the base's kill
  // switch remains.
  EXPECT_EQ(r.compiled->riskNodeIds, QStringList{QStringLiteral("risk")});
  EXPECT_FALSE(r.compiled->riskRules.contains(QStringLiteral("lev")));
  // Every risk node the catalog offers has its rule.
  for (const auto& schema : *BlueprintNodeCatalog::instance().schemas()) {
    // Schemas other than risk nodes need no rule. A risk schema added to the catalog's list
    // without one makes the check below fail.
    if (!schema->isRiskNode) continue;
    EXPECT_TRUE(runtime::RuntimeRiskRules::implementsRule(schema->id)) << schema->id.toStdString();
  }
}

TEST_F(BlueprintCompilerServiceTest, EnglishTextsAreTheFixedOnes) {
  // Words starting with @ are placeholders, filled from the arguments of an issue. Their names
  // must match the argument keys used in the expected issues, such as limit and count.
  const std::pair<const char*, const char*> texts[] = {
      {"compiler_node_count_exceeded", "Node count exceeds limit (@limit): @count"},
      {"compiler_connection_count_exceeded", "Connection count exceeds limit (@limit): @count"},
      {"compiler_graph_snapshot_missing",
       "No main execution graph snapshot was declared. Fell back to the default main graph structure."},
      {"compiler_duplicate_graph_id", "Duplicate graph id detected: @graphId"},
      {"compiler_entry_graph_missing", "Entry graph does not exist: @graphId"},
      {"compiler_main_graph_count_invalid", "Invalid number of main execution graphs. Expected 1, actual @count."},
      {"compiler_duplicate_node_id", "Duplicate node ID found: @nodeId"},
      {"compiler_schema_not_found", "Node schema not found: @schemaId"},
      {"compiler_risk_rule_not_implemented",
       "Risk node @schemaId has no risk rule: it is ignored and changes no order."},
      {"compiler_unknown_node_param", "Node @nodeName contains an unknown parameter: @paramKey"},
      {"compiler_param_type_invalid", "Invalid parameter type: @nodeName.@paramKey expects @expectedType"},
      {"compiler_param_below_min", "Parameter out of range: @nodeName.@paramKey=@value is below minimum @min"},
      {"compiler_param_above_max", "Parameter out of range: @nodeName.@paramKey=@value is above maximum @max"},
      {"compiler_connection_missing_node", "Connection references a missing node: @connectionId"},
      {"compiler_legacy_chart_connection_ignored",
       "Ignored legacy chart compatibility connection: @fromNodeId.@fromPortKey -> @toNodeId.@toPortKey"},
      {"compiler_connection_port_not_found", "Connection port not found: @connectionId"},
      {"compiler_connection_flow_kind_mismatch", "Connection flow kind mismatch: @connectionId"},
      {"compiler_data_type_mismatch_insert_cast",
       "Data type mismatch: @fromType -> @toType, please insert a Cast node for explicit conversion"},
      {"compiler_input_port_no_multi_connection",
       "Input port @nodeId.@portKey does not support multiple connections. Remove duplicate inputs."},
      {"compiler_missing_event_source", "Missing event source node (such as OnBar/OnTimer)."},
      {"compiler_isolated_node_warning", "Isolated node detected. It will not take effect at runtime."},
      {"compiler_data_flow_cycle", "A data-flow cycle exists. The graph must be a DAG to compile."},
      {"compiler_event_flow_cycle_missing_gate",
       "An event-flow cycle exists, but no Gate node was found for throttling protection."},
      {"compiler_event_flow_cycle_with_gate",
       "An event-flow cycle exists. Check the Gate cooldown settings to avoid high-frequency triggering."},
      {"compiler_order_node_without_risk", "Order nodes exist, but no risk-control nodes are configured."},
      {"compiler_order_node_missing_event_input",
       "Order node is missing an event trigger input and will not execute at runtime."},
      {"compiler_order_node_missing_risk_input",
       "Order node is not connected to any risk input, so the order cannot enter the risk-control pipeline."},
      {"compiler_execution_not_map", "Metadata \"execution\" is not a map. Fix or remove it before compiling."},
  };
  for (const auto& [key, text] : texts) {
    EXPECT_EQ(localeUsEn().value(key), QString::fromUtf8(text)) << key;
    // The Chinese wording is not fixed. It only has to exist and to differ from the English, which
    // catches a key left untranslated.
    EXPECT_FALSE(localeZhCn().value(key).isEmpty()) << key;
    EXPECT_NE(localeZhCn().value(key), localeUsEn().value(key)) << key;
  }

  // One finished message, literally.
  const BlueprintCompileResult r = compile(test::largeValidDocument(301, 800));
  ASSERT_FALSE(r.issues.empty());
  EXPECT_EQ(r.issues.front().message, "Node count exceeds limit (300): 301");
}

// The message is finished text made during the compile, not a key looked up on display. Switching
// the language afterwards leaves existing results as they are, and new wording needs a new
// compile.
TEST_F(BlueprintCompilerServiceTest, MessagesKeepTheLanguageTheyWereMadeIn) {
  useLocale(kLocaleZhCn);
  const BlueprintCompileResult r = compile(document({}, {}));
  useLocale(kLocaleEnUs);
  // An empty document gives exactly one issue, so index 0 below is valid and is the missing event
  // source.
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].message, localeZhCn().value("compiler_missing_event_source"));
}

// Layers read from raw graph JSON, since a document built by the model always
// holds exactly its one main layer.
TEST_F(BlueprintCompilerServiceTest, GraphLayerChecksOnLayersReadFromJson) {
  struct LayerCase {
    const char* what;
    const char* layers;  // JSON list of graph objects
    // The id that must be found among the layers. With no layers at all it is not looked up:
    // "nowhere" gives the snapshot warning and no missing entry error.
    const char* entry;
    ExpectedIssues expected;
  };
  // For a repeated id, each layer after the first is reported, so three times g1 gives two errors.
  // The main count is 3 there because a layer without a "kind" is read as main.
  const LayerCase cases[] = {
      {"one main layer", R"([{"id":"graph_main","kind":"main"}])", "graph_main", {}},
      {"no layers", "[]", "nowhere", {warning("compiler_graph_snapshot_missing")}},
      {"a repeated id",
       R"([{"id":"g1","kind":"main"},{"id":"g1","kind":"main"},{"id":"g1"}])",
       "g1",
       {error("compiler_duplicate_graph_id", {{"graphId", "g1"}}), error("compiler_duplicate_graph_id", {{"graphId", "g1"}}),
        error("compiler_main_graph_count_invalid", {{"count", "3"}})}},
      {"a missing entry layer",
       R"([{"id":"g1","kind":"main"}])",
       "g2",
       {error("compiler_entry_graph_missing", {{"graphId", "g2"}})}},
      {"two main layers",
       R"([{"id":"g1","kind":"main"},{"id":"g2","kind":"main"}])",
       "g1",
       {error("compiler_main_graph_count_invalid", {{"count", "2"}})}},
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    useLocale(locale);
    for (const LayerCase& c : cases) {
      SCOPED_TRACE(locale.id().toStdString() + ": " + c.what);
      BlueprintSubgraphList layers;
      // Held in a variable so that the parsed list stays alive while the loop below walks through
      // it.
      const Value list = parse(c.layers);
      for (const Value& layer : list.asList()) layers.push_back(BlueprintSubgraphDocument::fromJson(layer));
      BlueprintCompilerService::Issues issues;
      // Called directly on the layers with a fresh issue list, so the node and wire checks add
      // nothing to the result.
      BlueprintCompilerService::validateGraphLayers(layers, c.entry, issues);
      test::expectIssues(issues, c.expected);
    }
  }
}

// A file's further graphs are carried along for saving but never run or
// shown, so they do not take part in the layer checks.
TEST_F(BlueprintCompilerServiceTest, GraphsKeptFromAFileDoNotCount) {
  // The first g1 is the entry graph and becomes the document. The second g1 and g2 are the two
  // kept graphs. If they took part, there would be an error for the repeated id and one for three
  // main graphs.
  const Value json = parse(R"({"id":"bp","name":"Two","entryGraphId":"g1","graphs":[
      {"id":"g1","kind":"main","nodes":[{"id":"bar","schemaId":"event.on_bar"}],"connections":[]},
      {"id":"g1","kind":"main","nodes":[],"connections":[]},
      {"id":"g2","kind":"main","nodes":[],"connections":[]}]})");
  const BlueprintDocumentPtr doc = BlueprintDocument::fromJson(json);
  ASSERT_EQ(doc->keptGraphs().size(), 2);
  const BlueprintCompileResult r = compile(doc);
  // bar has no wires, which explains this one warning. It does not prevent the plan.
  test::expectIssues(r.issues, {warning("compiler_isolated_node_warning", {}, "bar")});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.compiled->graphs.front().graphId, "g1");
}

TEST_F(BlueprintCompilerServiceTest, CompilingLeavesTheDocumentAsItWas) {
  // Holds spellings and a wire direction that the compiler accepts in their old form: "Above Bar",
  // "Diamond " with a trailing blank, and a wire from order to risk. Any rewriting of these into
  // their current form must stay out of the stored document.
  const BlueprintDocumentPtr doc =
      withBase({node("s", "chart.shapes", Value::object({{"location", "Above Bar"}, {"shape", "Diamond "}}))},
               {wire("w9", "ord", "intent", "risk", "intent")});
  // Encoded before the compile, so the comparison below covers everything that saving would write.
  const QByteArray before = doc->encode();
  const BlueprintCompileResult r = compile(doc);
  EXPECT_EQ(doc->encode(), before);
  // s is isolated, which is only a warning, so a plan exists and can be read on the next line.
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.compiled->document, doc);
}

}  // namespace
}  // namespace kw
