#include "pages/blueprint/property_panel/param_editors/dynamic_expression_variable_editor.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

namespace kw {

DynamicExpressionVariableEditor::DynamicExpressionVariableEditor(PropertyPanelController& panel, QWidget* parent)
    : DynamicPortListEditor({.title = QStringLiteral("expression_variables"),
                             .addButton = QStringLiteral("add_expression_variable"),
                             .removeTooltip = QStringLiteral("remove_expression_variable"),
                             .hint = QStringLiteral("expression_variable_alias_hint")},
                            parent),
      panel_(&panel) {
  setObjectName(QStringLiteral("expression_variable_editor"));
}

QString DynamicExpressionVariableEditor::aliasForInput(const BlueprintNodeInstance& node, const QString& portKey) {
  const Value alias = node.params().value(BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(portKey));
  return alias.isNull() ? QString() : alias.toString();
}

void DynamicExpressionVariableEditor::showNode(const BlueprintNodeInstance& node,
                                               const BlueprintPortSchemaList& ports) {
  const QString nodeId = node.id();
  PropertyPanelController* panel = panel_;
  std::vector<DynamicPortRow> rows;
  rows.reserve(ports.size());
  for (const BlueprintPortSchemaPtr& port : ports) {
    const QString portKey = port->key;
    const QString aliasKey = BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(portKey);
    rows.push_back({.rowKey = nodeId + QLatin1Char(':') + portKey,
                    .badge = portKey,
                    .hint = portKey,
                    .text = aliasForInput(node, portKey),
                    .onChanged = [panel, aliasKey,
                                  nodeId](const QString& text) { panel->updateNodeParamValue(aliasKey, nodeId, text.trimmed()); },
                    .onRemove = [panel, portKey, nodeId] { panel->removeMathExpressionVariable(portKey, nodeId); }});
  }
  const int count = static_cast<int>(ports.size());
  showRows(std::move(rows), count < BlueprintNodeCatalog::kMaxExpressionVariables, count > 1,
           [panel, nodeId] { panel->addMathExpressionVariable(nodeId); });
}

}  // namespace kw
