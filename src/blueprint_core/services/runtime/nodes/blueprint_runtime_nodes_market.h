#pragma once
// The market family: prices, candles, the account and the position. These
// nodes never fail: backtests read the run's candle data, paper and live runs
// the gateway's snapshot, and both fall back to synthetic numbers (paper and
// live steps record the symbols whose price or candles were invented).
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "foundation/value.h"

namespace kw::runtime {

namespace detail {
struct RuntimeStep;
}

// The output map of a "market." node; an unknown one publishes nothing.
// Given `read`, the node reads its inputs from it instead of from `inputs`.
// `evaluator` is the node's place as marketNodeEvaluator gives it, found
// once per node of a plan (RuntimeNodeEntry::marketEvaluator); -2 looks it
// up.
Value evaluateMarketDataNode(detail::RuntimeStep& step, bool eventActive, const Value& inputs,
                             const BlueprintNodeInstance& node, const RuntimeNodeInputs* read = nullptr,
                             int evaluator = -2);

// The place of the evaluator of `schemaId` among the market evaluators, or
// -1 for an id none of them computes.
int marketNodeEvaluator(const QString& schemaId);

// Whether the schema id is a "market." node: they all read their inputs
// only by key (a symbol, a timeframe) or not at all.
bool marketNodeReadsInputsByKey(const QString& schemaId);

// The snapshot's price when above zero, else the backtest close or the
// synthetic price, which paper and live steps record as invented.
double resolveNodePrice(detail::RuntimeStep& step, const QString& symbol);

// The account's position as published for `symbol`: the flat placeholder
// for a non-map, an empty map or another symbol's position.
Value normalizeAccountSnapshotPositionForSymbol(const Value& position, const QString& symbol);

}  // namespace kw::runtime
