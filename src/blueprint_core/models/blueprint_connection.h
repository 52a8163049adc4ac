#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw {

// A wire from an output port to an input port. End points are not checked
// here: the compiler validates them.
struct BlueprintConnection {
  QString id;
  QString fromNodeId;
  QString fromPortKey;
  QString toNodeId;
  QString toPortKey;
  BlueprintFlowKind flowKind = BlueprintFlowKind::data;

  // {"id", "fromNodeId", "fromPortKey", "toNodeId", "toPortKey", "flowKind"}.
  Value toJson() const;
  // Never fails: texts take any value's text form; a flow kind other than
  // the three exact member names reads as data.
  static BlueprintConnection fromJson(const Value& object);
};

using BlueprintConnectionList = std::vector<BlueprintConnection>;

}  // namespace kw
