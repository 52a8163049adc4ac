#pragma once

// The indicator node types and their evaluators. The runtime offers every
// node here first: a result is the node's output for this evaluation, no
// result means the node is not an indicator.

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

class BlueprintIndicatorContext;

class BlueprintIndicatorRegistry {
 public:
  using Evaluator = Value (*)(const BlueprintIndicatorContext&);

  // Evaluates the node when `schemaId` (exact, case included) names an
  // indicator; an unknown id gives nothing and leaves the state untouched.
  static std::optional<Value> evaluateNode(const QString& schemaId, const QString& nodeId, const Value& params,
                                           const Value& inputs, Value& runtimeState);

  // The evaluator of an indicator node type, or null. The table is built on
  // first use and never changes, so any thread may read it.
  static Evaluator evaluatorFor(const QString& schemaId);

  static constexpr int kIndicatorCount = 33;
};

}  // namespace kw
