#pragma once

#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw {

// A node of a runtime bundle: its neutral id, its type and its parameters.
struct BlueprintRuntimeNodePlan {
  QString id;
  QString schemaId;
  Value params = Value::map();

  // {"id", "schemaId", "params"}.
  Value toJson() const;
  // Throws kw::Error when "params" is not an object.
  static BlueprintRuntimeNodePlan fromJson(const Value& object);
};

using BlueprintRuntimeNodePlanList = std::vector<BlueprintRuntimeNodePlan>;

}  // namespace kw
