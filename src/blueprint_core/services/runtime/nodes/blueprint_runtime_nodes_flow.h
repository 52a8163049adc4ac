#pragma once
// The event flow family: the sources, which publish their activation, and
// the nodes that pass, split or hold the flow back (edge trigger, if-else,
// gate, once per bar, date range). Their memory changes only on flagged
// evaluations, so a step's data pass leaves it alone.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_evaluators.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "foundation/value.h"

#include <optional>

namespace kw::runtime {

namespace detail {
struct RuntimeStep;
}

// The output map of an event source or flow-control node; nothing for a
// node of another family. A node that flowNodeReadsInputsByKey names reads
// its inputs from `read` when given, instead of from `inputs`.
std::optional<Value> evaluateEventFlowNode(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                                           const BlueprintNodeInstance& node, const RuntimeNodeInputs* read = nullptr);
// The evaluator evaluateEventFlowNode runs for nodes of `schemaId`, null
// for none; called as it is, it gives the same output.
EventFlowEvaluator eventFlowNodeEvaluator(const QString& schemaId);

// Whether the schema id is one of the flow-control nodes that read their
// inputs only by key (a condition, or nothing at all), or an event source
// whose output reads none.
bool flowNodeReadsInputsByKey(const QString& schemaId);

// Whether the evaluator is one that, without an event, gives the output of
// a node that does not fire and writes nothing (an edge trigger, an
// if-else, a gate, a once-per-bar).
bool flowEvaluatorIdleWithoutEvent(EventFlowEvaluator evaluator);

}  // namespace kw::runtime
