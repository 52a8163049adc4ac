#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/blueprint_graph_edit_service.h"
#include "blueprint_app/services/blueprint_runtime_session_snapshot.h"
#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "blueprint_core/models/blueprint_canvas_group.h"
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/services/blueprint_compile_result.h"
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "blueprint_core/services/templates/blueprint_template.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/shared_run.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "pages/blueprint/index/controller/blueprint_state.h"
#include "pages/blueprint/index/graph/blueprint_canvas_groups.h"
#include "pages/blueprint/index/graph/blueprint_connection_index.h"
#include "pages/blueprint/index/graph/blueprint_document_ids.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"
#include "pages/blueprint/index/runs/blueprint_backtest_data.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"
#include "pages/blueprint/index/runs/blueprint_kline_cache.h"
#include "pages/blueprint/index/runs/blueprint_order_record_reducer.h"
#include "pages/blueprint/index/runs/blueprint_scene_patch.h"
#include "pages/blueprint/index/workspace/blueprint_encoded_documents.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"
#include "pages/window/backtest/strategy_run_host.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QIODevice>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintBacktestReplayService;
struct BlueprintBacktestReplayProgress;
class BlueprintCompilerService;
class BlueprintFileCodecService;
class BlueprintFileDialogs;
class BlueprintLiveRuntimeManager;
class BlueprintNodeCatalog;
class BlueprintTradeMountService;
class BlueprintWorkspaceService;
class BlueprintWorkspaceWriter;
class TradePlatformService;

// Where the editor finds its folders and outside services. The defaults
// reach the database service of the registry and the platform's dialogs;
// tests give a temporary folder, a fake dialog and their own compiler.
struct BlueprintControllerOptions {
  // The data folder's "blueprint" folder, created with its parents.
  std::function<QCoro::Task<QString>()> workspaceFolder;
  // Copies the built-in template packages into the template folder.
  std::function<QCoro::Task<void>(QString templateFolder)> syncBundledTemplates;
  std::shared_ptr<BlueprintFileDialogs> fileDialogs;
  // Compiles for the gate; the catalog's compiler when null.
  std::shared_ptr<BlueprintCompilerService> compiler;
  // The default execution account's key, "" without one; the accounts of
  // the registry when empty.
  std::function<QString()> defaultExecutionAccountKey;
  // The candle interval setting, "" without one; the settings of the
  // registry when empty.
  std::function<QString()> candleIntervalSetting;
  // Runs the workspace's file reads and writes; the thread pool when null.
  WorkOffload fileOffload;
  // Puts a workspace file's bytes into its opened save file; all at once
  // when null.
  std::function<bool(QIODevice& file, const QByteArray& bytes)> workspaceFileWriter;
};

// The blueprint editor's one controller: the workspace on disk, the open
// tabs, every graph edit as an undoable command written to its file, the
// node clipboard, wiring rules, the canvas viewport and groups, the compile
// gate and the state of backtest and debug sessions. One instance serves
// the editor tab, the run windows, the resource tree and the market.
//
// Everything runs on the UI loop. Work that waits (files, compile checks,
// replays) holds the controller's lifetime guard and a generation number of
// its blueprint, and drops its result when the blueprint changed meanwhile.
//
// The members the resource tree and the trade-mount window use are
// virtual, so that their screens can be driven over another editor.
class BlueprintController : public Service, public StrategyRunHost {
 public:
  static inline const QString kCanvas = QStringLiteral("canvas");
  static inline const QString kProperty = QStringLiteral("property");
  static inline const QString kMyBlueprint = QStringLiteral("my_blueprint");
  static inline const QString kBottomPanel = QStringLiteral("bottom_panel");

  static constexpr int kMaxLogRecords = 500;
  static constexpr int kMaxNodes = 300;
  static constexpr int kMaxConnections = 800;

  BlueprintController(BlueprintLiveRuntimeManager& runtimeManager, BlueprintTradeMountService& mountService,
                      BlueprintControllerOptions options = {});
  ~BlueprintController() override;
  BlueprintController(const BlueprintController&) = delete;
  BlueprintController& operator=(const BlueprintController&) = delete;

  void onInit() override;
  void onClose() override;

  BlueprintLiveRuntimeManager& runtimeManager() const { return *liveRuntimeManager_; }
  BlueprintTradeMountService& mountService() const { return *tradeMountService_; }
  BlueprintWorkspaceService& workspaceService() const { return *workspaceService_; }
  BlueprintState& state() { return state_; }
  const BlueprintState& state() const { return state_; }

  // Rebuild requests by screen id; screens subscribe to the ids they show.
  Signal<QSet<QString>>& updates() { return updates_; }
  void update(const QSet<QString>& ids) { updates_.emit(ids); }

  // ---- Start-up, log and look-ups ----------------------------------------
  // Completes when the workspace is loaded or its attempt ended; callers
  // during a load share it.
  virtual QCoro::Task<void> ensureBlueprintWorkspaceLoaded(bool forceReload = false);
  bool isWorkspaceLoaded() const { return workspaceLoaded_; }

  ObservableList<BlueprintLogRecord>& logRecords() { return logRecords_; }
  void appendLog(const QString& level, const QString& message);

  // Every workspace document, in workspace order.
  const std::vector<BlueprintDocumentPtr>& blueprints() const;
  BlueprintDocumentPtr blueprintById(const QString& blueprintId) const override;
  BlueprintDocumentPtr activeBlueprintSource() const;
  // Trimmed metadata "displayName", else the trimmed name, else the
  // untitled name.
  QString blueprintDisplayName(const BlueprintDocument& document) const override;
  std::vector<BlueprintDocumentPtr> marketBlueprints() const;

  // ---- Workspace files ----------------------------------------------------
  QCoro::Task<QString> ensureBlueprintStorageDir();
  QCoro::Task<QString> ensureBlueprintMarketStorageDir();
  QCoro::Task<QString> ensureBlueprintTemplateStorageDir();
  // Rescans the folder; unsaved documents keep their edits.
  QCoro::Task<void> refreshBlueprintWorkspaceFromDisk();
  // Writes the document to its file (queued behind earlier writes of the
  // same id); true once written.
  QCoro::Task<bool> persistBlueprintDocument(BlueprintDocumentPtr document, bool forceLocalDirectory = false);
  void setBlueprintDirty(const QString& blueprintId, bool dirty);
  bool isBlueprintDirty(const QString& blueprintId) const;
  const QSet<QString>& dirtyBlueprintIds() const { return dirtyBlueprintIds_; }
  ObservableValue<int>& dirtyRevision() { return dirtyRevision_; }
  static bool isProtectedRuntimeDocument(const BlueprintDocument& document);
  bool isActiveBlueprintProtectedRuntimePackage() const;
  QString activeBlueprintProtectedMessage() const;
  // The folder and file the scan and the writes use; none before the
  // workspace folder is first made.
  std::optional<QString> blueprintStorageDir() const { return blueprintStorageDir_; }

  // ---- Templates ----------------------------------------------------------
  ObservableList<BlueprintTemplate>& blueprintTemplates() { return blueprintTemplates_; }
  QCoro::Task<void> loadBlueprintTemplatesFromDisk(QString folder);

  // ---- Metadata and execution settings ------------------------------------
  // The metadata with the editor's project keys; throws kw::Error for an
  // "execution" that is no map or "options" that are no list.
  Value normalizeMetadata(const Value& metadata) const;
  // The same for a document read from disk, imported or installed: it keeps
  // its own account and is never given the user's default one.
  Value normalizeMetadataForOutsideDocument(const Value& metadata) const;
  QString resolveDefaultExecutionAccountKey() const;
  double activeExecutionFeeBps() const override;
  double executionFeeBpsOf(const BlueprintDocument& document) const override;
  double activeExecutionFeePercent() const;
  virtual double activeExecutionLeverage() const;
  virtual double activeExecutionMargin() const;
  virtual double activeExecutionInitialCapital() const;
  virtual QString activeExecutionContractMode() const;
  virtual QString activeExecutionMarketType() const;
  virtual QString activeExecutionInterval() const;

  // ---- Tabs, creation, import and save -----------------------------------
  std::vector<BlueprintDocumentPtr> openedBlueprints() const;
  // Adds the blueprint's editor tab and makes it the active blueprint.
  void openBlueprintTab(const QString& blueprintId) override;
  QCoro::Task<void> openBlueprintTabWithLoading(QString blueprintId, QString message = {});
  // Each asks about unsaved changes in `context`'s window (the main window
  // when null) and closes nothing when one answer is no.
  QCoro::Task<void> closeBlueprintTab(QString blueprintId, QObject* context = nullptr);
  QCoro::Task<void> closeAllBlueprintTabs(QObject* context = nullptr);
  QCoro::Task<void> closeRightBlueprintTabs(QString blueprintId, QObject* context = nullptr);
  QCoro::Task<void> closeOtherBlueprintTabs(QString blueprintId, QObject* context = nullptr);
  QCoro::Task<void> createBlueprintWithLoading(QString name, QString message = {},
                                               std::optional<BlueprintTemplate> blueprintTemplate = {});
  QCoro::Task<void> createBlueprint(QString name, std::optional<BlueprintTemplate> blueprintTemplate = {});
  // Reports its own outcome, in `context`'s window when given.
  virtual QCoro::Task<void> importBlueprint(QObject* context = nullptr);
  QCoro::Task<bool> saveActiveBlueprintToDisk();
  QCoro::Task<bool> saveBlueprintToDisk(QString blueprintId);
  // Shows the alert in `context`'s window, else the main window; with
  // neither shown, writes it to the log.
  void showAlertSafely(const QString& message, AppAlertType type, QObject* context = nullptr);

  // ---- Graph edits, clipboard, undo and redo -----------------------------
  bool executeGraphCommand(const BlueprintGraphEditCommandPtr& command);
  void replaceDocument(BlueprintDocumentPtr document, bool markDirty = true);
  void undoGraphEdit();
  void redoGraphEdit();
  void addNodeFromSchema(const BlueprintNodeSchema& schema, QPointF position);
  void selectNode(const std::optional<QString>& nodeId);
  bool copySelectedNodes();
  bool pasteClipboardNodes();
  void removeSelectedNodes();
  void removeConnection(const QString& connectionId);
  void removeCanvasGroup(const QString& groupId);
  void removeCurrentSelection();
  bool removeMathExpressionVariable(const QString& variableKey, const QString& nodeId);
  BlueprintNodePtr nodeById(const QString& nodeId) const;
  std::optional<BlueprintConnection> connectionById(const QString& connectionId) const;
  BlueprintNodeSchemaPtr schemaByNodeId(const QString& nodeId) const;
  BlueprintNodeSchemaList nodeSchemas() const;
  BlueprintGraphEditService& graphEdit() { return graphEdit_; }
  // Counts the replacements, checks and runs of one blueprint: work that
  // started at an older count answers nothing.
  quint64 operationGeneration(const QString& blueprintId) const;
  quint64 bumpOperationGeneration(const QString& blueprintId);

  // ---- Connection rules ---------------------------------------------------
  bool canConnectToOutput(const QString& nodeId, const QString& portKey, bool showError = false);
  bool canReconnectToOutput(const QString& nodeId, const QString& portKey, bool showError = false);
  bool canConnectToInput(const QString& nodeId, const QString& portKey, bool showError = false);
  bool canReconnectToInput(const QString& nodeId, const QString& portKey, bool showError = false);
  bool canConnectBetweenPorts(BlueprintFlowKind flowKind, const QString& sourceNodeId, const QString& sourcePortKey,
                              bool showError, const QString& targetNodeId, const QString& targetPortKey,
                              BlueprintValueType sourceValueType, const QString& ignoreConnectionId = {});
  void clearPendingConnectionState();
  void clearRewiringConnectionState();

  // ---- Canvas viewport and groups -----------------------------------------
  ObservableValue<QPointF>& canvasOffsetNotifier() { return canvasOffsetNotifier_; }
  void setCanvasZoom(double zoom);
  void zoomIn();
  void zoomOut();
  void resetZoom();
  void setCanvasOffset(QPointF offset);
  QPointF commitCanvasPanOffset();
  void flushPendingCanvasPanOffset();
  // The pan a gesture added and no frame has applied yet.
  void addPendingCanvasPanDelta(QPointF delta) { pendingCanvasPanDelta_ += delta; }
  void updateCanvasViewportSize(QSizeF size);
  void resetCanvasViewportForBlueprint(const std::optional<QString>& blueprintId);
  bool centerCanvasOnDocument(const BlueprintDocument& document);
  // Zooms out (never in past 1) until the whole content fits the viewport
  // with a margin, within the zoom limits, then centres it; content still
  // wider or taller than the view keeps its left or top edge at the margin.
  // False while the viewport has no size.
  bool fitCanvasToDocument(const BlueprintDocument& document);
  QPointF resolveBlueprintContentCenter(const BlueprintDocument& document) const;
  std::optional<QRectF> resolveBlueprintContentBounds(const BlueprintDocument& document) const;
  QRectF resolveCanvasNodeRect(const BlueprintNodeInstance& node) const;
  QPointF resolveCurrentCanvasCenter() const;
  QPointF resolveDefaultPasteAnchor() const;
  // Derived afresh on each call; one shared empty list without a document
  // or groups.
  BlueprintCanvasGroupListPtr canvasGroupsForDocument(const BlueprintDocumentPtr& document) const;
  // In the active document unless one is given.
  std::optional<BlueprintCanvasGroup> canvasGroupById(const QString& groupId,
                                                      const BlueprintDocumentPtr& document = nullptr) const;
  BlueprintDocumentPtr normalizeDocumentCanvasGroups(const BlueprintDocumentPtr& document) const;
  Value buildMetadataWithCanvasGroups(const BlueprintDocument& document,
                                      const std::vector<BlueprintCanvasGroup>& groups) const;
  std::optional<BlueprintCanvasGroup> activeCompositeGroup() const;
  QSet<QString> currentCompositeScopeNodeIds() const;
  QSet<QString> selectedGroupNodeIds(const BlueprintDocumentPtr& document) const;
  bool isGroupVisibleInCurrentScope(const BlueprintCanvasGroup& group) const;
  void exitCanvasGroupView();
  void toggleCanvasGroupCreateMode();
  void startCanvasGroupCreateMode();
  void cancelCanvasGroupCreateMode();
  void clearCanvasGroupResizeState();
  void setConnectionDisplayMode(BlueprintConnectionDisplayMode mode);
  QSet<QString> currentDraggingNodeIds() const { return draggingNodeIds_; }

  // ---- Compile gate -------------------------------------------------------
  ObservableValue<bool>& isCompileChecking() { return isCompileChecking_; }
  // True when the active blueprint compiles for a run; the failure is
  // reported in `context`'s window.
  virtual QCoro::Task<bool> validateBacktestLaunchCompile(QObject* context = nullptr);
  // True when the blueprint compiles for mounting; the failure is reported
  // in `context`'s window.
  virtual QCoro::Task<bool> validateBlueprintTradeMountCompile(QString blueprintId, QObject* context = nullptr);
  BlueprintCompileResult compileDocumentForExecution(const BlueprintDocumentPtr& document);
  static std::optional<BlueprintRuntimeBundle> runtimeBundleFromDocument(const BlueprintDocument& document);
  BlueprintDocumentPtr applyProjectParameterValuesToDocument(const BlueprintDocumentPtr& document) const;
  void appendCompileIssuesToLog(const BlueprintCompileResult& result, const QString& stage);
  static QString buildBacktestCompileFailureMessage(const BlueprintCompileResult& result);
  void syncCompileErrorConnectionPulse(const BlueprintDocument& document, const BlueprintCompileResult& result);
  void clearCompileErrorConnectionPulse();

  // ---- Backtest session state ---------------------------------------------
  BlueprintOrderRecordList& orderRecords() { return orderRecords_; }
  ObservableValue<BlueprintBacktestSummary>& backtestSummary() override { return backtestSummary_; }
  ObservableValue<bool>& isBacktestRunning() { return isBacktestRunning_; }
  ObservableValue<bool>& isBacktestPaused() { return isBacktestPaused_; }
  ObservableValue<bool>& isDebugReplayRunning() override { return isDebugReplayRunning_; }
  ObservableValue<bool>& isBacktestReplayRunning() override { return isBacktestRunning_; }
  ObservableValue<bool>& isBacktestReplayPaused() override { return isBacktestPaused_; }
  ObservableValue<int>& runtimeStateRevision() override { return backtestRuntimeStateRevision_; }
  QString runtimeStateBlueprintId() const override { return backtestRuntimeStateBlueprintId_.current(); }
  BlueprintOrderRecordList& backtestOrderRecords() override { return orderRecords_; }
  ObservableList<BlueprintLogRecord>& runLogRecords() override { return logRecords_; }
  ObservableValue<QString>& backtestProgressText() { return backtestProgressText_; }
  ObservableValue<QString>& debugProgressText() { return debugProgressText_; }
  ObservableValue<int>& backtestRuntimeStateRevision() { return backtestRuntimeStateRevision_; }
  ObservableValue<QString>& backtestRuntimeStateBlueprintId() { return backtestRuntimeStateBlueprintId_; }
  BlueprintRuntimeSessionService& runtimeSession() { return *runtimeSession_; }
  BlueprintBacktestReplayService& backtestWorker() { return *backtestWorker_; }
  void resetBacktestSession() override;
  void clearBacktestDebugFrames(const QString& blueprintId);
  void notifyBacktestRuntimeStateUpdated(const QString& blueprintId);
  QCoro::Task<void> stopToolbarExecution() override;
  void stopRuntimeSession();
  QCoro::Task<void> stopDebugReplay() override;
  void pauseBacktestReplayRuntime() override;
  void resumeBacktestReplayRuntime() override;
  // The blueprint's stored state, with the delta's keys written and its
  // scene or scene patch merged.
  Value mergeBacktestRuntimeState(const QString& blueprintId, const Value& delta);
  Value runtimeStateViewForBlueprint(const QString& blueprintId) const override;
  // The symbol of the blueprint's last replay; empty when none.
  QString backtestChartSymbolFor(const QString& blueprintId) const override;
  Value chartVisualSceneFor(const QString& blueprintId) const override;
  const BlueprintBacktestDebugFrames& backtestDebugFramesViewFor(
      const QString& blueprintId) const override;
  std::vector<KLineEntity> backtestChartCandlesFor(const QString& blueprintId) const override;
  // How often each INFO diagnostic text was seen in one run, first-seen order.
  using ReplayRepeatCounts = std::vector<std::pair<QString, qint64>>;
  // The receiver of one run's worker reports, as the run installs it: each
  // report folded into the blueprint's state, records, summary and frames;
  // `repeats` counts the run's INFO texts. Quiet once the controller is gone.
  std::function<void(const BlueprintBacktestReplayProgress&)> backtestReplayProgressHandler(
      QString blueprintId, bool debugReplay, bool debugTrace, std::shared_ptr<ReplayRepeatCounts> repeats);
  // Replay plumbing of the run windows: the stored state and frames.
  std::map<QString, Value>& runtimeStateByBlueprintId() { return runtimeStateByBlueprintId_; }
  std::map<QString, BlueprintBacktestDebugFrames>& backtestDebugFramesByBlueprintId() {
    return backtestDebugFramesByBlueprintId_;
  }

  // ---- Connection editing --------------------------------------------------
  // A wire drawn from an output, or from a free input; the other end is
  // chosen by the completion. Starting one drops a rewire in progress.
  void startConnectionFromPort(const QString& nodeId, const QString& portKey);
  void startConnectionFromInputPort(const QString& nodeId, const QString& portKey);
  void updatePendingConnectionPreview(QPointF point);
  void completeConnectionToInput(const QString& nodeId, const QString& portKey);
  void completeConnectionFromOutput(const QString& nodeId, const QString& portKey);
  void cancelPendingConnection();
  // Moves one end of an existing wire; only an end that carries that wire
  // alone can be dragged.
  void startRewireConnection(const QString& connectionId, BlueprintConnectionEndpoint endpoint);
  void updateRewireConnectionPreview(QPointF point);
  void completeRewireToInput(const QString& nodeId, const QString& portKey);
  void completeRewireToOutput(const QString& nodeId, const QString& portKey);
  void cancelRewireConnection();
  int inputConnectionCount(const QString& nodeId, const QString& portKey, BlueprintFlowKind flowKind) const;
  int outputConnectionCount(const QString& nodeId, const QString& portKey, BlueprintFlowKind flowKind) const;
  // In document order; empty without an active document.
  BlueprintConnectionList connectionsOfNode(const QString& nodeId) const;
  void removeConnectionsByNode(const QString& nodeId);
  // Selects a wire; the node selection stays.
  void selectConnection(const QString& connectionId);
  // Selects a wire alone: node and group selection are cleared.
  void focusConnection(const QString& connectionId);

  // ---- Node drag, selection, pan and zoom ---------------------------------
  // The drag preview: views repaint from these without a rebuild.
  ObservableValue<QPointF>& nodeDragOffsetNotifier() { return nodeDragOffsetNotifier_; }
  ObservableValue<QSet<QString>>& nodeDragPreviewIdsNotifier() { return nodeDragPreviewIdsNotifier_; }
  const QSet<QString>& nodeDragPreviewIds() const { return nodeDragPreviewIdsNotifier_.current(); }
  ObservableValue<std::optional<QString>>& draggingCanvasGroupIdNotifier() { return draggingCanvasGroupIdNotifier_; }
  const std::optional<QString>& draggingCanvasGroupId() const { return draggingCanvasGroupId_; }
  // The ids keep their order: a drop appends them to a group in it.
  void startNodeDrag(const QStringList& nodeIds, const std::optional<QString>& sourceGroupId = std::nullopt);
  // Summed and applied at the next frame.
  void updateNodeDragOffset(QPointF delta);
  QPointF syncDraggingNodeOffset();
  void commitNodeDrag();
  void commitNodeDragToCanvasGroup(const QSet<QString>& sourceGroupIds, const std::optional<QString>& targetGroupId);
  void cancelNodeDrag();
  // Created with zero on first request; kept while the controller lives.
  ObservableValue<QPointF>& nodeDragOffsetListenableFor(const QString& nodeId);
  bool isNodeDragging() const;
  bool isInsideCompositeView() const { return !state_.canvasGroupScopeStack.current().isEmpty(); }
  void moveNodes(const QSet<QString>& nodeIds, QPointF offset);
  void toggleNodeSelection(const QString& nodeId);
  void setSelectedNodes(const QStringList& nodeIds);
  // The rubber band, in canvas units.
  void startCanvasSelection(QPointF point);
  void updateCanvasSelection(QPointF point);
  void finishCanvasSelection();
  void clearCanvasSelection();
  void selectNodesInRect(const QRectF& rect);
  BlueprintNodePtr selectedNode() const;
  // True only when nodes were copied and removed.
  bool cutSelectedNodes();
  // Viewport pixels, applied at the next frame.
  void panCanvas(QPointF delta);
  // Keeps the canvas point under `focal` (viewport pixels) in place.
  void zoomCanvasAt(QPointF focal, double requestedZoom);

  // ---- Canvas group editing -----------------------------------------------
  // A collapsed composite group of the selected nodes, selected and entered.
  bool createCanvasGroupFromSelection();
  // The rectangle drawn in group-create mode.
  void startCanvasGroupCreateDrag(QPointF point);
  void updateCanvasGroupCreateDrag(QPointF point);
  bool finishCanvasGroupCreateDrag();
  void clearCanvasGroupCreateDragPreview();
  // A plain group framed by the rectangle, with the nodes it touches.
  bool createCanvasGroupFromRect(QRectF rect);
  // Changes the given fields; member ids stay as they are. A group that
  // stops being composite is expanded unless `collapsed` is given.
  bool updateCanvasGroup(const QString& groupId, BlueprintCanvasGroup::Changes changes);
  bool toggleCanvasGroupCollapsed(const QString& groupId);
  void startCanvasGroupResize(const QString& groupId, BlueprintCanvasGroupResizeHandle handle);
  void updateCanvasGroupResize(QPointF delta);
  void commitCanvasGroupResize();
  void cancelCanvasGroupResize();
  void selectCanvasGroup(const QString& groupId);
  std::optional<BlueprintCanvasGroup> selectedCanvasGroup() const;
  void enterCanvasGroup(const QString& groupId);
  void exitAllCanvasGroupViews();
  // The selected group made composite and entered, else a new composite
  // group of the selected nodes.
  bool encapsulateSelectionAsComposite();

  // ---- Node parameter editing ---------------------------------------------
  // The command that gives the node these parameters with the clean-ups
  // of its dynamic ports (removed table items and expression variables take
  // their wires and keys along); null when nothing would change.
  BlueprintGraphEditCommandPtr buildNodeParamsChangeCommand(const BlueprintDocumentPtr& document,
                                                           const QString& nodeId, const Value& newParams,
                                                           const QString& label) const;
  // Each sets one parameter of a node of the active blueprint as its own
  // undo step (also for an equal value), then tidies the dynamic ports;
  // true when the document changed.
  bool updateNodeParamValue(const QString& key, const QString& nodeId, const Value& value);
  // The typed text converted by the parameter's type; false when it does
  // not convert.
  bool updateNodeParamFromRaw(const QString& nodeId, const QString& text, const BlueprintParamSchema& param);
  bool addChartTableItem(const QString& nodeId);
  bool removeChartTableItem(const QString& nodeId, const QString& itemKey);
  bool addMathExpressionVariable(const QString& nodeId);
  QString nodeNoteOf(const QString& nodeId) const;
  // Stores the trimmed note; false when it is already the note.
  bool updateNodeNote(const QString& nodeId, const QString& text);
  BlueprintNodeSchemaPtr selectedNodeSchema() const;
  void setNodeCategoryFilter(std::optional<BlueprintNodeCategory> category);
  void setNodeSearchKeyword(const QString& keyword);
  // The catalog's schemas passing the panel's category and keyword, in
  // catalog order.
  BlueprintNodeSchemaList filteredNodeSchemas() const;
  // The filtered schemas by category, the categories in order of first
  // appearance.
  std::vector<std::pair<BlueprintNodeCategory, BlueprintNodeSchemaList>> groupedNodeSchemas() const;

  // ---- Project parameters and blueprint metadata ---------------------------
  // Getters of the active blueprint; without one, the empty or default value.
  QString activeBlueprintName() const;
  QString activeBlueprintVersion() const;
  QString activeBlueprintAuthor() const;
  QString activeBlueprintDescription() const;
  QString activeBlueprintVisibility() const;
  QString activeProjectMarketScope() const;
  static QStringList blueprintVisibilityOptions();
  static QString blueprintVisibilityLabel(const QString& visibility);
  static QStringList projectMarketScopes();
  static QString projectMarketScopeLabel(const QString& scope);
  // Every parameter of every node of the active blueprint, in node and
  // schema order (a protected package: its stored entries).
  std::vector<BlueprintProjectParameterOption> projectParameterOptions() const;
  std::vector<BlueprintProjectParameterOption> activeProjectParameters() const;
  // Only the exposed parameters of that workspace blueprint.
  std::vector<BlueprintProjectParameterOption> projectParametersForBlueprint(const QString& blueprintId) const;

  // Metadata and version edits are stored at once, with no undo step and
  // without marking the blueprint unsaved.
  void setBlueprintVersionFromRaw(const QString& raw);
  void setBlueprintAuthor(const QString& author);
  void setBlueprintDescription(const QString& description);
  void setBlueprintVisibility(const QString& visibility);
  void setProjectMarketScope(const QString& scope);
  // True when the list of project parameters changed.
  bool setProjectParameterExposed(bool exposed, const QString& nodeId, const QString& paramKey);
  bool updateProjectParameterPresentation(const QString& nodeId, const QString& paramKey, const QString& label,
                                          const QString& description);
  // A value also reaches its node, with the node's dynamic-port clean-ups.
  bool updateProjectParameterValueFromRaw(const QString& nodeId, const QString& raw,
                                          const BlueprintParamSchema& param);
  bool updateProjectParameterValue(const QString& nodeId, const QString& paramKey, const Value& value);

  // Typed text to a parameter value; the parameter's default when the text
  // does not fit its type.
  static Value parseParamRawValue(const BlueprintParamSchema& param, const QString& raw);
  // None for an empty or half-typed number ("-", "+.") and for text that is
  // no finite decimal number.
  static std::optional<double> tryParseUserDouble(const QString& text);
  // The metadata with the exposed entry of the node's parameter following
  // a direct edit of that parameter; none when no entry's value changes.
  std::optional<Value> buildMetadataWithSyncedProjectParameterValue(const BlueprintDocument& document,
                                                                    const BlueprintNodeInstance& node,
                                                                    const QString& paramKey,
                                                                    const Value& value) const;

  // ---- Blueprint file operations ------------------------------------------
  bool isLocalBlueprint(const QString& blueprintId) const;
  bool isMarketBlueprint(const QString& blueprintId) const;
  // The workspace documents outside the market folder, in workspace order.
  std::vector<BlueprintDocumentPtr> localBlueprints() const;
  // A local blueprint of the workspace.
  virtual bool canExportBlueprint(const QString& blueprintId) const;
  // Reports its outcome by log line and alert; a cancelled dialog ends it.
  virtual QCoro::Task<void> exportBlueprint(QString blueprintId);
  // Sets the label ("displayName"); the document name stays.
  virtual QCoro::Task<void> renameBlueprint(QString blueprintId, QString name);
  // Starts deleteBlueprintAndFiles and does not wait for it.
  virtual QCoro::Task<void> deleteBlueprint(QString blueprintId);
  // The blueprint leaves the workspace and its tabs at once, then its files
  // in the storage and market folders are deleted.
  QCoro::Task<void> deleteBlueprintAndFiles(QString blueprintId);
  // Sets the active document's name, keeping the label it had.
  void renameActiveBlueprint(const QString& name);
  QCoro::Task<void> selectBlueprintWithLoading(QString blueprintId);

  // ---- Execution settings --------------------------------------------------
  // The run settings of the active blueprint, written to its metadata and
  // its "execution" map with the rules the getters read them by; nothing
  // without an active blueprint. The choices are stored as given (after
  // normalising) every time.
  void setExecutionInterval(const QString& text) override;
  void setExecutionMarketType(const QString& value) override;
  void setExecutionContractMode(const QString& text) override;
  // Typed text: ignored when it is no number, clamped otherwise, and not
  // written when the stored value is already the same.
  void setExecutionInitialCapitalFromRaw(const QString& text) override;
  void setExecutionMarginFromRaw(const QString& text) override;
  void setExecutionLeverageFromRaw(const QString& text) override;
  void setExecutionFeePercentFromRaw(const QString& text) override;
  // The interval setting first, then the usual intervals, each once.
  QStringList executionIntervals() const override;
  static QStringList executionMarketTypes();

  // ---- Backtest data preparation -------------------------------------------
  // The series of one symbol for a replay, from the candle cache or fetched
  // (its body is with the cache, blueprint_controller_kline_cache.cpp).
  QCoro::Task<std::optional<BacktestSymbolSeriesData>> loadBacktestSeries(std::optional<qint64> endTime,
                                                                          QString interval, QString market,
                                                                          QString contractMode,
                                                                          std::optional<qint64> warmupStart,
                                                                          QString symbol, int fetchBars);
  // Candle rows of a symbol, page by page, oldest first: the range between
  // the two times when both are given, else `bars` back from `endTime`
  // (the newest bar when none).
  QCoro::Task<std::vector<KLineEntity>> fetchBacktestKlineRows(QString interval, QString market,
                                                               QString contractMode, QString symbol, int bars,
                                                               std::optional<qint64> startTime,
                                                               std::optional<qint64> endTime);
  // The rows' usable bars as parallel lists.
  static BacktestSeriesBuffers extractBacktestSeriesBuffers(const std::vector<KLineEntity>& rows);
  // Candles of every symbol the blueprint trades, warm-up included, aligned
  // on the open times they share, and the engine's first state; none when
  // too little data came. Times below 1 are not given; `symbol`, when not
  // blank, replaces the document's symbols.
  QCoro::Task<std::optional<PreparedBacktestData>> prepareBacktestData(int bars, BlueprintDocumentPtr document,
                                                                      qint64 endTimeMs, qint64 startTimeMs,
                                                                      QString symbol);
  // The document's symbols, upper-cased, each once; "BTCUSDT" when none.
  static QStringList collectBacktestSymbols(const BlueprintDocumentPtr& document);
  // Bars the strategy looks back: the largest candle-node limit, 200..1500.
  static int collectBacktestLookback(const BlueprintDocumentPtr& document);
  // "15m", "4h", "1M" (30 days) ... in milliseconds; 0 when unreadable.
  static qint64 intervalToMilliseconds(const QString& interval);
  // Bars of the active interval covering the span, both ends included.
  int resolveBacktestBarsByRange(qint64 endMs, qint64 startMs) const;
  // One year of bars of the active interval (365 when it is unreadable).
  int resolveDefaultBacktestBars() const;

  // ---- Backtest candle cache -----------------------------------------------
  // The series replays have loaded, in memory and in the cache folder below
  // the workspace folder; made at first use.
  BlueprintKlineCache& backtestKlineCache();

  // ---- Order records and summary -------------------------------------------
  // (the replay's trade list and figures are orderRecords() and
  // backtestSummary(); they change only through the private members below)

  // ---- Backtest and debug replay run -------------------------------------
  using ReplayRunOptions = StrategyRunReplayOptions;
  // Compiles the active blueprint, prepares its candles and replays them in
  // the worker, folding every report into the session state. Completes when
  // the run has ended; fails with BlueprintReplayDataUnavailableException
  // when no usable candles came. An empty symbol replays the blueprint's
  // own; times below 1 are not given.
  QCoro::Task<void> runBacktestReplay(QString symbol, qint64 startTimeMs, qint64 endTimeMs,
                                      ReplayRunOptions options = {}) override;
  void pauseDebugReplayRuntime() override;
  void resumeDebugReplayRuntime() override;
  // Bars a report and the worker's wait after each report, by run kind.
  struct ReplayProgressBatching {
    qint64 chunkBars = 1;
    qint64 frameDelayMs = 0;
  };
  static ReplayProgressBatching replayProgressBatching(qint64 replayBars, bool debugReplay, bool debugTrace);
  // Node and connection counts and hashes of the top-level graph.
  static QString buildBlueprintGraphFingerprint(const BlueprintDocument& document);
  static bool toBool(const Value& value);

  // ---- Replay debug frames and runtime snapshots ---------------------------
  // Records the batch's steps that traced, intended or reported something
  // as frames of the blueprint, all sharing one snapshot of `state` (the
  // state after the batch); a step of the last frame's bar and time
  // replaces it, and only the newest frames are kept.
  void appendBacktestDebugFrames(const QString& blueprintId,
                                 const std::vector<runtime::BlueprintRuntimeExecuteResult>& results,
                                 const Value& state);
  static Value buildBacktestDebugRuntimeSnapshot(const Value& state);
  static Value buildChartDebugSummary(const Value& scene);
  static bool isDebugVariableKey(const QString& key);
  static Value compactDebugValue(const Value& value);
  static double resolveBacktestCurrentPriceForSymbol(const Value& state, const QString& symbol);
  static qint64 resolveBacktestTimeMs(qint64 index, const Value& state, const QString& symbol);

  // ---- Trade-mount operations ----------------------------------------------
  // Stores the mount (replacing the one with its id), in step with its
  // blueprint when the workspace holds it; true once stored. A running
  // mount keeps running.
  virtual QCoro::Task<bool> saveTradeMount(BlueprintTradeMount mount);
  // True once the stored mount runs; a mount whose blueprint is gone is
  // stored as failed.
  virtual QCoro::Task<bool> startTradeMount(QString mountId);
  virtual QCoro::Task<void> stopTradeMount(QString mountId);
  // Stops the mount and removes it from the stored list.
  virtual QCoro::Task<void> deleteTradeMount(QString mountId);
  // Takes the blueprint's newest file into the workspace and the mount; a
  // mount that ran runs on with it, except a live one whose blueprint
  // changed, which waits stopped for a new confirmation.
  virtual QCoro::Task<void> reloadTradeMountBlueprint(QString mountId);
  // Takes the blueprint's present name, version, hash and parameter set
  // into a stored mount without starting it.
  QCoro::Task<void> upgradeTradeMountBlueprintVersion(QString mountId);
  // True when the running mount took the new values and risk settings in
  // place (then it is stored); false leaves everything as it was.
  virtual QCoro::Task<bool> updateRunningTradeMount(BlueprintTradeMount mount);
  virtual bool isTradeMountRunning(const QString& mountId) const;

 protected:
  // Makes a tab active: viewport, history, session, pulse, scope and
  // selection start afresh.
  void activateBlueprint(const std::optional<QString>& blueprintId);

 private:
  // Connection editing (private).
  // The parameter that holds the input's inline constant, by the node's type.
  std::optional<QString> inlineConstParamKeyForInput(const QString& nodeId, const QString& portKey) const;
  // A wired input takes its value from the wire: a constant typed on the
  // card is cleared, as its own undo step.
  void clearInlineConstantOfInput(const QString& nodeId, const QString& portKey);
  // Both completions of a new wire after their port check: the limit, the
  // command, the inline constant, the selection and the log.
  void addCheckedConnection(const QString& fromNodeId, const QString& fromPortKey, const QString& toNodeId,
                            const QString& toPortKey, BlueprintFlowKind flowKind);
  // Ends a rewire that ran its command (changed or not).
  void finishRewire(const QString& connectionId);
  // The active document's nodes, schemas and wires by input end, for the
  // port checks.
  const BlueprintConnectionIndex& connectionIndexOf(const BlueprintDocumentPtr& document) const;
  mutable BlueprintConnectionIndex connectionIndex_;

  // Drag, selection, pan and zoom (private).
  void flushPendingNodeDragOffset();
  // One post per kind: `scheduled` (a member flag) marks it until it runs.
  void flushAtNextFrame(bool& scheduled, void (BlueprintController::*flush)());
  // Zeroes the preview offsets of these ids (every previewed id when none)
  // and ends the preview once all of them are cleared.
  void clearNodeDragPreviewOffsets(const std::optional<QSet<QString>>& nodeIds = std::nullopt);
  void setDraggingCanvasGroupId(const std::optional<QString>& groupId);
  // What every commit resets before it edits.
  void resetNodeDragForCommit(const QSet<QString>& nodeIds);
  // The groups after dropping the nodes: out of the sources (never out of
  // the target or the entered composite group), appended to the target.
  // The very same list when no membership changed.
  BlueprintCanvasGroupListPtr applyNodeDropToCanvasGroups(const BlueprintDocumentPtr& document,
                                                          const QStringList& droppedIds,
                                                          const QSet<QString>& sourceGroupIds,
                                                          const std::optional<QString>& targetGroupId) const;
  QStringList nodeDragPreviewOrder_;

  // Canvas group editing (private).
  // A new group's id, title and colour, numbered after the existing ones.
  BlueprintCanvasGroup newCanvasGroup(const BlueprintCanvasGroupList& existing) const;
  // Appends the group in one undo step, selects it and logs it.
  bool appendCanvasGroup(const BlueprintDocumentPtr& document, const BlueprintCanvasGroupList& existing,
                         const BlueprintCanvasGroup& group);

  // Node parameter editing (private).
  // The steps that tidy a node whose item or variable count was set to
  // `params`' count: wires into dropped ports first, then the node's
  // parameters; empty when the node is already tidy.
  struct NodeParamCleanup {
    BlueprintGraphEditCommandPtr removeConnections;
    BlueprintGraphEditCommandPtr setParams;
  };
  NodeParamCleanup chartTableCleanupFor(const BlueprintDocument& document, const QString& nodeId,
                                        const Value& params) const;
  NodeParamCleanup mathExpressionCleanupFor(const BlueprintDocument& document, const QString& nodeId,
                                            const Value& params) const;
  // Runs the clean-ups of the node after `key` was set, each as its own step.
  void cleanupDynamicPortsAfterParamChange(const QString& nodeId, const QString& key);

  // Project parameters and metadata (private).
  // Runs `change` on a copy of the active metadata and stores it normalised.
  void updateActiveMetadata(const std::function<void(Value& metadata)>& change);
  void replaceActiveCustomParameters(const Value& entries, const BlueprintDocumentPtr& document,
                                     bool syncNodeParams = false);
  BlueprintDocumentPtr syncProjectParameterValuesToDocumentNodes(const Value& entries,
                                                                 const BlueprintDocumentPtr& document) const;
  static Value buildProjectCustomParameterMetadata(const BlueprintNodeInstance& node,
                                                   const BlueprintNodeSchema& schema,
                                                   const BlueprintParamSchema& param);
  static std::vector<BlueprintProjectParameterOption> projectParameterOptionsFromMetadata(const Value& metadata);
  static BlueprintParamType paramTypeFromName(const QString& text);
  static QHash<QString, Value> projectCustomParameterMapById(const Value& metadata);
  // The options of a document; `exposedOnly` skips parameters without entry.
  std::vector<BlueprintProjectParameterOption> projectParameterOptionsOf(const BlueprintDocumentPtr& document,
                                                                         bool exposedOnly) const;

  // Execution settings (private).
  // Writes `value` under the metadata keys, then under the execution keys,
  // in one metadata update.
  void writeExecutionSetting(const QStringList& metadataKeys, const QStringList& executionKeys, const Value& value);
  // A typed number, normalised, written unless it equals `current`.
  void writeExecutionNumberFromRaw(const QString& text, const std::function<double(double)>& normalize,
                                   double current, const QStringList& metadataKeys,
                                   const QStringList& executionKeys);

  // Backtest data preparation (private).
  // One page of candle rows of the backtest data source.
  QCoro::Task<std::vector<KLineEntity>> fetchBacktestKlinePage(std::optional<qint64> endTime, QString interval,
                                                               int limit, QString market, QString contractMode,
                                                               QString symbol, std::optional<qint64> startTime);
  // Backtest candles always come from Binance, whatever the accounts use;
  // null when no Binance service is registered.
  static TradePlatformService* resolveBacktestTradePlatformService();

  // Backtest candle cache (private).
  std::unique_ptr<BlueprintKlineCache> backtestKlineCache_;

  // Order records and summary (private).
  // Records the order intents of one replay step at its bar time; intents
  // that do not say their market and leverage take the ones `runtimeState`
  // (the replay's merged state) was seeded with.
  void appendBacktestOrderRecords(const Value& runtimeState,
                                  const std::vector<runtime::BlueprintRuntimeOrderIntent>& intents, qint64 barTimeMs);
  // Replaces backtestSummary() with the figures of a replay's runtime state.
  void updateBacktestSummaryFromRuntimeState(const Value& state);
  static double resolveBacktestPnlBase(const Value& state);
  static double resolveBacktestConfiguredMargin(const Value& state);
  static double resolveBacktestFuturesLeverage(const Value& state);
  static double resolveBacktestBalance(const Value& state);
  static double resolveBacktestRealtimeEquity(const Value& state);
  static double resolveBacktestAggregateUnrealizedPnl(const Value& state);
  static double resolveBacktestSymbolUnrealizedPnl(const Value& state, const QString& symbol);
  static qint64 resolveBacktestClosedTradeCount(const Value& state);
  // The open records of orderRecords_, so a close finds its opens at once.
  BlueprintOpenOrderIndex orderRecordIndex_;

  // Replay run (private).
  // What one run was started with.
  struct ReplayRun {
    BlueprintDocumentPtr document;
    QString symbol;
    qint64 startTimeMs = 0;
    qint64 endTimeMs = 0;
    ReplayRunOptions options{};
    QString stage;
    quint64 generation = 0;
    int bars = 0;
    qint64 startedAtMs = 0;
  };
  // From the compile to the last statistics line; throws what ends the run.
  QCoro::Task<void> runBacktestReplaySteps(ReplayRun run);
  // Every end of a started run: flags down, its running message cleared.
  void finishBacktestReplayRun(bool debugReplay);
  void appendBuiltInTemplateVersionHint(const BlueprintDocument& document);
  void appendBuiltInTemplateGraphHint(const BlueprintDocument& document);
  void setReplayRunningMessage(bool debugReplay, const QString& text);
  void clearReplayRunningMessage(bool debugReplay);
  // One worker report: its state delta, its step results and how far the
  // replay is.
  void applyBacktestReplayProgress(const QString& blueprintId, bool debugReplay, ReplayRepeatCounts& repeats,
                                   qint64 processedBars, qint64 totalBars, const Value& runtimeStateDelta,
                                   const std::vector<runtime::BlueprintRuntimeExecuteResult>& results,
                                   bool debugTrace);
  void applyBacktestReplayBatchResults(ReplayRepeatCounts& repeats, const Value& runtimeState,
                                       const std::vector<runtime::BlueprintRuntimeExecuteResult>& results);

  // Replay debug frames (private).

  // Trade-mount operations (private).
  // The mount with the document's name, version, hash and the values of
  // its exposed parameters (the mount's own where it has one).
  BlueprintTradeMount reconcileTradeMountWithDocument(const BlueprintDocument& document,
                                                      const BlueprintTradeMount& mount) const;
  // The blueprint's newest file, else the workspace's document; null when
  // neither is there.
  QCoro::Task<BlueprintDocumentPtr> resolveTradeMountDocument(BlueprintTradeMount mount);
  // Puts the blueprint's newest file in its recorded folder (the storage
  // folder without one) into the workspace; an unsaved document stays.
  QCoro::Task<BlueprintDocumentPtr> reloadBlueprintDocumentFromDisk(QString blueprintId);
  QCoro::Task<void> markTradeMountBlueprintMissing(QString mountId);
  struct TradeMountWithDocument {
    BlueprintTradeMount mount;
    BlueprintDocumentPtr document;
  };
  // The stored mount and its blueprint; none when the mount is not stored,
  // or when its blueprint is gone (the mount is then marked failed).
  QCoro::Task<std::optional<TradeMountWithDocument>> findTradeMountWithDocument(QString mountId);
  // The manager's start with its log line.
  QCoro::Task<bool> startTradeMountWithDocument(BlueprintDocumentPtr document, BlueprintTradeMount mount);

  // Blueprint file operations (private).
  // Drops the id from the open tabs; when it was active, the tab now in its
  // place (or the new last one) becomes active, or none when no tab is left.
  void removeOpenTab(const QString& blueprintId);
  // Deletes the recorded file when it lies in the storage folder, and the
  // listed ".blueprint" files of the id; reports each one left behind.
  QCoro::Task<void> deleteAllBlueprintFilesById(QString blueprintId);

  // Start-up.
  QCoro::Task<void> initializeBlueprintWorkspace();
  void scheduleBlueprintWorkspaceInitRetry();
  // Drops tabs of vanished ids; activates the last remaining tab when the
  // active one went.
  void removeVanishedTabs(const QSet<QString>& presentIds);
  void rebuildWorkspaceScreens();

  // Workspace scan (in blueprint_controller_workspace.cpp).
  struct WorkspaceScan {
    std::vector<BlueprintDocumentPtr> documents;
    QHash<QString, QString> paths;  // id -> file
  };
  QCoro::Task<WorkspaceScan> scanWorkspace(QString folder);
  struct WorkspaceWriteTarget {
    QString path;
    QStringList duplicates;  // other files of the id, set aside after the write
  };
  QCoro::Task<WorkspaceWriteTarget> resolveBlueprintWorkspaceWriteTarget(BlueprintDocumentPtr document,
                                                                         QString folder, bool forceLocalDirectory);
  // The workspace files (with the market folder) holding exactly this id,
  // newest first.
  QCoro::Task<QStringList> findBlueprintWorkspaceFilesById(QString blueprintId, QString folder);
  QString resolveBlueprintWorkspaceFilePath(const QString& blueprintId, const QString& folder);
  bool shouldPersistBlueprintInMarketDirectory(const BlueprintDocument& document,
                                               const std::optional<QString>& knownPath) const;
  bool shouldPreferBlueprintWorkspaceDuplicate(const BlueprintDocument& candidate, const QString& candidatePath,
                                               qint64 candidateModifiedMs, const BlueprintDocument& kept,
                                               const QString& keptPath, qint64 keptModifiedMs) const;
  // Whether the file lies in the market folder, both resolved on disk.
  bool isPathInsideBlueprintMarketDirectory(const QString& path) const;
  QString ensureMarketFolderIn(const QString& workspaceFolder);
  // Renames files aside (never deletes them), one WARN line each.
  QCoro::Task<void> setWorkspaceFilesAside(QStringList paths);
  WorkOffload fileOffload() const;
  BlueprintWorkspaceWriter& workspaceWriter();
  // The workspace is in: no retry is pending, the screens rebuild.
  void markWorkspaceLoaded();
  bool workspaceWriterConfigured_ = false;

  // Tabs.
  QCoro::Task<bool> handleBlueprintCloseBeforeRemove(QString blueprintId, QObject* context);
  BlueprintDocumentPtr ensureUniqueBlueprintId(const BlueprintDocumentPtr& document) const;
  static QString generateBlueprintProjectName(qint64 ms);
  QCoro::Task<void> runWithBlueprintLoading(QString message, std::function<QCoro::Task<void>()> action);
  QCoro::Task<void> openBlueprintTabSteps(QString blueprintId);
  QCoro::Task<void> createBlueprintSteps(QString name, std::optional<BlueprintTemplate> blueprintTemplate);
  // Asks for each id in turn; false at the first refusal.
  QCoro::Task<bool> confirmCloseAll(QStringList blueprintIds, QObject* context);
  // The object an alert can be shown for: the context in a shown window,
  // else the main window's; null when there is none.
  static QObject* usableAlertContext(QObject* context);

  // Graph edits.
  BlueprintGraphEditCommandPtr wrapNodeAddCommandForCurrentScope(const BlueprintGraphEditCommandPtr& command,
                                                                 const BlueprintDocumentPtr& document,
                                                                 const QStringList& newNodeIds) const;
  QStringList resolveClipboardTargetNodeIds(const BlueprintDocumentPtr& document) const;
  // The ids of the document last asked of, for the checks of new ids.
  mutable BlueprintDocumentIds documentIds_;
  void trackBlueprintLocaleForSchemaReads() const;
  // The write a replacement starts; a failed write of a document replaced
  // without marking it dirty marks it then.
  QCoro::Task<void> persistReplacedDocument(BlueprintDocumentPtr document, bool markDirty);
  // Undo (or redo): the history's graph under the current name, version
  // and the metadata edit commands do not write.
  void stepGraphEditHistory(bool forward);
  // The schema title of a node of the active document, else its id.
  QString nodeLogLabel(const QString& nodeId) const;

  // Metadata and execution settings.
  QString candleIntervalSetting() const;
  // The active document's metadata value, else its execution's; null
  // without an active document.
  Value activeExecutionMetadataValue(const QString& key) const;

  // Compile gate.
  struct CompileGateTexts {
    QString stage;            // the stage label of the issue lines
    QString failedLogKey;     // the failure line (@stage, @name)
    QString missingLogKey;    // the warning line without a document
    QString missingAlertKey;  // the warning alert without a document
    bool mountAlert = false;  // the mount's alert text, else the backtest's
  };
  // Checks `document` (null: the warning texts) for a run.
  QCoro::Task<bool> runCompileGate(BlueprintDocumentPtr document, CompileGateTexts texts, QObject* context);
  // Gates between their start and their answer; the flag stays up while one runs.
  int compileChecksRunning_ = 0;

  struct ClipboardNode {
    QString schemaId;
    QPointF relativePosition;
    QString note;
    Value params;
  };
  // Its ends as places in the clipboard's nodes, so a paste wires the new
  // ids by place.
  struct ClipboardConnection {
    size_t fromNode = 0;
    QString fromPortKey;
    size_t toNode = 0;
    QString toPortKey;
    BlueprintFlowKind flowKind = BlueprintFlowKind::data;
  };
  struct Clipboard {
    std::vector<ClipboardNode> nodes;
    std::vector<ClipboardConnection> connections;
  };

  BlueprintControllerOptions options_;
  BlueprintWorkspaceService* workspaceService_ = nullptr;
  std::unique_ptr<BlueprintWorkspaceService> ownWorkspaceService_;
  BlueprintState state_;
  ObservableValue<QPointF> canvasOffsetNotifier_;
  ObservableValue<QPointF> nodeDragOffsetNotifier_;
  ObservableValue<std::optional<QString>> draggingCanvasGroupIdNotifier_;
  ObservableValue<QSet<QString>> nodeDragPreviewIdsNotifier_;
  QHash<QString, std::shared_ptr<ObservableValue<QPointF>>> nodeDragPreviewOffsetNotifiers_;
  QSet<QString> draggingNodeIds_;
  int nodeDragUpdateCount_ = 0;
  std::shared_ptr<BlueprintCompilerService> compiler_;
  std::unique_ptr<BlueprintFileCodecService> codec_;
  BlueprintNodeCatalog* catalog_ = nullptr;
  BlueprintGraphEditService graphEdit_;
  std::unique_ptr<BlueprintRuntimeSessionService> runtimeSession_;
  std::unique_ptr<BlueprintBacktestReplayService> backtestWorker_;
  BlueprintTradeMountService* tradeMountService_;
  BlueprintLiveRuntimeManager* liveRuntimeManager_;
  std::unique_ptr<BlueprintWorkspaceWriter> writer_;
  // Shared with the writes still on a worker.
  std::shared_ptr<BlueprintEncodedDocuments> encodedDocuments_ = std::make_shared<BlueprintEncodedDocuments>();
  mutable blueprint_workspace_files::ResolvedPathCache resolvedPaths_;
  std::map<QString, Value> runtimeStateByBlueprintId_;
  // Where the stored scenes' nodes sit, for the next report's patches.
  std::map<QString, blueprint_scene_patch::SceneNodePositions> sceneNodePositions_;
  bool isCreatingBlueprint_ = false;
  bool isRefreshingWorkspace_ = false;
  SharedRun workspaceInit_;
  TimerHandle workspaceInitRetryTimer_;
  bool workspaceLoaded_ = false;
  int workspaceInitRetryCount_ = 0;
  QSet<QString> dirtyBlueprintIds_;
  ObservableValue<int> dirtyRevision_{0};
  std::map<QString, BlueprintBacktestDebugFrames> backtestDebugFramesByBlueprintId_;
  Clipboard clipboard_;
  std::optional<QPointF> lastPasteAnchor_;
  bool replayStopRequested_ = false;
  TimerHandle compileErrorPulseTimer_;
  QPointF pendingCanvasPanDelta_;
  QPointF pendingNodeDragDelta_;
  std::optional<QString> draggingCanvasGroupId_;
  std::optional<QString> pendingCenterBlueprintId_;
  bool canvasPanFlushScheduled_ = false;
  bool nodeDragFlushScheduled_ = false;
  QHash<QString, quint64> operationGenerations_;
  ObservableList<BlueprintTemplate> blueprintTemplates_;
  BlueprintOrderRecordList orderRecords_;
  ObservableList<BlueprintLogRecord> logRecords_;
  ObservableValue<BlueprintBacktestSummary> backtestSummary_;
  ObservableValue<bool> isBacktestRunning_{false};
  ObservableValue<bool> isBacktestPaused_{false};
  ObservableValue<bool> isDebugReplayRunning_{false};
  ObservableValue<QString> backtestProgressText_;
  ObservableValue<QString> debugProgressText_;
  QString pausedBacktestProgressText_;
  ObservableValue<int> backtestRuntimeStateRevision_{0};
  ObservableValue<QString> backtestRuntimeStateBlueprintId_;
  ObservableValue<bool> isCompileChecking_{false};
  std::optional<QString> blueprintStorageDir_;
  Signal<QSet<QString>> updates_;
  Lifetime lifetime_;
};

}  // namespace kw
