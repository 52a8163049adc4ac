#pragma once
// The nodes that give a strategy memory (variables, counters, rolling
// windows, last signals, the persistent store) and the small conversions
// and arithmetic tools.
#include "blueprint_core/services/runtime/blueprint_persistent_store.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_evaluators.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "foundation/value.h"

#include <optional>

namespace kw {
class BlueprintNodeInstance;
}

namespace kw::runtime {

// The node's output map, or none when its schema id is not one of these.
// `sharedStore`: the file store paper and live runs share; null in
// backtests and replays, whose persistent nodes use their run's own store.
// With `output` the map is the node's kept one, refilled in place.
std::optional<Value> evaluateStateNode(const Value& inputs, const BlueprintNodeInstance& node, Value& state,
                                       bool eventActive, BlueprintPersistentStore* sharedStore,
                                       RuntimeOutputMap* output = nullptr);
// The evaluator evaluateStateNode runs for nodes of `schemaId`, null for
// none; evaluateStateNodeWith runs it as evaluateStateNode would.
StateEvaluator stateNodeEvaluator(const QString& schemaId);
Value evaluateStateNodeWith(StateEvaluator evaluator, const Value& inputs, const BlueprintNodeInstance& node,
                            Value& state, bool eventActive, BlueprintPersistentStore* sharedStore,
                            RuntimeOutputMap* output);

// The persistent store of one backtest or replay: kept in its runtime state
// as a run-local object, made empty on first use, never written to a file.
BlueprintPersistentStore& runLocalPersistentStore(Value& state);

// A symbol in the form an exchange's contracts use: on "okx" a symbol
// ending in "USDT" becomes "<base>-USDT-SWAP"; elsewhere dashes go and the
// symbol is upper-cased.
QString mapSymbol(const QString& symbol, const QString& exchange);

}  // namespace kw::runtime
