#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

using Compiler = BlueprintCompilerService;
using test::eventWire;
using test::node;
using test::wire;

std::vector<std::string> describe(const BlueprintConnectionList& list) {
  std::vector<std::string> out;
  for (const BlueprintConnection& c : list) {
    out.push_back((c.id + u' ' + name(c.flowKind) + u' ' + c.fromNodeId + u'.' + c.fromPortKey + QStringLiteral(" -> ") +
                   c.toNodeId + u'.' + c.toPortKey)
                      .toStdString());
  }
  return out;
}

BlueprintConnection intent(const QString& id, const QString& from, const QString& to) {
  return wire(id, from, "intent", to, "intent");
}

BlueprintConnection riskInput(const QString& id, const QString& risk, const QString& order) {
  return wire(id, risk, "intent", order, "riskInputs");
}

class BlueprintCompilerLegacyTest : public test::CatalogLocaleTest {
 protected:
  // O and F are order-like (an order and a strategy function), R1..R3 risk
  // rules, A a plain value node; X has no schema.
  Compiler::SchemaTable schemas() const {
    BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance();
    Compiler::SchemaTable table;
    table.insert("O", catalog.schemaById("order.place_market"));
    table.insert("F", catalog.schemaById("strategy.close_all"));
    for (const char* r : {"R1", "R2", "R3"}) table.insert(r, catalog.schemaById("risk.kill_switch"));
    table.insert("A", catalog.schemaById("tool.add"));
    return table;
  }
};

TEST_F(BlueprintCompilerLegacyTest, OrderToRiskWiringIsRewrittenOnceAndForAll) {
  struct Case {
    const char* what;
    BlueprintConnectionList in;
    BlueprintConnectionList out;
  };
  const Case cases[] = {
      {"order into risk", {intent("w1", "O", "R1")}, {riskInput("w1", "R1", "O")}},
      {"a strategy function into risk", {intent("w1", "F", "R1")}, {riskInput("w1", "R1", "F")}},
      {"a chain of risk rules",
       {intent("w1", "O", "R1"), intent("w2", "R1", "R2"), intent("w3", "R2", "R3")},
       {riskInput("w1", "R1", "O"), riskInput("w2", "R2", "O"), riskInput("w3", "R3", "O")}},
      {"the chain's head listed last",
       {intent("w1", "R1", "R2"), intent("w2", "O", "R1")},
       {riskInput("w1", "R2", "O"), riskInput("w2", "R1", "O")}},
      {"risk into risk without an order", {intent("w1", "R1", "R2")}, {intent("w1", "R1", "R2")}},
      {"a loop of risk rules",
       {intent("w1", "R1", "R2"), intent("w2", "R2", "R1")},
       {intent("w1", "R1", "R2"), intent("w2", "R2", "R1")}},
      {"a loop of risk rules under an order",
       {intent("w1", "O", "R1"), intent("w2", "R1", "R2"), intent("w3", "R2", "R1")},
       {riskInput("w1", "R1", "O"), riskInput("w2", "R2", "O")}},
      {"a repeated wire",
       {wire("w1", "A", "value", "O", "sideInput"), wire("w2", "A", "value", "O", "sideInput")},
       {wire("w1", "A", "value", "O", "sideInput")}},
      {"a rewrite equal to a stored wire",
       {riskInput("w1", "R1", "O"), intent("w2", "O", "R1")},
       {riskInput("w1", "R1", "O")}},
      {"kinds keep wires apart",
       {wire("w1", "O", "intent", "R1", "intent", BlueprintFlowKind::event), intent("w2", "O", "R1")},
       {wire("w1", "O", "intent", "R1", "intent", BlueprintFlowKind::event), riskInput("w2", "R1", "O")}},
      {"a repeated event wire", {eventWire("e1", "O", "x", "A"), eventWire("e2", "O", "x", "A")},
       {eventWire("e1", "O", "x", "A")}},
      {"an end without schema", {intent("w1", "X", "R1"), intent("w2", "O", "X")},
       {intent("w1", "X", "R1"), intent("w2", "O", "X")}},
      {"order into a value node", {intent("w1", "O", "A")}, {intent("w1", "O", "A")}},
      {"other ports", {wire("w1", "O", "intent", "R1", "in")}, {wire("w1", "O", "intent", "R1", "in")}},
  };
  const Compiler::SchemaTable table = schemas();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlueprintConnectionList once = Compiler::normalizeLegacyOrderRiskConnections(c.in, table);
    EXPECT_EQ(describe(once), describe(c.out));
    EXPECT_EQ(describe(Compiler::normalizeLegacyOrderRiskConnections(once, table)), describe(once));
  }
}

TEST_F(BlueprintCompilerLegacyTest, LegacyDocumentsCompileAsTheirRewrittenForm) {
  // OnBar starts the order; the order's intent runs through two risk rules
  // the old way.
  const BlueprintNodeList nodes = {node("bar", "event.on_bar"), node("O", "order.place_market"),
                                   node("R1", "risk.kill_switch"), node("R2", "risk.max_order_rate")};
  const BlueprintDocumentPtr legacy = test::document(
      nodes, {eventWire("e1", "bar", "out", "O"), intent("w1", "O", "R1"), intent("w2", "R1", "R2")});
  const BlueprintDocumentPtr current = test::document(
      nodes, {eventWire("e1", "bar", "out", "O"), riskInput("w1", "R1", "O"), riskInput("w2", "R2", "O")});

  Compiler compiler(BlueprintNodeCatalog::instance());
  const BlueprintCompileResult a = compiler.compile(legacy);
  const BlueprintCompileResult b = compiler.compile(current);
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.issues.empty());
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(a.compiled->dataTopoOrder, b.compiled->dataTopoOrder);
  EXPECT_EQ(a.compiled->dataTopoOrder, QStringList({"bar", "R1", "R2", "O"}));
  EXPECT_EQ(a.compiled->riskNodeIds, QStringList({"R1", "R2"}));
}

TEST_F(BlueprintCompilerLegacyTest, LegacyInputPortNames) {
  const char* const rows[][3] = {
      {"chart.shapes", "condition", "series"},  {"chart.shapes", "series", "series"},
      {"logic.compare", "a", "left"},           {"logic.compare", "compareValue1", "left"},
      {"logic.compare", "value1", "left"},      {"logic.compare", "b", "right"},
      {"logic.compare", "compareValue2", "right"}, {"logic.compare", "value2", "right"},
      {"logic.compare", "left", "left"},        {"chart.plotchar", "condition", "condition"},
      {"tool.add", "a", "a"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Compiler::normalizeLegacyInputPort(row[0], row[1]), row[2]) << row[0] << " " << row[1];
  }
}

TEST_F(BlueprintCompilerLegacyTest, LegacyChartVisualConnections) {
  BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance();
  struct Row {
    const char* source;
    const char* sourcePort;
    const char* target;
    const char* targetPort;
    bool legacy;
  };
  const Row rows[] = {
      {"chart.plots", "eventOut", "tool.add", "a", true},     {"chart.plots", "uiOut", "tool.add", "a", true},
      {"tool.add", "eventOut", "tool.add", "a", false},       {"tool.add", "value", "chart.hline", "uiIn", true},
      {"tool.add", "value", "tool.add", "uiIn", false},       {"event.on_bar", "out", "chart.plotchar", "eventIn", true},
      {"event.on_bar", "out", "chart.shapes", "eventIn", true}, {"event.on_bar", "out", "chart.plots", "eventIn", true},
      {"event.on_bar", "out", "chart.text", "eventIn", true}, {"event.on_bar", "out", "chart.hline", "eventIn", false},
      {"tool.add", "value", "chart.text", "text", true},      {"tool.add", "value", "chart.shapes", "text", false},
  };
  for (const Row& r : rows) {
    const BlueprintConnection c = wire("w", "s", r.sourcePort, "t", r.targetPort);
    EXPECT_EQ(Compiler::isLegacyChartVisualConnection(c, *catalog.schemaById(r.source), *catalog.schemaById(r.target)),
              r.legacy)
        << r.source << "." << r.sourcePort << " -> " << r.target << "." << r.targetPort;
  }
}

TEST_F(BlueprintCompilerLegacyTest, LegacyMarkerValuesAndRemovedParameters) {
  struct Row {
    const char* schema;
    const char* key;
    Value value;
    std::optional<QString> location;
    std::optional<QString> shape;
  };
  const Row rows[] = {
      {"chart.plotchar", "location", "Above Bar", "abovebar", {}},
      {"chart.shapes", "location", " TOP ", "abovebar", {}},
      {"chart.shapes", "location", "upper", "abovebar", {}},
      {"chart.plotchar", "location", "Below\tBar", "belowbar", {}},
      {"chart.plotchar", "location", "down", "belowbar", {}},
      {"chart.plotchar", "location", "Price", "absolute", {}},
      {"chart.plotchar", "location", "sideways", {}, {}},
      {"chart.plotchar", "location", Value(), {}, {}},
      {"chart.text", "location", "top", {}, {}},
      {"chart.plotchar", "place", "top", {}, {}},
      {"chart.shapes", "shape", "Diamond ", {}, "favorite_sharp"},
      {"chart.shapes", "shape", "flag", {}, "flag_sharp"},
      {"chart.shapes", "shape", "TriangleUp", {}, "north_sharp"},
      {"chart.shapes", "shape", "arrow_circle_down_sharp", {}, "south_sharp"},
      {"chart.shapes", "shape", "labelDown", {}, "label_sharp"},
      {"chart.shapes", "shape", "text", {}, "close_sharp"},
      {"chart.shapes", "shape", "arrowdrop_up", {}, "arrow_drop_up_sharp"},
      {"chart.shapes", "shape", "ArrowDropDown", {}, "arrow_drop_down_sharp"},
      {"chart.shapes", "shape", " Grade_Sharp ", {}, "grade_sharp"},
      {"chart.shapes", "shape", "arrow up", {}, {}},
      {"chart.shapes", "shape", "thumb_up_off_alt_sharp", {}, {}},
      {"chart.plotchar", "shape", "flag", {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.schema) + "." + r.key + " = " + r.value.debugString().toStdString());
    EXPECT_EQ(Compiler::normalizeLegacyChartMarkerLocationForSchema(r.schema, r.key, r.value), r.location);
    EXPECT_EQ(Compiler::normalizeLegacyChartShapeForSchema(r.schema, r.key, r.value), r.shape);
  }

  for (const char* key : {"char", "textColor", "size"}) EXPECT_TRUE(Compiler::isLegacyRemovedChartParam(key, "chart.plotchar"));
  for (const char* key : {"text", "textColor"}) EXPECT_TRUE(Compiler::isLegacyRemovedChartParam(key, "chart.shapes"));
  EXPECT_FALSE(Compiler::isLegacyRemovedChartParam("size", "chart.shapes"));
  EXPECT_FALSE(Compiler::isLegacyRemovedChartParam("char", "chart.text"));
}

}  // namespace
}  // namespace kw
