#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"
#include "pages/blueprint/property_panel/blueprint_property_panel_tab.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The property panel's controller. It keeps the panel's tab; every other
// operation is the editor controller's, forwarded unchanged.
class PropertyPanelController : public Service {
 public:
  explicit PropertyPanelController(BlueprintController& editor,
                                   BlueprintPropertyPanelTab tab = BlueprintPropertyPanelTab::property)
      : editor_(&editor), activeTab_(tab) {}

  BlueprintController& editor() const { return *editor_; }

  // ---- Tabs -----------------------------------------------------------------
  BlueprintPropertyPanelTab activeTab() const { return activeTab_.current(); }
  ObservableValue<BlueprintPropertyPanelTab>& activeTabValue() { return activeTab_; }
  // Also the canvas's, when it activates a node.
  void switchBottomTab(BlueprintPropertyPanelTab tab) {
    if (tab != activeTab_.current()) activeTab_.set(tab);
  }

  // ---- The property tab ---------------------------------------------------------
  BlueprintNodePtr selectedNode() const { return editor_->selectedNode(); }
  BlueprintNodeSchemaPtr selectedSchema() const { return editor_->selectedNodeSchema(); }
  std::optional<BlueprintConnection> selectedConnection() const;
  std::optional<BlueprintCanvasGroup> selectedCanvasGroup() const;
  BlueprintConnectionList selectedNodeConnections() const;
  BlueprintNodeSchemaPtr schemaByNodeId(const QString& nodeId) const { return editor_->schemaByNodeId(nodeId); }
  void selectConnection(const QString& connectionId) { editor_->selectConnection(connectionId); }
  void removeConnection(const QString& connectionId) { editor_->removeConnection(connectionId); }
  void removeSelectedNode() { editor_->removeSelectedNodes(); }
  void removeSelectedCanvasGroup();
  bool updateCanvasGroup(const QString& groupId, BlueprintCanvasGroup::Changes changes) {
    return editor_->updateCanvasGroup(groupId, std::move(changes));
  }
  QString nodeNoteOf(const QString& nodeId) const { return editor_->nodeNoteOf(nodeId); }
  void setNodeNote(const QString& nodeId, const QString& text) { editor_->updateNodeNote(nodeId, text); }
  // On the selected node; nothing without one.
  void updateParam(const BlueprintParamSchema& param, const QString& text);
  void updateNodeParamValue(const QString& key, const QString& nodeId, const Value& value) {
    editor_->updateNodeParamValue(key, nodeId, value);
  }
  void addChartTableItem(const QString& nodeId) { editor_->addChartTableItem(nodeId); }
  void removeChartTableItem(const QString& itemKey, const QString& nodeId) {
    editor_->removeChartTableItem(nodeId, itemKey);
  }
  void addMathExpressionVariable(const QString& nodeId) { editor_->addMathExpressionVariable(nodeId); }
  void removeMathExpressionVariable(const QString& variableKey, const QString& nodeId) {
    editor_->removeMathExpressionVariable(variableKey, nodeId);
  }

  // ---- The runtime tab ----------------------------------------------------------
  QString name() const { return editor_->activeBlueprintName(); }
  QString versionText() const { return editor_->activeBlueprintVersion(); }
  QString author() const { return editor_->activeBlueprintAuthor(); }
  QString description() const { return editor_->activeBlueprintDescription(); }
  QString blueprintVisibility() const { return editor_->activeBlueprintVisibility(); }
  QStringList blueprintVisibilityOptions() const { return BlueprintController::blueprintVisibilityOptions(); }
  QString blueprintVisibilityLabel(const QString& v) const { return BlueprintController::blueprintVisibilityLabel(v); }
  QString projectMarketScope() const { return editor_->activeProjectMarketScope(); }
  QStringList projectMarketScopes() const { return BlueprintController::projectMarketScopes(); }
  QString projectMarketScopeLabel(const QString& s) const { return BlueprintController::projectMarketScopeLabel(s); }
  QString protectedMessage() const { return editor_->activeBlueprintProtectedMessage(); }
  bool isProtectedRuntimePackage() const;
  std::vector<BlueprintProjectParameterOption> activeProjectParameters() const {
    return editor_->activeProjectParameters();
  }
  std::vector<BlueprintProjectParameterOption> projectParameterOptions() const {
    return editor_->projectParameterOptions();
  }
  void setName(const QString& text) { editor_->renameActiveBlueprint(text); }
  void setBlueprintVersionFromRaw(const QString& text) { editor_->setBlueprintVersionFromRaw(text); }
  void setAuthor(const QString& text) { editor_->setBlueprintAuthor(text); }
  void setDescription(const QString& text) { editor_->setBlueprintDescription(text); }
  void setBlueprintVisibility(const QString& text) { editor_->setBlueprintVisibility(text); }
  void setProjectMarketScope(const QString& text) { editor_->setProjectMarketScope(text); }
  bool setProjectParameterExposed(const BlueprintProjectParameterOption& option, bool exposed) {
    return editor_->setProjectParameterExposed(exposed, option.nodeId, option.param.key);
  }
  bool updateProjectParameterPresentation(const BlueprintProjectParameterOption& option, const QString& label,
                                          const QString& description) {
    return editor_->updateProjectParameterPresentation(option.nodeId, option.param.key, label, description);
  }
  void updateProjectParameterValue(const BlueprintProjectParameterOption& option, const QString& text) {
    editor_->updateProjectParameterValueFromRaw(option.nodeId, text, option.param);
  }

 private:
  BlueprintController* editor_;
  ObservableValue<BlueprintPropertyPanelTab> activeTab_;
};

}  // namespace kw
