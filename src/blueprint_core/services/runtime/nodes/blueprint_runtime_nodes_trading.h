#pragma once
// The nodes that trade: order nodes and the strategy functions build an
// intent when an active event path reaches them, apply the risk rules wired
// to them and publish what survives on "intent"; risk nodes publish the
// descriptor those rules read. None of them acts in the data pass.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "foundation/value.h"

#include <optional>

namespace kw::runtime {

namespace detail {
struct RuntimeStep;
}

// The node's output map, or none when its schema id is not one of these.
// `catalog` gives the order node schemas the strategy functions build on.
// A node that tradingNodeReadsInputsByKey names reads its inputs from
// `read` when given, instead of from `inputs`. `evaluator` is the node's
// place as tradingNodeEvaluator gives it, found once per node of a plan
// (RuntimeNodeEntry::tradingEvaluator); -2 looks it up.
std::optional<Value> evaluateTradingNode(detail::RuntimeStep& step, BlueprintNodeCatalog& catalog, bool eventActive,
                                         const Value& inputs, const BlueprintNodeInstance& node,
                                         const BlueprintNodeSchema& schema, const RuntimeNodeInputs* read = nullptr,
                                         int evaluator = -2);
// evaluateTradingNode with the place of a node's evaluator found
// (tradingNodeEvaluator, at least 0): the output built where the caller
// keeps it.
Value evaluateTradingNodeWith(int evaluator, detail::RuntimeStep& step, BlueprintNodeCatalog& catalog, bool eventActive,
                              const Value& inputs, const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema,
                              const RuntimeNodeInputs* read);

// The place of the evaluator of `schemaId` among the trading evaluators,
// or -1 for an id none of them computes.
int tradingNodeEvaluator(const QString& schemaId);

// Whether the evaluator at that place is a risk node's: its output (the
// descriptor and a fixed message) follows from the node's inputs, params
// and schema alone, whatever the event path or the run's state.
bool tradingEvaluatorDescribesRisk(int evaluator);
// Whether the evaluator at that place is a strategy function, block or
// order node that, without an event, answers why it does not act and
// reads or writes nothing else.
bool tradingEvaluatorIdleWithoutEvent(int evaluator);

// Whether the schema id is one of these nodes: the strategy function, block
// and order nodes read their condition by key and, only when they act, their
// whole input map; a risk node reads the entries it describes by the keys
// of the map.
bool tradingNodeReadsInputsByKey(const QString& schemaId);

}  // namespace kw::runtime
