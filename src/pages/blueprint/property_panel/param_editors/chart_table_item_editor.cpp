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
  if (params.contains(labelKey)) {
    const Value label = params.value(labelKey);
    return label.isNull() ? QString() : label.toString();
  }
  const int index = BlueprintNodeCatalog::chartTableInputIndexForKey(portKey).value_or(0);
  return kw::tr(QStringLiteral("node_chart_table_item_label_default"), {{QStringLiteral("index"), QString::number(index + 1)}});
}

void ChartTableItemEditor::showNode(const BlueprintNodeInstance& node, const BlueprintPortSchemaList& ports) {
  const QString nodeId = node.id();
  PropertyPanelController* panel = panel_;
  std::vector<DynamicPortRow> rows;
  rows.reserve(ports.size());
  for (const BlueprintPortSchemaPtr& port : ports) {
    const QString portKey = port->key;
    const QString labelKey = BlueprintNodeCatalog::chartTableLabelParamKeyForInputKey(portKey);
    rows.push_back({.rowKey = nodeId + QLatin1Char(':') + portKey,
                    .badge = port->label,
                    .hint = port->label,
                    .text = labelForInput(node, portKey),
                    .onChanged = [panel, labelKey,
                                  nodeId](const QString& text) { panel->updateNodeParamValue(labelKey, nodeId, text.trimmed()); },
                    .onRemove = [panel, portKey, nodeId] { panel->removeChartTableItem(portKey, nodeId); }});
  }
  const int count = static_cast<int>(ports.size());
  showRows(std::move(rows), count < BlueprintNodeCatalog::kMaxChartTableItems, count > 1,
           [panel, nodeId] { panel->addChartTableItem(nodeId); });
}

}  // namespace kw
