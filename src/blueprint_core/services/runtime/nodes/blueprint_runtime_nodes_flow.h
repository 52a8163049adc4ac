#pragma once
// The event flow family: the sources, which publish their activation, and
// the nodes that pass, split or hold the flow back (edge trigger, if-else,
// gate, once per bar, date range). Their memory changes only on flagged
// evaluations, so a step's data pass leaves it alone.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "foundation/value.h"

#include <optional>

namespace kw::runtime {

namespace detail {
struct RuntimeStep;
}

// The output map of an event source or flow-control node; nothing for a
// node of another family.
std::optional<Value> evaluateEventFlowNode(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                                           const BlueprintNodeInstance& node);

}  // namespace kw::runtime
