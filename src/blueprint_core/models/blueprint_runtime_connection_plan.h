#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_enums.h"
#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw {

// A wire of a runtime bundle, between neutral node ids.
struct BlueprintRuntimeConnectionPlan {
  QString id;
  QString fromNodeId;
  QString fromPortKey;
  QString toNodeId;
  QString toPortKey;
  BlueprintFlowKind flowKind = BlueprintFlowKind::data;

  BlueprintConnection toConnection() const;

  // {"id", "fromNodeId", "fromPortKey", "toNodeId", "toPortKey", "flowKind"}.
  Value toJson() const;
  static BlueprintRuntimeConnectionPlan fromJson(const Value& object);
};

using BlueprintRuntimeConnectionPlanList = std::vector<BlueprintRuntimeConnectionPlan>;

}  // namespace kw
