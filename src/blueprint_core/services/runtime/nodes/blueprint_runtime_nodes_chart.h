#pragma once
// The chart family's dispatch: which of the chart extension's evaluators
// computes a node depends on its schema id alone, so a plan works it out
// once per node (RuntimeNodeEntry::chartEvaluator) and each evaluation goes
// straight to it.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_evaluators.h"
#include "foundation/value.h"

#include <QString>

namespace kw::runtime {

// The place of the evaluator of `schemaId` among the chart evaluators, or
// -1 for an id none of them computes.
int chartNodeEvaluator(const QString& schemaId);

// Whether the node's chart evaluator reads its inputs only through its
// call (ChartNodeCall::input and connected), so that a RuntimeNodeInputs
// serves it: every one. The order plot templates' extension entry takes an
// input map, which for a node with no wire (it has no input port) is one
// kept empty map.
bool chartNodeReadsInputsByKey(const QString& schemaId);

// The chart evaluator at `evaluator` (see chartNodeEvaluator), null for -1.
ChartEvaluator chartEvaluatorAt(int evaluator);

// The output map of the chart evaluator at `evaluator` (see
// chartNodeEvaluator); an empty map for -1.
Value evaluateChartNodeWith(int evaluator, const BlueprintRuntimeChartExtension& chart, const ChartNodeCall& call);

}  // namespace kw::runtime
