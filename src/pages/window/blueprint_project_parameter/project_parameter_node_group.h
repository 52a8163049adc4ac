#pragma once
// The picker's model: the active blueprint's parameter options grouped by
// node, the search over them, and the short preview of a value.

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"

#include <QString>

#include <vector>

namespace kw {

class PropertyPanelController;

// One node's parameter options, in their given order; the node's id, name
// and schema id are those of its first option.
struct ProjectParameterNodeGroup {
  QString nodeId;
  QString nodeName;
  QString nodeSchemaId;
  std::vector<BlueprintProjectParameterOption> options;

  // How many of the node's options are exposed.
  int selectedCount() const;
};

// The options by node id, the nodes in the order their ids first occur.
std::vector<ProjectParameterNodeGroup> groupProjectParameterOptions(
    const std::vector<BlueprintProjectParameterOption>& options);

// The groups whose node (name, id, schema id) or any parameter (key, schema
// label, schema description, type name) holds the search text, trimmed and
// compared without case; a kept group keeps all its options. A blank search
// keeps every group.
std::vector<ProjectParameterNodeGroup> filterProjectParameterGroups(std::vector<ProjectParameterNodeGroup> groups,
                                                                    const QString& search);

// The option as the panel lists it now (same node id and key), else the
// option itself.
BlueprintProjectParameterOption latestProjectParameterOption(const PropertyPanelController& panel,
                                                             const BlueprintProjectParameterOption& option);

// The type word a row shows: "number", "integer", "bool", "text", "select".
QString projectParameterTypeWord(BlueprintParamType type);

// A value's short preview: "" for none, numbers plainly without trailing
// zeros, a select option by its display label, anything else as text.
QString formatProjectParameterPreviewText(const BlueprintParamSchema& param, const Value& value);

}  // namespace kw
