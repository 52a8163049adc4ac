#pragma once

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "pages/blueprint/property_panel/param_editors/dynamic_port_list_editor.h"

namespace kw {

class PropertyPanelController;

// An expression node's variables: one row per variable port with its alias,
// the add button (up to 32) and a remove button per row (while more than one).
class DynamicExpressionVariableEditor : public DynamicPortListEditor {
  Q_OBJECT
 public:
  explicit DynamicExpressionVariableEditor(PropertyPanelController& panel, QWidget* parent = nullptr);

  // `ports`: every input port of the node's resolved schema.
  void showNode(const BlueprintNodeInstance& node, const BlueprintPortSchemaList& ports);

  // The node's alias of the variable, as text; empty when it has none.
  static QString aliasForInput(const BlueprintNodeInstance& node, const QString& portKey);

 private:
  PropertyPanelController* panel_;
};

}  // namespace kw
