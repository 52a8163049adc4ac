#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "support/value_copies.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <deque>

namespace kw {
namespace {

using test::BuiltInTemplateCase;

QStringList textsOf(const Value& list) {
  QStringList out;
  for (const Value& v : list.asList()) out << v.toString();
  return out;
}

QStringList keysOf(const Value& map) {
  QStringList out;
  for (const auto& [key, v] : map.asMap()) out << key;
  return out;
}

BlueprintCompileResult compileTemplate(const char* templateId) {
  BlueprintCompilerService compiler(BlueprintNodeCatalog::instance());
  return compiler.compile(test::buildTemplate(templateId));
}

void expectNoError(const BlueprintCompileResult& result, const char* templateId) {
  for (const BlueprintCompileIssue& issue : result.issues) {
    EXPECT_NE(issue.severity, BlueprintIssueSeverity::error)
        << templateId << ": " << issue.message.toStdString() << " (node " << issue.nodeId.value_or("-").toStdString()
        << ", connection " << issue.connectionId.value_or("-").toStdString() << ")";
  }
  EXPECT_TRUE(result.ok) << templateId;
}

class BuiltInTemplateCompileTest : public test::CatalogLocaleTest,
                                   public ::testing::WithParamInterface<BuiltInTemplateCase> {};

TEST_P(BuiltInTemplateCompileTest, CompilesWithoutErrors) {
  const BuiltInTemplateCase& c = GetParam();
  const BlueprintCompileResult result = compileTemplate(c.templateId);
  expectNoError(result, c.templateId);
  ASSERT_TRUE(result.compiled);
  // The only warnings: the parameters the catalog does not declare, and the
  // breakout template's channel label, which is deliberately left unwired.
  QStringList warned;
  for (const BlueprintCompileIssue& issue : result.issues) {
    EXPECT_EQ(issue.severity, BlueprintIssueSeverity::warning);
    warned << issue.nodeId.value_or("-");
  }
  QStringList expected;
  for (const QString& param : test::unknownTemplateParams(c.templateId)) expected << param.section('.', 0, 0);
  if (QString::fromUtf8(c.templateId) == "tpl_breakout_trading") expected << "n_break_level_text";
  warned.sort();
  expected.sort();
  EXPECT_EQ(warned, expected);
}

// The plan invariants every template must satisfy.
TEST_P(BuiltInTemplateCompileTest, PlanOrdersDataForwardAndReachesWhatTheEventWiresReach) {
  const BuiltInTemplateCase& c = GetParam();
  const BlueprintCompileResult result = compileTemplate(c.templateId);
  ASSERT_TRUE(result.ok && result.compiled) << c.templateId;
  const CompiledBlueprint& plan = *result.compiled;
  const BlueprintDocumentPtr& document = plan.document;

  // Every node once.
  ASSERT_EQ(plan.dataTopoOrder.size(), static_cast<qsizetype>(document->nodes().size()));
  QHash<QString, int> position;
  for (int i = 0; i < plan.dataTopoOrder.size(); ++i) position.insert(plan.dataTopoOrder[i], i);
  EXPECT_EQ(position.size(), plan.dataTopoOrder.size());
  for (const BlueprintNodePtr& n : document->nodes()) EXPECT_TRUE(position.contains(n->id())) << n->id().toStdString();

  // Every data wire points forward.
  QHash<QString, QStringList> eventTargets;
  for (const BlueprintConnection& wire : document->connections()) {
    if (wire.flowKind == BlueprintFlowKind::data) {
      EXPECT_LT(position.value(wire.fromNodeId), position.value(wire.toNodeId)) << wire.id.toStdString();
    } else {
      eventTargets[wire.fromNodeId] << wire.toNodeId;
    }
  }

  // Each event source reaches exactly the nodes its event wires reach.
  BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance();
  QStringList sources;
  QStringList riskNodes;
  for (const BlueprintNodePtr& n : document->nodes()) {
    const BlueprintNodeSchemaPtr schema = catalog.schemaForNode(*n);
    if (schema->isEventSource) sources << n->id();
    if (schema->isRiskNode) riskNodes << n->id();
  }
  EXPECT_EQ(keysOf(plan.eventSubscriptions), sources);
  for (const QString& source : sources) {
    QSet<QString> reached;
    std::deque<QString> queue{source};
    while (!queue.empty()) {
      const QString at = queue.front();
      queue.pop_front();
      for (const QString& next : eventTargets.value(at)) {
        if (next == source || reached.contains(next)) continue;
        reached.insert(next);
        queue.push_back(next);
      }
    }
    const QStringList subscribed = textsOf(plan.eventSubscriptions.value(source));
    EXPECT_EQ(QSet<QString>(subscribed.begin(), subscribed.end()), reached) << source.toStdString();
    EXPECT_EQ(subscribed.size(), reached.size()) << source.toStdString();
  }

  // One risk rule per risk node: a copy of its parameters.
  EXPECT_EQ(plan.riskNodeIds, riskNodes);
  EXPECT_EQ(keysOf(plan.riskRules), riskNodes);
  for (const BlueprintNodePtr& n : document->nodes()) {
    if (!riskNodes.contains(n->id())) continue;
    EXPECT_EQ(plan.riskRules.value(n->id()), n->params()) << n->id().toStdString();
    EXPECT_TRUE(test::writesStayInTheCopy(plan.riskRules.value(n->id()), n->params()));
  }

  // The listed project parameters, with their values, labels and types.
  const Value entries = document->metadata().value("customParameters");
  ASSERT_EQ(static_cast<qsizetype>(plan.exposedParameters.size()), entries.size());
  for (size_t i = 0; i < plan.exposedParameters.size(); ++i) {
    const BlueprintExposedParameter& p = plan.exposedParameters[i];
    const Value entry = entries.at(static_cast<qsizetype>(i));
    const std::string where = entry.value("id").toString().toStdString();
    EXPECT_EQ(Value(p.nodeId), entry.value("nodeId")) << where;
    EXPECT_EQ(Value(p.paramKey), entry.value("paramKey")) << where;
    EXPECT_EQ(Value(p.nodeSchemaId), entry.value("nodeSchemaId")) << where;
    EXPECT_EQ(Value(p.label), entry.value("label")) << where;
    EXPECT_EQ(Value(p.description), entry.value("description")) << where;
    EXPECT_EQ(p.value, entry.value("value")) << where;
    EXPECT_EQ(p.defaultValue, entry.value("value")) << where;
    // The catalog's type of the parameter is the type the entry states.
    EXPECT_EQ(Value(p.type), entry.value("type")) << where;
  }
  ASSERT_EQ(plan.graphs.size(), 1u);
  EXPECT_EQ(plan.graphs.front().dataTopoOrder, plan.dataTopoOrder);
}

INSTANTIATE_TEST_SUITE_P(BuiltIns, BuiltInTemplateCompileTest, ::testing::ValuesIn(test::kBuiltInTemplateCases),
                         [](const auto& info) { return std::string(info.param.templateId); });

// The grid template's plan, worked out by hand from its node and wire
// tables: Kahn's order with a first-in first-out ready list, the one event
// source walked breadth first, and the two order-validation nodes.
class GridTemplatePlanTest : public test::CatalogLocaleTest {};

TEST_F(GridTemplatePlanTest, IsThePlanWorkedOutByHand) {
  const BlueprintCompileResult result = compileTemplate("tpl_demo_grid_trading");
  ASSERT_TRUE(result.ok && result.compiled);
  const CompiledBlueprint& plan = *result.compiled;

  // Ready from the start (no data inputs), in document order; then as the
  // wires release them.
  const QStringList order = {
      "n_grid_onbar",      "n_grid_symbol",     "n_grid_entry_plot", "n_grid_exit_plot",   "n_grid_entry_risk",
      "n_grid_close_risk", "n_grid_ohlcv",      "n_grid_position",   "n_grid_bb",          "n_grid_buy_level",
      "n_grid_sell_level", "n_grid_plot_upper", "n_grid_plot_middle", "n_grid_plot_lower", "n_grid_zone_box",
      "n_grid_buy_cond",   "n_grid_level_buy",  "n_grid_exit_cond",  "n_grid_level_sell",  "n_grid_table",
      "n_grid_fill_band",  "n_grid_edge_buy",   "n_grid_entry",      "n_grid_buy_marker",  "n_grid_edge_exit",
      "n_grid_close",      "n_grid_exit_marker"};
  EXPECT_EQ(plan.dataTopoOrder, order);

  EXPECT_EQ(plan.eventSubscriptions,
            Value::object({{"n_grid_onbar", Value(ValueList{"n_grid_symbol", "n_grid_edge_buy", "n_grid_edge_exit",
                                                            "n_grid_table", "n_grid_entry", "n_grid_close"})}}));

  EXPECT_EQ(plan.riskNodeIds, QStringList({"n_grid_entry_risk", "n_grid_close_risk"}));
  EXPECT_EQ(plan.riskRules, Value::object({{"n_grid_entry_risk", Value::object({{"minQty", 1e-7}})},
                                           {"n_grid_close_risk", Value::object({{"minQty", 1e-7}})}}));

  struct Expected {
    const char* nodeId;
    const char* paramKey;
    const char* label;
    const char* type;
    Value value;
  };
  const Expected exposed[] = {
      {"n_grid_onbar", "timeframe", "Timeframe", "select", "15m"},
      {"n_grid_ohlcv", "limit", "OHLCV Bars", "integer", 240},
      {"n_grid_bb", "period", "Bollinger Period", "integer", 20},
      {"n_grid_entry", "orderType", "Entry Order Type", "select", "market"},
      {"n_grid_entry", "qtyMode", "Entry Value Mode", "select", "percent"},
      {"n_grid_entry", "qty", "Entry Value", "number", 30.0},
      {"n_grid_entry", "limitOffsetPct", "Entry Limit Offset (%)", "number", 0.05},
      {"n_grid_close", "orderType", "Exit Order Type", "select", "market"},
      {"n_grid_close", "limitOffsetPct", "Exit Limit Offset (%)", "number", 0.05},
      {"n_grid_table", "visible", "Show Table", "boolType", false},
      {"n_grid_entry_risk", "minQty", "Minimum Entry Quantity", "number", 1e-7},
      {"n_grid_close_risk", "minQty", "Minimum Exit Quantity", "number", 1e-7},
  };
  ASSERT_EQ(plan.exposedParameters.size(), std::size(exposed));
  BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance();
  for (size_t i = 0; i < std::size(exposed); ++i) {
    const BlueprintExposedParameter& p = plan.exposedParameters[i];
    const Expected& e = exposed[i];
    EXPECT_EQ(p.nodeId, e.nodeId);
    EXPECT_EQ(p.paramKey, e.paramKey);
    EXPECT_EQ(p.label, e.label);
    EXPECT_EQ(p.type, e.type);
    EXPECT_EQ(p.value, e.value) << e.nodeId << "::" << e.paramKey;
    EXPECT_EQ(p.defaultValue, e.value) << e.nodeId << "::" << e.paramKey;
    // Name, options and bounds come from the catalog, not from the entry.
    BlueprintNodePtr node;
    for (const BlueprintNodePtr& n : plan.document->nodes()) {
      if (n->id() == p.nodeId) node = n;
    }
    ASSERT_TRUE(node);
    const BlueprintNodeSchemaPtr schema = catalog.schemaForNode(*node);
    ASSERT_TRUE(schema);
    EXPECT_EQ(p.nodeSchemaId, schema->id);
    EXPECT_EQ(p.nodeName, schema->title);
    for (const BlueprintParamSchemaPtr& param : schema->params) {
      if (param->key != p.paramKey) continue;
      EXPECT_EQ(p.options, param->options) << e.nodeId << "::" << e.paramKey;
      EXPECT_EQ(p.min, param->min) << e.nodeId << "::" << e.paramKey;
      EXPECT_EQ(p.max, param->max) << e.nodeId << "::" << e.paramKey;
    }
  }
  EXPECT_EQ(plan.exposedParameters.front().options, QStringList({"1s", "1m", "5m", "15m", "1h"}));
}

}  // namespace
}  // namespace kw
