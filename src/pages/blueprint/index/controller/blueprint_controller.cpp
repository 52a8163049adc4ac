#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/page/blueprint_platform_file_dialogs.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_writer.h"
#include "services/database/database_service.h"

#include <array>

namespace kw {

namespace {

QCoro::Task<QString> databaseWorkspaceFolder() {
  if (!isRegistered<DatabaseService>()) throw Error(QStringLiteral("the database service is not registered"));
  auto folder = find<DatabaseService>().ensureDataSubdirectory(QStringLiteral("blueprint"));
  co_return co_await std::move(folder);
}

QCoro::Task<void> databaseTemplateSync(QString) {
  if (!isRegistered<DatabaseService>()) co_return;
  auto sync = find<DatabaseService>().syncBundledBlueprintTemplates();
  co_await std::move(sync);
}

constexpr std::array<qint64, 3> kWorkspaceInitRetryDelaysMs{300, 1000, 3000};

}  // namespace

BlueprintController::BlueprintController(BlueprintLiveRuntimeManager& runtimeManager,
                                         BlueprintTradeMountService& mountService,
                                         BlueprintControllerOptions options)
    : options_(std::move(options)),
      catalog_(&BlueprintNodeCatalog::instance()),
      runtimeSession_(std::make_unique<BlueprintRuntimeSessionService>()),
      backtestWorker_(std::make_unique<BlueprintBacktestReplayService>()),
      tradeMountService_(&mountService),
      liveRuntimeManager_(&runtimeManager) {
  if (!options_.workspaceFolder) options_.workspaceFolder = databaseWorkspaceFolder;
  if (!options_.syncBundledTemplates) options_.syncBundledTemplates = databaseTemplateSync;
  if (!options_.fileDialogs) options_.fileDialogs = std::make_shared<BlueprintPlatformFileDialogs>();
  compiler_ = options_.compiler ? options_.compiler : std::make_shared<BlueprintCompilerService>(*catalog_);
  // The codec compiles protected exports with a compiler of its own.
  codec_ = std::make_unique<BlueprintFileCodecService>(*catalog_, options_.fileDialogs);
  if (auto* registered = tryFind<BlueprintWorkspaceService>()) {
    workspaceService_ = registered;
  } else {
    ownWorkspaceService_ = std::make_unique<BlueprintWorkspaceService>();
    workspaceService_ = ownWorkspaceService_.get();
  }
  writer_ = std::make_unique<BlueprintWorkspaceWriter>();
}

BlueprintController::~BlueprintController() { lifetime_.release(); }

void BlueprintController::onInit() {
  spawn(ensureBlueprintWorkspaceLoaded());
  spawn(tradeMountService_->load());
}

void BlueprintController::onClose() {
  pendingCanvasPanDelta_ = {};
  pendingNodeDragDelta_ = {};
  canvasPanFlushScheduled_ = false;
  nodeDragFlushScheduled_ = false;
  nodeDragPreviewOffsetNotifiers_.clear();
  workspaceInitRetryTimer_.cancel();
  workspaceInitRetryTimer_ = {};
  clearCompileErrorConnectionPulse();
  backtestWorker_->onClose();
  lifetime_.release();
}

// ---- Start-up --------------------------------------------------------------

QCoro::Task<void> BlueprintController::ensureBlueprintWorkspaceLoaded(bool forceReload) {
  if (workspaceLoaded_ && !forceReload) co_return;
  if (!workspaceInit_.isRunning()) {
    workspaceInitRetryTimer_.cancel();
    workspaceInitRetryTimer_ = {};
  }
  const LifetimeGuard guard = lifetime_.guard();
  const Completion run = workspaceInit_.join([this, guard]() -> QCoro::Task<void> {
    if (!guard) co_return;
    co_await initializeBlueprintWorkspace();
  });
  co_await run.wait();
}

QCoro::Task<void> BlueprintController::initializeBlueprintWorkspace() {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    const QString templateFolder = co_await ensureBlueprintTemplateStorageDir();
    if (!guard) co_return;
    co_await options_.syncBundledTemplates(templateFolder);
    if (!guard) co_return;
    co_await loadBlueprintTemplatesFromDisk(templateFolder);
    if (!guard) co_return;
    const QString folder = co_await ensureBlueprintStorageDir();
    if (!guard) co_return;
    WorkspaceScan scan = co_await scanWorkspace(folder);
    if (!guard) co_return;

    QSet<QString> loaded;
    runtimeStateByBlueprintId_.clear();
    for (const BlueprintDocumentPtr& document : scan.documents) {
      loaded.insert(document->id());
      runtimeStateByBlueprintId_[document->id()] = Value::map();
    }
    std::erase_if(backtestDebugFramesByBlueprintId_, [&](const auto& entry) { return !loaded.contains(entry.first); });
    workspaceService_->replaceAll(scan.documents, scan.paths);
    dirtyBlueprintIds_.intersect(loaded);
    dirtyRevision_.set(dirtyRevision_.current() + 1);
    removeVanishedTabs(loaded);

    co_await tradeMountService_->load();
    if (!guard) co_return;
    // A fixed copy: the restore must not see documents change under it.
    std::vector<BlueprintDocumentPtr> documents = blueprints();
    co_await liveRuntimeManager_->restoreRunningMounts(std::move(documents));
    if (!guard) co_return;

    markWorkspaceLoaded();
  } catch (...) {
    if (!guard) co_return;
    const QString error = describeException(std::current_exception());
    appendLog(QStringLiteral("WARN"),
              tr(QStringLiteral("blueprint_workspace_init_failed_log"), {{QStringLiteral("error"), error}}));
    debugPrint(QStringLiteral("init blueprint workspace failed: ") + error);
    scheduleBlueprintWorkspaceInitRetry();
    rebuildWorkspaceScreens();
  }
}

void BlueprintController::scheduleBlueprintWorkspaceInitRetry() {
  if (workspaceLoaded_ || workspaceInitRetryTimer_.isActive()) return;
  if (workspaceInitRetryCount_ >= static_cast<int>(kWorkspaceInitRetryDelaysMs.size())) return;
  const qint64 delayMs = kWorkspaceInitRetryDelaysMs[static_cast<size_t>(std::clamp(workspaceInitRetryCount_, 0, 2))];
  ++workspaceInitRetryCount_;
  const LifetimeGuard guard = lifetime_.guard();
  workspaceInitRetryTimer_ = scheduler().singleShot(delayMs, [this, guard] {
    if (!guard) return;
    workspaceInitRetryTimer_ = {};
    spawn(ensureBlueprintWorkspaceLoaded(true));
  });
}

void BlueprintController::removeVanishedTabs(const QSet<QString>& presentIds) {
  QStringList tabs = state_.openedBlueprintIds.current();
  tabs.removeIf([&](const QString& id) { return !presentIds.contains(id); });
  state_.openedBlueprintIds.set(tabs);
  const std::optional<QString> active = state_.activeBlueprintId.current();
  if (active && !presentIds.contains(*active)) {
    activateBlueprint(tabs.isEmpty() ? std::nullopt : std::optional<QString>(tabs.last()));
  }
}

void BlueprintController::rebuildWorkspaceScreens() { update({kCanvas, kMyBlueprint, kProperty}); }

void BlueprintController::activateBlueprint(const std::optional<QString>& blueprintId) {
  state_.activeBlueprintId.set(blueprintId);
  resetCanvasViewportForBlueprint(blueprintId);
  graphEdit_.clearHistory();
  runtimeSession_->resetSession();
  clearCompileErrorConnectionPulse();
  state_.canvasGroupScopeStack.set({});
  state_.selectedCanvasGroupId.set(std::nullopt);
  state_.selectedNodeId.set(std::nullopt);
  state_.selectedConnectionId.set(std::nullopt);
  state_.pendingConnection.set(std::nullopt);
  state_.pendingConnectionPointer.set(std::nullopt);
  // A wire being moved belongs to the tab it was started in.
  clearRewiringConnectionState();
  state_.selectedNodeIds.set({});
}

// ---- Log and look-ups ------------------------------------------------------

void BlueprintController::appendLog(const QString& level, const QString& message) {
  logRecords_.update([&](std::vector<BlueprintLogRecord>& records) {
    records.insert(records.begin(), BlueprintLogRecord{clock().nowMs(), level, message});
    if (records.size() > static_cast<size_t>(kMaxLogRecords)) records.resize(static_cast<size_t>(kMaxLogRecords));
  });
}

const std::vector<BlueprintDocumentPtr>& BlueprintController::blueprints() const {
  return workspaceService_->documents().items();
}

BlueprintDocumentPtr BlueprintController::blueprintById(const QString& blueprintId) const {
  for (const BlueprintDocumentPtr& document : blueprints()) {
    if (document->id() == blueprintId) return document;
  }
  return nullptr;
}

BlueprintDocumentPtr BlueprintController::activeBlueprintSource() const {
  const std::optional<QString> active = state_.activeBlueprintId.current();
  return active ? blueprintById(*active) : nullptr;
}

QString BlueprintController::blueprintDisplayName(const BlueprintDocument& document) const {
  const QString display = document.metadata().value(QStringLiteral("displayName")).toString().trimmed();
  if (!display.isEmpty()) return display;
  const QString name = document.name().trimmed();
  return name.isEmpty() ? tr(QStringLiteral("untitled_blueprint_name")) : name;
}

std::vector<BlueprintDocumentPtr> BlueprintController::marketBlueprints() const {
  return workspaceService_->marketBlueprints();
}

quint64 BlueprintController::operationGeneration(const QString& blueprintId) const {
  return operationGenerations_.value(blueprintId);
}

quint64 BlueprintController::bumpOperationGeneration(const QString& blueprintId) {
  return ++operationGenerations_[blueprintId];
}

}  // namespace kw
