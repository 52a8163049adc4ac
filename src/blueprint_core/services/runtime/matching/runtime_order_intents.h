#pragma once
// Order intents: what an order or strategy node wants traded, sized from
// its parameters, the position and the capital, and the step's collection
// of them into the records the matchers execute. Nothing here throws or
// reports; unusable values take their defaults.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "foundation/value.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kw::runtime {

struct RuntimePreparedContext;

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
// `targetSchemaId`; an empty map when the catalog has no such schema. The
// references on the node's "plot" are left to the caller to attach.
Value buildStrategyOrderIntent(detail::RuntimeStep& step, BlueprintNodeCatalog& catalog, const Value& inputs,
                               const BlueprintNodeInstance& node, const QString& orderType, double priceOffsetPct,
                               double qty, const QString& qtyMode, const QString& targetSchemaId, const QString& side);

// "limit" when the text, trimmed and lower-cased, is "limit" (so "Limit "
// is a limit order); anything else, unknown types included, is "market".
QString normalizeRuntimeOrderType(const Value& value);

// Copies a node's parameters into an intent's extra map, each under its own
// key, but never over a key extra already holds (what the engine computed)
// nor one of `reserved` (what the engine adds afterwards): a document
// cannot resize an order or raise its leverage through a parameter.
void copyNodeParamsIntoExtra(Value& extra, const Value& params, const QStringList& reserved = {});

// A wired side: true or a positive number buys, false or a negative one
// sells; the texts "buy", "long", "多" and "sell", "short", "空" in any case
// and padding. Anything else is no side (the empty text).
QString normalizeInputSide(const Value& value);

// A trend as 1, 0 or -1: numbers by their sign, true 1, the texts "B",
// "BUY", "LONG", "UP", "BULL" 1 and "S", "SELL", "SHORT", "DOWN", "BEAR" -1
// in any case and padding; anything else 0.
int resolveStrategyTrendCode(const Value& value);

// Remembers the intent an order or strategy node just output. A node keeps
// the latest intent it produced in the step: a later evaluation without
// one (a false branch, a second walk) does not take it back.
// Only order and strategy nodes produce one: the engine asks after every
// node, so the test is in line.
inline bool producesNodeIntent(const BlueprintNodeSchema& schema) {
  return schema.category == BlueprintNodeCategory::order || schema.category == BlueprintNodeCategory::function;
}
// `place`, when given, is where the node's intent stood in its outputs the
// last time (see placedGet): a kept output map keeps its keys' order.
void keepLatestNodeIntent(detail::RuntimeStep& step, const QString& nodeId, const Value& outputs,
                          std::uint32_t* place = nullptr);
inline void keepLatestNodeIntent(detail::RuntimeStep& step, const QString& nodeId, const BlueprintNodeSchema& schema,
                                 const Value& outputs) {
  if (producesNodeIntent(schema)) keepLatestNodeIntent(step, nodeId, outputs);
}

// The ids of the plan's order and strategy nodes in the order the step's
// intents are collected, made once per plan.
const std::vector<Key>& intentNodeOrder(const RuntimePreparedContext& prepared);

// The step's intents as records, in the order the matchers execute them:
// the last order or strategy node of the last graph first; of two intents
// with one id only the later node's. Each carries copies of the order plot
// templates its references name.
std::vector<BlueprintRuntimeOrderIntent> collectOrderIntents(const detail::RuntimeStep& step);

}  // namespace kw::runtime
