#pragma once

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <unordered_map>
#include <vector>

class QVBoxLayout;

namespace kw {

class ChartTableItemEditor;
class DynamicExpressionVariableEditor;
class ParamEditorTile;
class PropertyPanelController;
class TextWidget;

// The selected node's parameters: one editor per configurable parameter by
// its type, the expression variables or the chart-table items. Fields keep
// their state across updates while the same parameter or row remains.
class BlueprintParamSection : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit BlueprintParamSection(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~BlueprintParamSection() override;

  // The node as the document now holds it.
  void showNode(const BlueprintNodeSchema& schema, const BlueprintNodeInstance& node);

  // The parameters that get a tile: the schema's, in order, without the
  // ones the variable or item lists edit.
  static BlueprintParamSchemaList configurableParams(const BlueprintNodeSchema& schema);
  static bool isDynamicExpressionVariableParam(const QString& key);
  static bool isChartTableDynamicParam(const QString& key);
  // The chart-table node's item ports ("value1" ... "value12").
  static BlueprintPortSchemaList chartTableItemPorts(const BlueprintNodeSchema& schema);

  const std::vector<ParamEditorTile*>& tiles() const { return shown_; }
  ParamEditorTile* tileByKey(const QString& paramKey) const;
  // Null while hidden.
  DynamicExpressionVariableEditor* expressionVariableEditor() const;
  ChartTableItemEditor* chartTableItemEditor() const;
  bool isShowingNoParamsNotice() const;

 private:
  PropertyPanelController* panel_;
  QVBoxLayout* column_ = nullptr;
  TextWidget* empty_ = nullptr;
  DynamicExpressionVariableEditor* variables_ = nullptr;
  ChartTableItemEditor* items_ = nullptr;
  QString nodeId_;
  std::unordered_map<QString, ParamEditorTile*> tilesByKey_;
  std::vector<ParamEditorTile*> shown_;
};

}  // namespace kw
