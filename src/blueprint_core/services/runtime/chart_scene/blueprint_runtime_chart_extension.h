#pragma once
// The chart-node evaluators: each returns the node's output map and keeps
// what the node draws in the state's chart scene ("chart.visual.scene").
// Only the text-shape writer reads the call's side-effect switch (or the
// state's "_chart.visual.suppressSideEffects"); the event-gated nodes draw
// nothing without their event. The engine holds one
// implementation: BlueprintRuntimeChartNodes, or the stand-in in tests.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw::runtime {

struct BlueprintRuntimeOrderIntent;

// One chart node's evaluation. "__connectedPorts" of the inputs tells
// wired inputs from unwired ones. The evaluators read the inputs through
// input() and connected(): in a backtest step whose sources all answer the
// engine hands them by key (`read`) with no map made, and `inputs` is then
// empty; the order plot templates, whose entry below takes the map, are
// always handed it.
struct ChartNodeCall {
  bool eventActive = false;
  const Value& inputs;
  const BlueprintNodeInstance& node;
  qint64 stepTimeMs = 0;
  Value& state;
  const RuntimeNodeInputs* read = nullptr;
  // The data pass computes an event-driven chart node's outputs before the
  // walks, which draw it: a text-shape writer then draws nothing, as it
  // does while the state's "_chart.visual.suppressSideEffects" reads true.
  bool suppressSideEffects = false;

  // What the input map holds under `key`, null when nothing.
  const Value& input(const Key& key) const { return nodeInput(inputs, read, key); }
  // Whether the port is among the inputs' "__connectedPorts".
  bool connected(const QString& port) const;
  // The whole input map, made when the inputs come by key: for the rare
  // evaluator that hands it on.
  const Value& inputMap() const { return read ? read->map() : inputs; }
};

class BlueprintRuntimeChartExtension {
 public:
  virtual ~BlueprintRuntimeChartExtension() = default;

  virtual Value evaluateChartColor(const BlueprintNodeInstance& node) const;
  virtual Value evaluateChartBackground(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartBarColor(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartPlot(const ChartNodeCall& call) const = 0;
  virtual Value evaluateStrategyPlotTrendLine(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartFill(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartHLine(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartLevel(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartLine(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartBox(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartText(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartShape(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartPlotChar(const ChartNodeCall& call) const = 0;
  virtual Value evaluateChartTable(const ChartNodeCall& call) const = 0;
  // "location" is "abovebar" for entry plots, "belowbar" for exit plots;
  // `kind` "entry" or "exit". Outputs "plotRef" and "plotTemplate".
  virtual Value evaluateChartOrderPlotTemplate(const QString& location, const Value& inputs,
                                               const BlueprintNodeInstance& node, const QString& kind) const;
  // Draws an executed order's markers for the bar at `executionTimeMs` into
  // the scene layer "orderPlots" when the template is visible.
  virtual void renderOrderPlotTemplate(qint64 executionTimeMs, const BlueprintRuntimeOrderIntent& intent, Value& state,
                                       const Value& plotTemplate, double positionQty, double fillPrice) const = 0;

  // False for absent values and texts blank after trimming.
  static bool hasUsableInputValue(const Value& value);
  // A time in milliseconds from a number or text: integer parts above
  // 99,999,999,999 are milliseconds, smaller positive ones seconds; other
  // texts are read as a date and time ("2024-01-02 03:04", local when no
  // zone is given). Nothing for null, empty, non-positive or unparsable.
  static std::optional<qint64> resolveChartRangeTimestamp(const Value& value);
};

// Draws nothing: every evaluator returns an empty output map except the
// colour and the order plot templates, whose outputs other nodes read.
class BlueprintRuntimeChartStandIn : public BlueprintRuntimeChartExtension {
 public:
  Value evaluateChartBackground(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartBarColor(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartPlot(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateStrategyPlotTrendLine(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartFill(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartHLine(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartLevel(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartLine(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartBox(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartText(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartShape(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartPlotChar(const ChartNodeCall&) const override { return Value::map(); }
  Value evaluateChartTable(const ChartNodeCall&) const override { return Value::map(); }
  void renderOrderPlotTemplate(qint64, const BlueprintRuntimeOrderIntent&, Value&, const Value&, double,
                               double) const override {}
};

}  // namespace kw::runtime
