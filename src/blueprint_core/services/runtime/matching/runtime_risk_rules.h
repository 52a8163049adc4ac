#pragma once

// The risk rules an order or strategy node applies to the intent it built.
// A risk node publishes a descriptor (its id, schema id, params and inputs)
// that reaches the order node's "riskInputs"; the rules run in wire order,
// each passing the intent, returning a changed copy, or refusing it, and
// the first refusal ends the chain. No rule throws: unusable parameters take
// their defaults and a refusal is a result, not an error.

#include "foundation/value.h"

#include <QSet>
#include <QString>

namespace kw {
class BlueprintNodeInstance;
struct BlueprintNodeSchema;
}  // namespace kw

namespace kw::runtime {

class RuntimeNodeInputs;

// The order nodes that the rate rules have counted in the running step, as
// "<risk node id>\n<order node id>": two event walks that reach one order
// node in one step make one order, so it counts once.
using RuntimeRiskStepCounts = QSet<QString>;

struct RuntimeRiskResult {
  Value intent;     // the intent as the rules left it; null when refused
  QString message;  // already translated

  bool accepted() const { return intent.isMap(); }
};

class RuntimeRiskRules {
 public:
  // Quantities within this of a limit count as at the limit.
  static constexpr double kQuantityEpsilon = 1e-7;

  // Applies the descriptors on the input "riskInputs" in turn to a copy of
  // the intent; with none the intent passes with "Risk passed". The intent
  // map and its extra are never changed in place. With `stepCounts`, a rate
  // rule counts the order node `orderNodeId` once in the step they belong to.
  static RuntimeRiskResult applyAttachedRiskRules(const Value& inputs, const Value& intent, qint64 nowMs, Value& state,
                                                  const QString& orderNodeId = {},
                                                  RuntimeRiskStepCounts* stepCounts = nullptr);
  // One rule by its schema id; an unknown id passes.
  static RuntimeRiskResult applyRiskRuleWithConfig(const Value& riskInputs, const Value& intent, qint64 nowMs,
                                                   const Value& params, const QString& riskNodeId, Value& state,
                                                   const QString& riskSchemaId, const QString& orderNodeId = {},
                                                   RuntimeRiskStepCounts* stepCounts = nullptr);
  // Whether a rule of that schema id exists; a risk node without one would
  // pass every intent unchanged.
  static bool implementsRule(const QString& riskSchemaId);

  // The descriptors a "riskInputs" value holds: of a list each map marked
  // "__riskDescriptor", in order; any other value itself under that test.
  static Value extractRiskDescriptors(const Value& value);
  // {"__riskDescriptor": true, "riskNodeId", "riskSchemaId", "params" (a
  // copy), "inputs" (a copy without "__connectedPorts" and "intent")}. A
  // node whose inputs are the same to the bit as at its last call gets that
  // call's descriptor again (under copy-on-write).
  static Value buildRiskDescriptor(const Value& inputs, const BlueprintNodeInstance& node,
                                   const BlueprintNodeSchema& schema);
  // The same from a view of the inputs: read by the keys of its layout,
  // with no input map made, when it has one.
  static Value buildRiskDescriptor(const RuntimeNodeInputs& inputs, const BlueprintNodeInstance& node,
                                   const BlueprintNodeSchema& schema);
  // The same without a copy for a caller that only reads it at once: the
  // descriptor kept from the node's last call (valid until the next
  // descriptor is built), or `made` holding a new one.
  static const Value& riskDescriptor(const RuntimeNodeInputs& inputs, const BlueprintNodeInstance& node,
                                     const BlueprintNodeSchema& schema, Value& made);

  // A live close-all market order may go with quantity 0: the run's own
  // book can read flat while the exchange still holds the position.
  static bool shouldBypassMinQtyForLiveCloseAll(const Value& intent, const Value& state);
};

}  // namespace kw::runtime
