#pragma once

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/kit_widget.h"

namespace kw {

class PropertyPanelController;

// The selected node's parameters: one editor per configurable parameter by
// its type, the expression variables or the chart-table items. Fields keep
// their state across updates while the same parameter or row remains.
class BlueprintParamSection : public KitWidget {
  Q_OBJECT
 public:
  explicit BlueprintParamSection(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~BlueprintParamSection() override;

  // The node as the document now holds it.
  void showNode(const BlueprintNodeSchema& schema, const BlueprintNodeInstance& node);

 private:
  PropertyPanelController* panel_;
};

}  // namespace kw
