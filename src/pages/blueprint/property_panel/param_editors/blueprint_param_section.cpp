/*
 * Builds the editor column for the selected node and reconciles it on each showNode call. The
 * schema is first filtered down to the parameters that get a tile; tiles are then found by
 * parameter key, updated or created, and the leftovers dropped. Expression and chart-table nodes
 * also get a list editor below the tiles, which is created on first need and later hidden rather
 * than destroyed. Edits go out through the panel controller, and the section keeps no parameter
 * values itself.
 */
#include "pages/blueprint/property_panel/param_editors/blueprint_param_section.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/node_panel/node_tile.h"
#include "pages/blueprint/property_panel/param_editors/chart_table_item_editor.h"
#include "pages/blueprint/property_panel/param_editors/dynamic_expression_variable_editor.h"
#include "pages/blueprint/property_panel/param_editors/param_editor_tile.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kw {

namespace {

constexpr int kTileGap = 14;

}  // namespace

BlueprintParamSection::BlueprintParamSection(PropertyPanelController& panel, QWidget* parent)
    : PropertyPanelBlock(parent), panel_(&panel) {
  setObjectName(QStringLiteral("blueprint_param_section"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kTileGap);
  empty_ = new TextWidget({.text = QStringLiteral("node_has_no_configurable_params"),
                           .color = KitColorRole::secondaryText,
                           .size = 12},
                          this);
  // Hidden until showNode has found out whether there is anything to edit.
  empty_->hide();
  column_->addWidget(empty_);
}

BlueprintParamSection::~BlueprintParamSection() = default;

bool BlueprintParamSection::isDynamicExpressionVariableParam(const QString& key) {
  return key == QLatin1String("variableCount") || BlueprintNodeCatalog::isExpressionAliasParamKey(key);
}

bool BlueprintParamSection::isChartTableDynamicParam(const QString& key) {
  return key == QLatin1String("itemCount") || BlueprintNodeCatalog::isChartTableLabelParamKey(key);
}

// The filters depend on the node kind: a parameter named "itemCount" is skipped on a chart-table
// node but still gets a tile on any other node.
BlueprintParamSchemaList BlueprintParamSection::configurableParams(const BlueprintNodeSchema& schema) {
  const bool expression = BlueprintNodeCatalog::isDynamicExpressionNode(schema.id);
  const bool chartTable = BlueprintNodeCatalog::isChartTablesNode(schema.id);
  BlueprintParamSchemaList params;
  for (const BlueprintParamSchemaPtr& param : schema.params) {
    if (expression && isDynamicExpressionVariableParam(param->key)) continue;
    if (chartTable && isChartTableDynamicParam(param->key)) continue;
    params.push_back(param);
  }
  return params;
}

BlueprintPortSchemaList BlueprintParamSection::chartTableItemPorts(const BlueprintNodeSchema& schema) {
  BlueprintPortSchemaList ports;
  for (const BlueprintPortSchemaPtr& port : schema.inputs) {
    // The lookup gives an optional and the test is for presence, so a port with index 0 is kept
    // too.
    if (BlueprintNodeCatalog::chartTableInputIndexForKey(port->key)) ports.push_back(port);
  }
  return ports;
}

void BlueprintParamSection::showNode(const BlueprintNodeSchema& schema, const BlueprintNodeInstance& node) {
  const bool expression = BlueprintNodeCatalog::isDynamicExpressionNode(schema.id);
  const bool chartTable = BlueprintNodeCatalog::isChartTablesNode(schema.id);
  const BlueprintParamSchemaList params = configurableParams(schema);

  // Another node starts with fresh fields: nothing typed for one node shows
  // for the next.
  if (node.id() != nodeId_) {
    // Tiles are keyed by parameter key alone, and two nodes can share a key, so the map has to be
    // emptied here. deleteLater keeps a tile alive until control is back in the event loop, in
    // case its own handler led to this call.
    for (auto& [key, tile] : tilesByKey_) {
      column_->removeWidget(tile);
      tile->hide();
      tile->deleteLater();
    }
    tilesByKey_.clear();
    // Holds the same pointers as the map, so it must not outlive the tiles dropped above.
    shown_.clear();
    nodeId_ = node.id();
  }

  std::vector<ParamEditorTile*> shown;
  shown.reserve(params.size());
  PropertyPanelController* panel = panel_;
  int index = 0;
  for (const BlueprintParamSchemaPtr& param : params) {
    const Value value = ParamEditorTile::currentValue(*param, node.params());
    auto onChanged = [panel, param](const QString& text) { panel->updateParam(*param, text); };
    // A reference into the map: a new key inserts a null pointer, and the assignment below fills
    // that entry.
    ParamEditorTile*& tile = tilesByKey_[param->key];
    if (!tile) {
      tile = new ParamEditorTile(*param, value, std::move(onChanged), this);
    } else {
      tile->showParam(*param, value, std::move(onChanged));
    }
    placeInLayoutAt(*column_, index++, tile);
    // A tile made while the section is hidden shows with it; showing it now
    // would lay it out at a size it never has.
    if (tile->isHidden()) tile->show();
    shown.push_back(tile);
  }
  // Drops tiles whose parameter left the schema of the same node. With tiles a, b and c and
  // parameters a and c, only b goes. It runs after the loop above because it compares against the
  // finished list.
  for (auto it = tilesByKey_.begin(); it != tilesByKey_.end();) {
    if (std::find(shown.begin(), shown.end(), it->second) == shown.end()) {
      column_->removeWidget(it->second);
      it->second->hide();
      it->second->deleteLater();
      it = tilesByKey_.erase(it);
    } else {
      ++it;
    }
  }
  shown_ = std::move(shown);

  if (expression) {
    if (!variables_) variables_ = new DynamicExpressionVariableEditor(*panel_, this);
    // No reset is needed when the node changes: the row keys include the node id, so rows of
    // another node are never reused.
    variables_->showNode(node, schema.inputs);
    // The index carries on from the tiles: after three tiles at 0 to 2, the list is placed at 3.
    placeInLayoutAt(*column_, index++, variables_);
    variables_->show();
  } else if (variables_) {
    variables_->hide();
  }
  if (chartTable) {
    if (!items_) items_ = new ChartTableItemEditor(*panel_, this);
    items_->showNode(node, chartTableItemPorts(schema));
    placeInLayoutAt(*column_, index++, items_);
    items_->show();
  } else if (items_) {
    items_->hide();
  }
  empty_->setVisible(params.empty() && !expression && !chartTable);
}

ParamEditorTile* BlueprintParamSection::tileByKey(const QString& paramKey) const {
  const auto it = tilesByKey_.find(paramKey);
  return it == tilesByKey_.end() ? nullptr : it->second;
}

DynamicExpressionVariableEditor* BlueprintParamSection::expressionVariableEditor() const {
  // isHidden asks about the editor's own state, so the result stays right while the whole section
  // is off screen.
  return variables_ && !variables_->isHidden() ? variables_ : nullptr;
}

ChartTableItemEditor* BlueprintParamSection::chartTableItemEditor() const {
  return items_ && !items_->isHidden() ? items_ : nullptr;
}

bool BlueprintParamSection::isShowingNoParamsNotice() const { return !empty_->isHidden(); }

}  // namespace kw
