#pragma once

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "pages/blueprint/property_panel/param_editors/dynamic_port_list_editor.h"

namespace kw {

class PropertyPanelController;

// The chart-table node's items: one row per value port with its label, the
// add button (up to 12) and a remove button per row (while more than one).
class ChartTableItemEditor : public DynamicPortListEditor {
  Q_OBJECT
 public:
  explicit ChartTableItemEditor(PropertyPanelController& panel, QWidget* parent = nullptr);

  // `ports`: the value ports ("value1" ... "value12") of the resolved schema.
  void showNode(const BlueprintNodeInstance& node, const BlueprintPortSchemaList& ports);

  // The item's label parameter as text (empty for a stored null), else the
  // numbered default label.
  static QString labelForInput(const BlueprintNodeInstance& node, const QString& portKey);

 private:
  PropertyPanelController* panel_;
};

}  // namespace kw
