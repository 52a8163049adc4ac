#pragma once
// Order intents: what an order or strategy node wants traded, sized from
// its parameters, the position and the capital, and the step's collection
// of them into the records the matchers execute. Nothing here throws or
// reports; unusable values take their defaults.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"

#include <QString>

namespace kw::runtime {

namespace detail {
struct RuntimeStep;
}

// The intent map of an activated order node: its id, kind, symbol, side,
// base quantity, price and an "extra" map of how the size was reached.
// Reads the step's snapshot, time, mode and state; writes only the futures
// backtest margin keys (and the seeded spot cash).
Value buildOrderIntent(detail::RuntimeStep& step, const Value& inputs, const BlueprintNodeInstance& node,
                       const BlueprintNodeSchema& schema);

// A strategy node's intent: its own settings mapped onto the order node
// `targetSchemaId`; an empty map when the catalog has no such schema.
Value buildStrategyOrderIntent(detail::RuntimeStep& step, BlueprintNodeCatalog& catalog, const Value& inputs,
                               const BlueprintNodeInstance& node, const QString& orderType, double priceOffsetPct,
                               double qty, const QString& qtyMode, const QString& targetSchemaId, const QString& side);

}  // namespace kw::runtime
