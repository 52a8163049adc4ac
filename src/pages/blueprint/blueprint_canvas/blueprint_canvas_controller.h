#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

namespace kw {

struct BackTestLaunch;

// The canvas page's controller. It keeps the two quick-launch flags; every
// other operation is the editor controller's, forwarded unchanged.
class BlueprintCanvasController : public Service {
 public:
  explicit BlueprintCanvasController(BlueprintController& editor) : editor_(&editor) {}

  BlueprintController& editor() const { return *editor_; }

  // ---- Launch flags and quick launches -------------------------------------
  ObservableValue<bool>& quickBacktestLaunching() { return quickBacktestLaunching_; }
  ObservableValue<bool>& quickDebugLaunching() { return quickDebugLaunching_; }
  // Compile the active blueprint and open its backtest or debug window with
  // the launch range of its interval; a second call while one runs is ignored.
  QCoro::Task<void> openQuickBacktestWindow(QObject* context = nullptr);
  QCoro::Task<void> openQuickDebugWindow(QObject* context = nullptr);
  // Stops a running replay and closes the backtest windows.
  QCoro::Task<void> stopQuickBacktestWindow();
  void resumeQuickBacktestWindow() { editor_->resumeBacktestReplayRuntime(); }
  // The last replay's primary symbol in upper case, else "BTCUSDT".
  QString resolveLaunchSymbol(const QString& blueprintId) const;
  // What a quick launch of the document opens its window with: the active
  // execution settings, the launch symbol and the look-back range of the
  // interval up to the end of today (nowMs being now).
  static BackTestLaunch quickLaunchFor(const BlueprintController& editor, const BlueprintDocument& document,
                                       qint64 nowMs);

  // ---- Tabs -----------------------------------------------------------------
  std::vector<BlueprintDocumentPtr> openedBlueprints() const { return editor_->openedBlueprints(); }
  BlueprintDocumentPtr activeBlueprint() const { return editor_->activeBlueprintSource(); }
  void openBlueprintTab(const QString& id) { editor_->openBlueprintTab(id); }
  QCoro::Task<void> closeBlueprintTab(QString id, QObject* context = nullptr) {
    return editor_->closeBlueprintTab(std::move(id), context);
  }
  QCoro::Task<void> closeAllBlueprintTabs(QObject* context = nullptr) { return editor_->closeAllBlueprintTabs(context); }
  QCoro::Task<void> closeRightBlueprintTabs(QString id, QObject* context = nullptr) {
    return editor_->closeRightBlueprintTabs(std::move(id), context);
  }
  QCoro::Task<void> closeOtherBlueprintTabs(QString id, QObject* context = nullptr) {
    return editor_->closeOtherBlueprintTabs(std::move(id), context);
  }

  // ---- Viewport, zoom and toolbar --------------------------------------------
  void updateViewportSize(QSizeF size) { editor_->updateCanvasViewportSize(size); }
  void zoomIn() { editor_->zoomIn(); }
  void zoomOut() { editor_->zoomOut(); }
  void resetZoom() { editor_->resetZoom(); }
  void zoomCanvasAt(QPointF focal, double zoom) { editor_->zoomCanvasAt(focal, zoom); }
  void panCanvas(QPointF delta) { editor_->panCanvas(delta); }
  QPointF commitCanvasPanOffset() { return editor_->commitCanvasPanOffset(); }
  void toggleCanvasGroupCreateMode() { editor_->toggleCanvasGroupCreateMode(); }

  // ---- Selection and rubber band --------------------------------------------
  // Both also switch the property panel to its property tab.
  void selectNode(const std::optional<QString>& nodeId);
  void toggleNodeSelection(const QString& nodeId);
  void startCanvasSelection(QPointF p) { editor_->startCanvasSelection(p); }
  void updateCanvasSelection(QPointF p) { editor_->updateCanvasSelection(p); }
  void finishCanvasSelection() { editor_->finishCanvasSelection(); }
  void clearCanvasSelection() { editor_->clearCanvasSelection(); }

  // ---- Group create, drag and resize -----------------------------------------
  void startCanvasGroupCreateDrag(QPointF p) { editor_->startCanvasGroupCreateDrag(p); }
  void updateCanvasGroupCreateDrag(QPointF p) { editor_->updateCanvasGroupCreateDrag(p); }
  bool finishCanvasGroupCreateDrag() { return editor_->finishCanvasGroupCreateDrag(); }
  void clearCanvasGroupCreateDragPreview() { editor_->clearCanvasGroupCreateDragPreview(); }

  // ---- Node drag ---------------------------------------------------------------
  bool isNodeDragging() const { return editor_->isNodeDragging(); }
  void startNodeDrag(const QStringList& nodeIds, const std::optional<QString>& sourceGroupId = std::nullopt) {
    editor_->startNodeDrag(nodeIds, sourceGroupId);
  }
  void updateNodeDragOffset(QPointF delta) { editor_->updateNodeDragOffset(delta); }
  void cancelNodeDrag() { editor_->cancelNodeDrag(); }
  void commitNodeDrag() { editor_->commitNodeDrag(); }
  void commitNodeDragToCanvasGroup(const QSet<QString>& sourceGroupIds, const std::optional<QString>& targetGroupId) {
    editor_->commitNodeDragToCanvasGroup(sourceGroupIds, targetGroupId);
  }

  // ---- Connections ---------------------------------------------------------------
  bool canConnectToInput(const QString& nodeId, const QString& portKey) {
    return editor_->canConnectToInput(nodeId, portKey);
  }
  bool canReconnectToInput(const QString& nodeId, const QString& portKey) {
    return editor_->canReconnectToInput(nodeId, portKey);
  }
  bool canConnectToOutput(const QString& nodeId, const QString& portKey) {
    return editor_->canConnectToOutput(nodeId, portKey);
  }
  bool canReconnectToOutput(const QString& nodeId, const QString& portKey) {
    return editor_->canReconnectToOutput(nodeId, portKey);
  }
  void startConnectionFromOutput(const QString& nodeId, const QString& portKey) {
    editor_->startConnectionFromPort(nodeId, portKey);
  }
  void startConnectionFromInput(const QString& nodeId, const QString& portKey) {
    editor_->startConnectionFromInputPort(nodeId, portKey);
  }
  void updatePendingConnectionPreview(QPointF p) { editor_->updatePendingConnectionPreview(p); }
  void completeConnectionToInput(const QString& nodeId, const QString& portKey) {
    editor_->completeConnectionToInput(nodeId, portKey);
  }
  void completeConnectionFromOutput(const QString& nodeId, const QString& portKey) {
    editor_->completeConnectionFromOutput(nodeId, portKey);
  }
  void cancelPendingConnection() { editor_->cancelPendingConnection(); }
  void startRewireConnection(const QString& connectionId, BlueprintConnectionEndpoint endpoint) {
    editor_->startRewireConnection(connectionId, endpoint);
  }
  void updateRewireConnectionPreview(QPointF p) { editor_->updateRewireConnectionPreview(p); }
  void completeRewireToInput(const QString& nodeId, const QString& portKey) {
    editor_->completeRewireToInput(nodeId, portKey);
  }
  void completeRewireToOutput(const QString& nodeId, const QString& portKey) {
    editor_->completeRewireToOutput(nodeId, portKey);
  }
  void cancelRewireConnection() { editor_->cancelRewireConnection(); }
  void focusConnection(const QString& connectionId) { editor_->focusConnection(connectionId); }
  // Clears the wire selection (and with it the group selection and any
  // pending wire); the nodes stay selected.
  void selectConnection(const QString& connectionId) { editor_->selectConnection(connectionId); }
  void removeConnection(const QString& connectionId) { editor_->removeConnection(connectionId); }
  void removeConnectionsByNode(const QString& nodeId) { editor_->removeConnectionsByNode(nodeId); }

  // ---- Edits, clipboard, undo ---------------------------------------------------
  bool updateNodeParamValue(const QString& paramKey, const QString& nodeId, const Value& value) {
    return editor_->updateNodeParamValue(paramKey, nodeId, value);
  }
  // Adds a node of the catalog type with that id; nothing for an unknown id.
  void addNodeFromDropSchema(const QString& schemaId, QPointF point);
  void removeSelectedNodes() { editor_->removeSelectedNodes(); }
  void removeCurrentSelection() { editor_->removeCurrentSelection(); }
  bool copySelectedNodes() { return editor_->copySelectedNodes(); }
  bool pasteClipboardNodes() { return editor_->pasteClipboardNodes(); }
  bool cutSelectedNodes() { return editor_->cutSelectedNodes(); }
  void undoGraphEdit() { editor_->undoGraphEdit(); }
  void redoGraphEdit() { editor_->redoGraphEdit(); }

 private:
  void activatePropertyPanelForCanvasNode(const std::optional<QString>& nodeId);

  BlueprintController* editor_;
  ObservableValue<bool> quickBacktestLaunching_{false};
  ObservableValue<bool> quickDebugLaunching_{false};
  // Launches check it after every wait.
  Lifetime lifetime_;
};

}  // namespace kw
