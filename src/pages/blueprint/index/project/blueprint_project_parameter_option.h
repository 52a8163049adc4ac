#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"

#include <QString>

namespace kw {

// One parameter of one node as the project settings list it: exposable,
// and exposed when the blueprint's metadata holds an entry for it.
struct BlueprintProjectParameterOption {
  QString nodeId;
  QString nodeName;  // the schema's title, or the stored one of a protected package
  QString nodeSchemaId;
  BlueprintParamSchema param;
  Value value;
  bool exposed = false;
  QString label;        // the project's label, else the parameter's
  QString description;  // the project's description, else the parameter's

  // Node id, "::", parameter key: unique within a blueprint.
  QString id() const { return nodeId + QStringLiteral("::") + param.key; }
};

}  // namespace kw
