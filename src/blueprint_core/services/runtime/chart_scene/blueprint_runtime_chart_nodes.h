#pragma once
// The chart nodes as the engine runs them: each node kind's evaluator in
// its theme file (scene, plots, lines, colours, text shapes, order plots,
// tables), reached through this one dispatch.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"

namespace kw::runtime {

class BlueprintRuntimeChartNodes : public BlueprintRuntimeChartExtension {
 public:
  // Keeps nothing itself: one instance serves every engine.
  static const BlueprintRuntimeChartNodes& shared();

  Value evaluateChartColor(const BlueprintNodeInstance& node) const override;
  Value evaluateChartBackground(const ChartNodeCall& call) const override;
  Value evaluateChartBarColor(const ChartNodeCall& call) const override;
  Value evaluateChartPlot(const ChartNodeCall& call) const override;
  Value evaluateStrategyPlotTrendLine(const ChartNodeCall& call) const override;
  Value evaluateChartFill(const ChartNodeCall& call) const override;
  Value evaluateChartHLine(const ChartNodeCall& call) const override;
  Value evaluateChartLevel(const ChartNodeCall& call) const override;
  Value evaluateChartLine(const ChartNodeCall& call) const override;
  Value evaluateChartBox(const ChartNodeCall& call) const override;
  Value evaluateChartText(const ChartNodeCall& call) const override;
  Value evaluateChartShape(const ChartNodeCall& call) const override;
  Value evaluateChartPlotChar(const ChartNodeCall& call) const override;
  Value evaluateChartTable(const ChartNodeCall& call) const override;
  Value evaluateChartOrderPlotTemplate(const QString& location, const Value& inputs, const BlueprintNodeInstance& node,
                                       const QString& kind) const override;
  void renderOrderPlotTemplate(qint64 executionTimeMs, const BlueprintRuntimeOrderIntent& intent, Value& state,
                               const Value& plotTemplate, double positionQty, double fillPrice) const override;
};

}  // namespace kw::runtime
