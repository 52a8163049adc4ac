/*
 * Fits the chart-table node to the shared port list: it supplies the texts, the label lookup, the
 * controller actions and the row limit, while the base class builds and updates the rows.
 */
#include "pages/blueprint/property_panel/param_editors/chart_table_item_editor.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

namespace kw {

ChartTableItemEditor::ChartTableItemEditor(PropertyPanelController& panel, QWidget* parent)
    : DynamicPortListEditor({.title = QStringLiteral("chart_table_values"),
                             .addButton = QStringLiteral("add_chart_table_value"),
                             .removeTooltip = QStringLiteral("remove_chart_table_value"),
                             .hint = QStringLiteral("chart_table_value_label_hint")},
                            parent),
      panel_(&panel) {
  setObjectName(QStringLiteral("chart_table_item_editor"));
}

QString ChartTableItemEditor::labelForInput(const BlueprintNodeInstance& node, const QString& portKey) {
  const QString labelKey = BlueprintNodeCatalog::chartTableLabelParamKeyForInputKey(portKey);
  const Value& params = node.params();
  // Presence is checked apart from null: a stored null gives an empty field, while a missing
  // parameter falls through to the default label.
  if (params.contains(labelKey)) {
    const Value label = params.value(labelKey);
    return label.isNull() ? QString() : label.toString();
  }
  // The default label counts from one, so index 2 reads as 3. A key without an index is treated as
  // index 0 and gets number 1.
  const int index = BlueprintNodeCatalog::chartTableInputIndexForKey(portKey).value_or(0);
  return kw::tr(QStringLiteral("node_chart_table_item_label_default"), {{QStringLiteral("index"), QString::number(index + 1)}});
}

void ChartTableItemEditor::showNode(const BlueprintNodeInstance& node, const BlueprintPortSchemaList& ports) {
  // The badge is the port's label, and the base class also uses it as the hint of an emptied
  // field.
  showPorts(*panel_, node, ports,
            {.paramKeyFor = &BlueprintNodeCatalog::chartTableLabelParamKeyForInputKey,
             .textFor = &ChartTableItemEditor::labelForInput,
             .badgeFor = [](const BlueprintPortSchema& port) { return port.label; },
             .add = &PropertyPanelController::addChartTableItem,
             .remove = &PropertyPanelController::removeChartTableItem,
             .maxRows = BlueprintNodeCatalog::kMaxChartTableItems});
}

}  // namespace kw
