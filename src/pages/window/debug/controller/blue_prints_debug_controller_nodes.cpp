// The node traces the debug panels list, the selection, and the frame views.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

// Stubs until the node lists land.
const std::vector<BluePrintsDebugController::Trace>& BluePrintsDebugController::filteredNodeTraces() const {
  return filtered_;
}
const BluePrintsDebugController::Trace* BluePrintsDebugController::selectedNodeTrace() const { return nullptr; }
void BluePrintsDebugController::selectNode(const QString& nodeId) { selectedNodeId_.set(nodeId); }
void BluePrintsDebugController::setNodeKeyword(const QString& text) { nodeKeyword_.set(text); }
void BluePrintsDebugController::setActiveTab(BluePrintsDebugPanelTab tab) { activeTab_.set(tab); }
const std::vector<runtime::BlueprintRuntimeOrderIntent>& BluePrintsDebugController::frameOrders() const {
  static const std::vector<runtime::BlueprintRuntimeOrderIntent> none;
  return none;
}
const std::vector<runtime::BlueprintRuntimeDiagnostic>& BluePrintsDebugController::frameDiagnostics() const {
  static const std::vector<runtime::BlueprintRuntimeDiagnostic> none;
  return none;
}
Value BluePrintsDebugController::frameRuntimeSnapshot() const { return Value::map(); }
QString BluePrintsDebugController::orderDecisionHint() const { return {}; }
double BluePrintsDebugController::currentPrice() const {
  return chart_.candles().empty() ? 0.0 : chart_.candles().back().close;
}
bool BluePrintsDebugController::isVisibleInNodeFlow(const Trace&) { return false; }
std::pair<QString, qsizetype> BluePrintsDebugController::orderDecisionHintKey(const Frame*) { return {}; }
void BluePrintsDebugController::ensureSelectedNode() {}
void BluePrintsDebugController::dropNodeTraceCaches() {}
void BluePrintsDebugController::dropFilteredNodeTraces() {}

}  // namespace kw
