/*
 * Fits expression nodes to the shared port list, where each input port is a variable and its row
 * edits the alias. The base class does the row handling; the rules passed to it choose the
 * parameter key, the text, the controller actions and the limit.
 */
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
  // There is no default text as there is for chart-table labels: a null alias gives an empty
  // field, which then shows its hint.
  const Value alias = node.params().value(BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(portKey));
  return alias.isNull() ? QString() : alias.toString();
}

void DynamicExpressionVariableEditor::showNode(const BlueprintNodeInstance& node,
                                               const BlueprintPortSchemaList& ports) {
  // The badge is the port key, which doubles as the hint, so a variable without an alias still
  // shows its key in the field.
  showPorts(*panel_, node, ports,
            {.paramKeyFor = &BlueprintNodeCatalog::expressionAliasParamKeyForInputKey,
             .textFor = &DynamicExpressionVariableEditor::aliasForInput,
             .badgeFor = [](const BlueprintPortSchema& port) { return port.key; },
             .add = &PropertyPanelController::addMathExpressionVariable,
             .remove = &PropertyPanelController::removeMathExpressionVariable,
             .maxRows = BlueprintNodeCatalog::kMaxExpressionVariables});
}

}  // namespace kw
