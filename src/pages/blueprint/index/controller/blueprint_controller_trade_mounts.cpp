// Trade mounts: start, stop, save, delete, reload, upgrade and update in
// place, each keeping what the mount remembers of its blueprint in step.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace kw {

namespace files = blueprint_workspace_files;

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");
const QString kError = QStringLiteral("ERROR");

TranslationParams mountParams(const BlueprintTradeMount& mount) {
  return {{QStringLiteral("blueprint"), mount.blueprintName}, {QStringLiteral("symbol"), mount.symbol}};
}

}  // namespace

bool BlueprintController::isTradeMountRunning(const QString& mountId) const {
  return liveRuntimeManager_->isRunning(mountId);
}

QCoro::Task<bool> BlueprintController::startTradeMount(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto finding = findTradeMountWithDocument(mountId);
  const std::optional<TradeMountWithDocument> found = co_await std::move(finding);
  if (!guard || !found) co_return false;
  auto starting = startTradeMountWithDocument(found->document, found->mount);
  co_return co_await std::move(starting);
}

QCoro::Task<void> BlueprintController::stopTradeMount(QString mountId) {
  auto stopping = liveRuntimeManager_->stopMount(std::move(mountId));
  co_await std::move(stopping);
}

QCoro::Task<void> BlueprintController::deleteTradeMount(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto stopping = liveRuntimeManager_->stopMount(mountId);
  co_await std::move(stopping);
  if (!guard) co_return;
  auto removing = tradeMountService_->remove(mountId);
  co_await std::move(removing);
}

QCoro::Task<bool> BlueprintController::saveTradeMount(BlueprintTradeMount mount) {
  const LifetimeGuard guard = lifetime_.guard();
  // Only the workspace is consulted: saving never reads the disk.
  if (const BlueprintDocumentPtr document = blueprintById(mount.blueprintId)) {
    mount = reconcileTradeMountWithDocument(*document, mount);
  }
  auto storing = tradeMountService_->upsert(std::move(mount));
  co_await std::move(storing);
  co_return static_cast<bool>(guard);
}

QCoro::Task<void> BlueprintController::reloadTradeMountBlueprint(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto finding = findTradeMountWithDocument(mountId);
  const std::optional<TradeMountWithDocument> found = co_await std::move(finding);
  if (!guard || !found) co_return;
  const BlueprintTradeMount& mount = found->mount;
  const BlueprintDocumentPtr& document = found->document;
  const bool wasRunning = mount.status == BlueprintTradeMountStatus::running || isTradeMountRunning(mountId);
  BlueprintTradeMount reconciled = reconcileTradeMountWithDocument(*document, mount);

  // Real orders under a blueprint the user never confirmed must not start
  // by themselves: a changed live blueprint waits stopped for a new
  // confirmation.
  if (wasRunning && reconciled.runtimeMode == BlueprintTradeMountRuntimeMode::live &&
      reconciled.blueprintHash != mount.blueprintHash) {
    auto stopping = liveRuntimeManager_->stopMount(mountId);
    co_await std::move(stopping);
    if (!guard) co_return;
    Value risk = reconciled.riskConfig.shallowCopy();
    risk.insert(QStringLiteral("liveConfirmed"), Value(false));
    const qint64 nowMs = clock().nowMs();
    BlueprintTradeMount::Changes changes;
    changes.status = BlueprintTradeMountStatus::stopped;
    changes.stoppedAtMs = nowMs;
    changes.updatedAtMs = nowMs;
    changes.riskConfig = risk;
    auto storing = tradeMountService_->upsert(reconciled.copyWith(changes));
    co_await std::move(storing);
    if (!guard) co_return;
    const QString message = tr(QStringLiteral("blueprint_trade_mount_live_reload_stopped_log"), mountParams(reconciled));
    appendLog(kWarn, message);
    showAlertSafely(message, AppAlertType::warning);
    co_return;
  }

  auto storing = tradeMountService_->upsert(reconciled);
  co_await std::move(storing);
  if (!guard || !wasRunning) co_return;
  auto starting = startTradeMountWithDocument(document, reconciled);
  co_await std::move(starting);
}

QCoro::Task<void> BlueprintController::upgradeTradeMountBlueprintVersion(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto finding = findTradeMountWithDocument(mountId);
  const std::optional<TradeMountWithDocument> found = co_await std::move(finding);
  if (!guard || !found) co_return;
  auto storing = tradeMountService_->upsert(reconcileTradeMountWithDocument(*found->document, found->mount));
  co_await std::move(storing);
}

QCoro::Task<bool> BlueprintController::updateRunningTradeMount(BlueprintTradeMount mount) {
  const LifetimeGuard guard = lifetime_.guard();
  auto resolving = resolveTradeMountDocument(mount);
  const BlueprintDocumentPtr document = co_await std::move(resolving);
  if (!guard) co_return false;
  if (!document) {
    auto marking = markTradeMountBlueprintMissing(mount.id);
    co_await std::move(marking);
    co_return false;
  }
  const BlueprintTradeMount reconciled = reconcileTradeMountWithDocument(*document, mount);
  auto updating = liveRuntimeManager_->updateRunningMount(document, reconciled);
  const bool updated = co_await std::move(updating);
  if (!guard || !updated) co_return false;
  auto storing = tradeMountService_->upsert(reconciled);
  co_await std::move(storing);
  if (!guard) co_return true;
  appendLog(kInfo, tr(QStringLiteral("blueprint_trade_mount_params_hot_updated_log"), mountParams(reconciled)));
  co_return true;
}

// ---- Pieces ------------------------------------------------------------------

BlueprintTradeMount BlueprintController::reconcileTradeMountWithDocument(const BlueprintDocument& document,
                                                                         const BlueprintTradeMount& mount) const {
  Value values = Value::map();
  for (const BlueprintProjectParameterOption& option : projectParametersForBlueprint(document.id())) {
    const QString key = option.id();
    // A value the mount holds wins, a null one included.
    const bool own = mount.parameterValues.isMap() && mount.parameterValues.contains(key);
    values.insert(key, own ? mount.parameterValues.value(key) : option.value);
  }
  BlueprintTradeMount::Changes changes;
  changes.blueprintName = blueprintDisplayName(document);
  changes.blueprintVersion = document.version();
  changes.blueprintHash = BlueprintMountBinding::blueprintDocumentHash(document);
  changes.parameterValues = values;
  changes.updatedAtMs = clock().nowMs();
  return mount.copyWith(changes);
}

QCoro::Task<BlueprintDocumentPtr> BlueprintController::resolveTradeMountDocument(BlueprintTradeMount mount) {
  const LifetimeGuard guard = lifetime_.guard();
  auto reloading = reloadBlueprintDocumentFromDisk(mount.blueprintId);
  BlueprintDocumentPtr document = co_await std::move(reloading);
  if (!guard) co_return BlueprintDocumentPtr{};
  if (!document) document = blueprintById(mount.blueprintId);
  co_return document;
}

QCoro::Task<BlueprintDocumentPtr> BlueprintController::reloadBlueprintDocumentFromDisk(QString blueprintId) {
  const QString id = blueprintId.trimmed();
  if (id.isEmpty()) co_return BlueprintDocumentPtr{};
  // Edits not written yet are the user's newest version: the file must not
  // replace them.
  if (isBlueprintDirty(id)) {
    if (const BlueprintDocumentPtr unsaved = blueprintById(id)) {
      appendLog(kInfo, tr(QStringLiteral("blueprint_trade_mount_reload_kept_unsaved_log"),
                          {{QStringLiteral("name"), blueprintDisplayName(*unsaved)}}));
      co_return unsaved;
    }
  }
  const LifetimeGuard guard = lifetime_.guard();
  QString storage;
  try {
    auto ensuring = ensureBlueprintStorageDir();
    storage = co_await std::move(ensuring);
  } catch (...) {
    // No folder to read: the workspace's document is all there is.
    co_return BlueprintDocumentPtr{};
  }
  if (!guard) co_return BlueprintDocumentPtr{};

  // Only the folder the blueprint was recorded in is searched, so that a
  // file dropped elsewhere in the workspace cannot take over its mounts.
  QString folder = storage;
  const std::optional<QString> recorded = workspaceService_->filePathFor(id);
  if (recorded && files::isWorkspaceFile(*recorded) && resolvedPaths_.isInsideFolder(*recorded, storage)) {
    folder = QFileInfo(*recorded).absolutePath();
  }
  auto found = std::make_shared<std::vector<files::WorkspaceFileEntry>>();
  auto listing = fileOffload()([found, folder] { *found = files::listWorkspaceFiles({folder}, true); });
  co_await std::move(listing);
  if (!guard) co_return BlueprintDocumentPtr{};

  // Newest first; unreadable files and other ids are passed over.
  for (const files::WorkspaceFileEntry& entry : *found) {
    if (!entry.document || entry.document->id() != id) continue;
    BlueprintDocumentPtr document;
    try {
      document = entry.document->copyWith({.metadata = normalizeMetadataForOutsideDocument(entry.document->metadata())});
    } catch (...) {
      continue;
    }
    // The file is what is stored: a replacement that writes nothing back.
    bumpOperationGeneration(id);
    if (blueprintById(id)) {
      workspaceService_->documents().update([&](std::vector<BlueprintDocumentPtr>& items) {
        for (BlueprintDocumentPtr& item : items) {
          if (item->id() == id) item = document;
        }
      });
    } else {
      workspaceService_->addDocument(document);
    }
    if (!runtimeStateByBlueprintId_.contains(id)) runtimeStateByBlueprintId_[id] = Value::map();
    workspaceService_->setFilePath(id, entry.path);
    setBlueprintDirty(id, false);
    co_return document;
  }
  co_return BlueprintDocumentPtr{};
}

QCoro::Task<std::optional<BlueprintController::TradeMountWithDocument>>
BlueprintController::findTradeMountWithDocument(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto finding = tradeMountService_->findById(mountId);
  const std::optional<BlueprintTradeMount> mount = co_await std::move(finding);
  if (!guard || !mount) co_return std::nullopt;
  auto resolving = resolveTradeMountDocument(*mount);
  BlueprintDocumentPtr document = co_await std::move(resolving);
  if (!guard) co_return std::nullopt;
  if (!document) {
    auto marking = markTradeMountBlueprintMissing(mountId);
    co_await std::move(marking);
    co_return std::nullopt;
  }
  co_return TradeMountWithDocument{*mount, std::move(document)};
}

QCoro::Task<void> BlueprintController::markTradeMountBlueprintMissing(QString mountId) {
  auto storing = tradeMountService_->updateStatus(std::move(mountId), BlueprintTradeMountStatus::error,
                                                  tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")));
  co_await std::move(storing);
}

QCoro::Task<bool> BlueprintController::startTradeMountWithDocument(BlueprintDocumentPtr document,
                                                                   BlueprintTradeMount mount) {
  const LifetimeGuard guard = lifetime_.guard();
  auto starting = liveRuntimeManager_->startMount(std::move(document), mount, true);
  const bool started = co_await std::move(starting);
  if (!guard) co_return started;
  if (started) {
    appendLog(kInfo, tr(QStringLiteral("blueprint_trade_mount_started_log"), mountParams(mount)));
  } else {
    appendLog(kError, tr(QStringLiteral("blueprint_trade_mount_start_failed_log"), mountParams(mount)));
  }
  co_return started;
}

}  // namespace kw
