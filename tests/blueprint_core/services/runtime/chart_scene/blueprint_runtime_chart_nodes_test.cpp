// The engine with its own chart nodes: a template's table panel drawn over
// seeded backtest bars, the same on a second run.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "foundation/json_writer.h"
#include "runtime_chart_scene_run.h"
#include "support/blueprint/backtest_candle_generator.h"
#include "support/scoped_locale.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

// The ERROR diagnostics of every step go to `errors`.
Value runScene(const runtime::CompiledBlueprintPtr& plan, const BacktestCandles& candles,
               QStringList* errors = nullptr) {
  return runBacktestChartScene(plan, candles, errors);
}

Value sceneNode(const Value& scene, const QString& layerId, const QString& nodeId) {
  const Value layers = scene.value(QStringLiteral("layers"));
  for (qsizetype i = 0; i < layers.size(); ++i) {
    const Value layer = layers.at(i);
    if (layer.value(QStringLiteral("id")) != Value(layerId)) continue;
    const Value nodes = layer.value(QStringLiteral("nodes"));
    for (qsizetype j = 0; j < nodes.size(); ++j)
      if (nodes.at(j).value(QStringLiteral("id")) == Value(nodeId)) return nodes.at(j);
  }
  return {};
}

TEST(RuntimeChartNodesTest, TemplateTableIsDrawnAndRepeatsExactly) {
  ScopedLocale locale{kLocaleEnUs};
  const BacktestCandles candles = BacktestCandleGenerator::generate(120, 7);
  const auto plan = compilePlan(buildTemplate("tpl_simple_trend_trading"));
  const Value first = runScene(plan, candles);
  EXPECT_EQ(json::writeText(first), json::writeText(runScene(plan, candles)));

  const Value table = sceneNode(first, QStringLiteral("tables"), QStringLiteral("n_trend_table"));
  ASSERT_TRUE(table.isMap()) << json::writeText(first).toStdString();
  EXPECT_EQ(table.value(QStringLiteral("title")), Value("Trend"));
  EXPECT_EQ(table.value(QStringLiteral("layer")), Value("annotation"));
  const Value rows = table.value(QStringLiteral("rows"));
  ASSERT_EQ(rows.size(), 3);
  const char* labels[] = {"EMA21", "EMA55", "ADX"};
  for (qsizetype r = 0; r < rows.size(); ++r) {
    const Value cells = rows.at(r).value(QStringLiteral("cells"));
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.at(0).value(QStringLiteral("text")), Value(labels[r]));
    bool number = false;
    cells.at(1).value(QStringLiteral("text")).toString().toDouble(&number);
    EXPECT_TRUE(number) << json::writeText(cells).toStdString();
  }
}

TEST(RuntimeChartNodesTest, EveryTemplateDrawsTheSameSceneTwice) {
  ScopedLocale locale{kLocaleEnUs};
  const BacktestCandles candles = BacktestCandleGenerator::generate(80, 11);
  for (const char* id : {"tpl_demo_grid_trading", "tpl_simple_trend_trading", "tpl_demo_martingale",
                         "tpl_range_oscillation_trading", "tpl_breakout_trading"}) {
    const auto plan = compilePlan(buildTemplate(id));
    QStringList errors;
    const Value first = runScene(plan, candles, &errors);
    EXPECT_EQ(errors, QStringList{}) << id;
    EXPECT_EQ(json::writeText(first), json::writeText(runScene(plan, candles))) << id;
  }
}

// Each chart node a built-in template lists draws into the scene of a seeded
// run, shown or hidden as the template sets it. Only the order plot styles,
// which mark fills under the order's own node, and a node that no wire
// feeds have no layer node of their own.
TEST(RuntimeChartNodesTest, EveryTemplateChartNodeDrawsWhatItsTemplateLists) {
  ScopedLocale locale{kLocaleEnUs};
  const BacktestCandles candles = BacktestCandleGenerator::generate(320, 42);
  for (const BuiltInTemplateCase& c : kBuiltInTemplateCases) {
    SCOPED_TRACE(c.templateId);
    const BlueprintDocumentPtr document = buildTemplate(c.templateId);
    const Value scene = runScene(compilePlan(document), candles);
    QHash<QString, bool> drawn;  // node id -> shown
    const Value layers = scene.value(QStringLiteral("layers"));
    for (qsizetype i = 0; i < layers.size(); ++i) {
      const Value nodes = layers.at(i).value(QStringLiteral("nodes"));
      for (qsizetype j = 0; j < nodes.size(); ++j)
        drawn.insert(nodes.at(j).value(QStringLiteral("id")).toString(),
                     nodes.at(j).value(QStringLiteral("visible")).toBool());
    }
    QSet<QString> wired;
    for (const BlueprintConnection& wire : document->connections()) wired.insert(wire.toNodeId);
    for (const BlueprintNodePtr& node : document->nodes()) {
      const BlueprintNodeSchemaPtr schema = BlueprintNodeCatalog::instance().schemaById(node->schemaId());
      ASSERT_TRUE(schema) << node->schemaId().toStdString();
      if (schema->category != BlueprintNodeCategory::chart) continue;
      if (schema->id == QStringLiteral("chart.entry_plot") || schema->id == QStringLiteral("chart.exit_plot")) continue;
      if (!wired.contains(node->id())) continue;
      const Value visible = node->params().value(QStringLiteral("visible"));
      ASSERT_TRUE(drawn.contains(node->id())) << node->id().toStdString();
      EXPECT_EQ(drawn.value(node->id()), visible.isNull() || visible.toBool()) << node->id().toStdString();
    }
  }
}

}  // namespace
}  // namespace kw::test
