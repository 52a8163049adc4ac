#pragma once
// The evaluators of the flow, logic, state and chart families, as a plan's entry
// keeps them: which one computes a node depends on its schema id alone, so
// it is found once per node of a plan and called straight away at each
// step, its output built where the caller keeps it. Null: the family does
// not compute the node.
#include "foundation/value.h"

namespace kw {
class BlueprintNodeInstance;
}

namespace kw::runtime {

class BlueprintRuntimeChartExtension;
class RuntimeNodeInputs;
struct ChartNodeCall;

namespace detail {
struct RuntimeStep;
struct LogicCall;
struct StateCall;
}  // namespace detail

using EventFlowEvaluator = Value (*)(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                                     const BlueprintNodeInstance& node, const RuntimeNodeInputs* read);
using LogicEvaluator = Value (*)(const detail::LogicCall& call);
using StateEvaluator = Value (*)(const detail::StateCall& call);
using ChartEvaluator = Value (*)(const BlueprintRuntimeChartExtension& chart, const ChartNodeCall& call);

}  // namespace kw::runtime
