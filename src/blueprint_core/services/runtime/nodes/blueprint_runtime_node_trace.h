#pragma once
// One node evaluation as the debug trace records it.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include <QString>
#include <optional>

namespace kw::runtime {

struct BlueprintRuntimeNodeTrace {
  QString nodeId;
  QString nodeName;
  QString schemaId;
  QString category;
  QString phase;  // "data_prepass", "event_flow", "risk_refresh", "chart_refresh", "chart_force_refresh"
  bool eventActive = false;
  qint64 elapsedUs = 0;
  std::optional<bool> conditionMatched;
  bool emittedIntent = false;
  bool sideEffectTriggered = false;
  Value inputs = Value::map();
  Value outputs = Value::map();

  // The twelve keys in member order; inputs and outputs normalised again.
  Value toJson() const;
  // Throws kw::Error when "elapsedUs", "inputs" or "outputs" has the wrong
  // kind.
  static BlueprintRuntimeNodeTrace fromJson(const Value& object);
};

// The trace of one evaluation: the condition read from "condition",
// "result" or "trueOut"/"falseOut"; an intent when "intent" is a map; a
// side effect when "eventOut" or "_visualUpdated" holds. Inputs and outputs
// are copied, so later changes to the node outputs do not reach it.
BlueprintRuntimeNodeTrace buildNodeTrace(qint64 elapsedUs, bool eventActive, const Value& inputs,
                                         const BlueprintNodeInstance& node, const Value& outputs,
                                         const QString& phase, const BlueprintNodeSchema& schema);

// A JSON-safe copy for traces: scalars as they are, maps and lists copied
// at every depth, series as lists of their numbers, anything else its text.
Value normalizeDebugValue(const Value& value);
// None stays none; truth values; numbers unless zero; the texts
// "true"/"1"/"false"/"0" trimmed in any case; anything else none.
std::optional<bool> toNullableBool(const Value& value);

}  // namespace kw::runtime
