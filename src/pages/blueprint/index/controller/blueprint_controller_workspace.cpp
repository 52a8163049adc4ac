// Workspace files: folders, scan, rescan, writes, dirty marks, protection.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_writer.h"
#include "services/settings/config_service.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace kw {

namespace files = blueprint_workspace_files;

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");

// The sub-folder, made with its parents when missing.
QString ensureSubfolder(const QString& folder, const QString& name) {
  const QString path = QDir(folder).filePath(name);
  if (!QDir().mkpath(path)) throw Error(QStringLiteral("cannot create ") + path);
  return path;
}

}  // namespace

// ---- Folders ---------------------------------------------------------------

QString BlueprintController::ensureMarketFolderIn(const QString& workspaceFolder) {
  const QString market = ensureSubfolder(workspaceFolder, files::kMarketFolderName);
  workspaceService_->marketDirectory = market;
  return market;
}

QCoro::Task<QString> BlueprintController::ensureBlueprintStorageDir() {
  if (blueprintStorageDir_) {
    const QString kept = *blueprintStorageDir_;
    ensureSubfolder(kept, files::kTemplateFolderName);
    ensureMarketFolderIn(kept);
    co_return kept;
  }
  const LifetimeGuard guard = lifetime_.guard();
  auto locating = options_.workspaceFolder();
  const QString folder = co_await std::move(locating);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("cannot create ") + folder);
  ensureSubfolder(folder, files::kTemplateFolderName);
  ensureMarketFolderIn(folder);
  if (!blueprintStorageDir_) {
    blueprintStorageDir_ = folder;
    appendLog(kInfo, tr(QStringLiteral("blueprint_workspace_dir_ready_log"), {{QStringLiteral("path"), folder}}));
  }
  const QString kept = *blueprintStorageDir_;
  co_return kept;
}

QCoro::Task<QString> BlueprintController::ensureBlueprintMarketStorageDir() {
  auto ensuring = ensureBlueprintStorageDir();
  const QString folder = co_await std::move(ensuring);
  co_return ensureMarketFolderIn(folder);
}

QCoro::Task<QString> BlueprintController::ensureBlueprintTemplateStorageDir() {
  auto ensuring = ensureBlueprintStorageDir();
  const QString folder = co_await std::move(ensuring);
  co_return ensureSubfolder(folder, files::kTemplateFolderName);
}

bool BlueprintController::isPathInsideBlueprintMarketDirectory(const QString& path) const {
  std::optional<QString> market = workspaceService_->marketDirectory;
  if (!market && blueprintStorageDir_) market = QDir(*blueprintStorageDir_).filePath(files::kMarketFolderName);
  return market && resolvedPaths_.isInsideFolder(path, *market);
}

WorkOffload BlueprintController::fileOffload() const {
  return options_.fileOffload ? options_.fileOffload : WorkOffload(runWorkOnGlobalPool);
}

BlueprintWorkspaceWriter& BlueprintController::workspaceWriter() {
  if (!workspaceWriterConfigured_) {
    writer_->configure(options_.fileOffload, options_.workspaceFileWriter);
    workspaceWriterConfigured_ = true;
  }
  return *writer_;
}

// ---- Scan ------------------------------------------------------------------

bool BlueprintController::shouldPreferBlueprintWorkspaceDuplicate(const BlueprintDocument& candidate,
                                                                  const QString& candidatePath,
                                                                  qint64 candidateModifiedMs,
                                                                  const BlueprintDocument& kept,
                                                                  const QString& keptPath,
                                                                  qint64 keptModifiedMs) const {
  const bool candidateInMarket = isPathInsideBlueprintMarketDirectory(candidatePath);
  const bool keptInMarket = !keptPath.isEmpty() && isPathInsideBlueprintMarketDirectory(keptPath);
  if (candidateInMarket != keptInMarket) return !candidateInMarket;
  const bool candidateMarket = candidateInMarket || files::hasMarketExtensionMetadata(candidate);
  const bool keptMarket = keptInMarket || files::hasMarketExtensionMetadata(kept);
  if (candidateMarket != keptMarket) return candidateMarket;
  if (keptPath.isEmpty()) return true;
  return candidateModifiedMs > keptModifiedMs;
}

QCoro::Task<void> BlueprintController::setWorkspaceFilesAside(QStringList paths) {
  if (paths.isEmpty()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const qint64 nowMs = clock().nowMs();
  auto moved = std::make_shared<std::vector<std::pair<QString, std::optional<QString>>>>();
  const WorkOffload offload = fileOffload();
  auto work = offload([moved, paths, nowMs] {
    for (const QString& path : paths) moved->emplace_back(path, files::setFileAside(path, nowMs));
  });
  co_await std::move(work);
  if (!guard) co_return;
  for (const auto& [path, target] : *moved) {
    if (!target) {
      debugPrint(QStringLiteral("set blueprint file aside failed: ") + path);
      continue;
    }
    appendLog(kWarn, tr(QStringLiteral("blueprint_workspace_file_set_aside_log"),
                        {{QStringLiteral("path"), path}, {QStringLiteral("target"), *target}}));
  }
}

QCoro::Task<BlueprintController::WorkspaceScan> BlueprintController::scanWorkspace(QString folder) {
  const LifetimeGuard guard = lifetime_.guard();
  auto ensuring = ensureBlueprintMarketStorageDir();
  const QString market = co_await std::move(ensuring);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));
  auto entries = std::make_shared<std::vector<files::WorkspaceFileEntry>>();
  const WorkOffload offload = fileOffload();
  auto listing = offload([entries, folder, market] { *entries = files::listWorkspaceFiles({folder, market}, true); });
  co_await std::move(listing);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));

  struct Kept {
    size_t index;
    QString path;
    qint64 modifiedMs;
  };
  WorkspaceScan scan;
  QHash<QString, Kept> keptById;
  QStringList setAside;
  for (const files::WorkspaceFileEntry& entry : *entries) {
    if (!entry.document) continue;
    BlueprintDocumentPtr document;
    try {
      document = entry.document->copyWith({.metadata = normalizeMetadataForOutsideDocument(entry.document->metadata())});
    } catch (...) {
      continue;
    }
    const QString id = document->id().trimmed();
    if (id.isEmpty()) {
      setAside.append(entry.path);
      continue;
    }
    const auto found = keptById.find(id);
    if (found == keptById.end()) {
      keptById.insert(id, {scan.documents.size(), entry.path, entry.modifiedMs});
      scan.documents.push_back(document);
      scan.paths.insert(id, entry.path);
      continue;
    }
    const BlueprintDocument& kept = *scan.documents[found->index];
    if (shouldPreferBlueprintWorkspaceDuplicate(*document, entry.path, entry.modifiedMs, kept, found->path,
                                                found->modifiedMs)) {
      setAside.append(found->path);
      scan.documents[found->index] = document;
      scan.paths.insert(id, entry.path);
      found->path = entry.path;
      found->modifiedMs = entry.modifiedMs;
    } else {
      setAside.append(entry.path);
    }
  }
  auto moving = setWorkspaceFilesAside(setAside);
  co_await std::move(moving);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));
  co_return scan;
}

// ---- Rescan ----------------------------------------------------------------

QCoro::Task<void> BlueprintController::refreshBlueprintWorkspaceFromDisk() {
  if (isRefreshingWorkspace_) co_return;
  isRefreshingWorkspace_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  try {
    if (workspaceInit_.isRunning()) {
      auto starting = ensureBlueprintWorkspaceLoaded();
      co_await std::move(starting);
      if (!guard) co_return;
    }
    auto ensuring = ensureBlueprintStorageDir();
    const QString folder = co_await std::move(ensuring);
    if (!guard) co_return;
    auto scanning = scanWorkspace(folder);
    WorkspaceScan scan = co_await std::move(scanning);
    if (!guard) co_return;

    QSet<QString> present;
    std::vector<BlueprintDocumentPtr> documents;
    documents.reserve(scan.documents.size());
    for (const BlueprintDocumentPtr& scanned : scan.documents) {
      present.insert(scanned->id());
      BlueprintDocumentPtr inMemory = dirtyBlueprintIds_.contains(scanned->id()) ? blueprintById(scanned->id()) : nullptr;
      documents.push_back(inMemory ? inMemory : scanned);
    }
    for (const QString& id : present) {
      if (!runtimeStateByBlueprintId_.contains(id)) runtimeStateByBlueprintId_[id] = Value::map();
    }
    std::erase_if(runtimeStateByBlueprintId_, [&](const auto& entry) { return !present.contains(entry.first); });
    dirtyBlueprintIds_.intersect(present);
    dirtyRevision_.set(dirtyRevision_.current() + 1);
    workspaceService_->replaceAll(std::move(documents), std::move(scan.paths));
    removeVanishedTabs(present);
    markWorkspaceLoaded();
  } catch (...) {
    if (!guard) co_return;
    debugPrint(QStringLiteral("refresh blueprint workspace failed: ") + describeException(std::current_exception()));
  }
  isRefreshingWorkspace_ = false;
}

void BlueprintController::markWorkspaceLoaded() {
  workspaceLoaded_ = true;
  workspaceInitRetryCount_ = 0;
  workspaceInitRetryTimer_.cancel();
  workspaceInitRetryTimer_ = {};
  rebuildWorkspaceScreens();
}

// ---- Writes ----------------------------------------------------------------

bool BlueprintController::shouldPersistBlueprintInMarketDirectory(const BlueprintDocument& document,
                                                                  const std::optional<QString>& knownPath) const {
  if (!knownPath) return files::hasMarketExtensionMetadata(document);
  return isPathInsideBlueprintMarketDirectory(*knownPath);
}

QString BlueprintController::resolveBlueprintWorkspaceFilePath(const QString& blueprintId, const QString& folder) {
  const std::optional<QString> recorded = workspaceService_->filePathFor(blueprintId);
  // A local folder does not take a market file: a write meant to stay
  // local would otherwise replace the market copy.
  const bool folderIsMarket = isPathInsideBlueprintMarketDirectory(folder);
  if (recorded && resolvedPaths_.isInsideFolder(*recorded, folder) &&
      (folderIsMarket || !isPathInsideBlueprintMarketDirectory(*recorded))) {
    return *recorded;
  }
  const QString path = QDir(folder).filePath(files::generateWorkspaceFileName(clock().nowUs()));
  workspaceService_->setFilePath(blueprintId, path, false);
  return path;
}

QCoro::Task<QStringList> BlueprintController::findBlueprintWorkspaceFilesById(QString blueprintId, QString folder) {
  const LifetimeGuard guard = lifetime_.guard();
  auto ensuring = ensureBlueprintMarketStorageDir();
  const QString market = co_await std::move(ensuring);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));
  auto found = std::make_shared<QStringList>();
  const WorkOffload offload = fileOffload();
  auto work = offload([found, blueprintId, folder, market] {
    if (!QDir(folder).exists()) return;
    for (const files::WorkspaceFileEntry& entry : files::listWorkspaceFiles({folder, market}, true)) {
      if (entry.document && entry.document->id() == blueprintId) found->append(entry.path);
    }
  });
  co_await std::move(work);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));
  const QStringList paths = *found;
  co_return paths;
}

QCoro::Task<BlueprintController::WorkspaceWriteTarget> BlueprintController::resolveBlueprintWorkspaceWriteTarget(
    BlueprintDocumentPtr document, QString folder, bool forceLocalDirectory) {
  const QString id = document->id();
  const std::optional<QString> known = workspaceService_->filePathFor(id);
  const bool toMarket = !forceLocalDirectory && shouldPersistBlueprintInMarketDirectory(*document, known);
  if (known && resolvedPaths_.isInsideFolder(*known, folder)) {
    const bool knownInMarket = isPathInsideBlueprintMarketDirectory(*known);
    if (forceLocalDirectory ? !knownInMarket : (!toMarket || knownInMarket)) co_return WorkspaceWriteTarget{*known, {}};
  }

  const LifetimeGuard guard = lifetime_.guard();
  auto finding = findBlueprintWorkspaceFilesById(id, folder);
  const QStringList all = co_await std::move(finding);
  if (!guard) throw Error(QStringLiteral("the blueprint editor closed"));
  QStringList candidates;
  for (const QString& path : all) {
    const bool inMarket = isPathInsideBlueprintMarketDirectory(path);
    if (forceLocalDirectory ? !inMarket : (!toMarket || inMarket)) candidates.append(path);
  }
  WorkspaceWriteTarget target;
  if (!candidates.isEmpty()) {
    // Newest first already; a market write takes the market copies first.
    if (toMarket) {
      std::stable_partition(candidates.begin(), candidates.end(),
                            [this](const QString& path) { return isPathInsideBlueprintMarketDirectory(path); });
    }
    target.path = candidates.first();
    workspaceService_->setFilePath(id, target.path, false);
    for (const QString& path : all) {
      if (path == target.path) continue;
      if (forceLocalDirectory && isPathInsideBlueprintMarketDirectory(path)) continue;
      target.duplicates.append(path);
    }
    co_return target;
  }
  QString targetFolder = folder;
  if (toMarket) targetFolder = ensureMarketFolderIn(folder);
  target.path = resolveBlueprintWorkspaceFilePath(id, targetFolder);
  if (toMarket) target.duplicates = all;
  co_return target;
}

QCoro::Task<bool> BlueprintController::persistBlueprintDocument(BlueprintDocumentPtr document,
                                                               bool forceLocalDirectory) {
  if (!document) co_return false;
  const LifetimeGuard guard = lifetime_.guard();
  try {
    // Once the folder is known a write needs no folder look-up: the writer
    // makes the file's folder when it is missing.
    QString folder;
    if (blueprintStorageDir_) {
      folder = *blueprintStorageDir_;
    } else {
      auto ensuring = ensureBlueprintStorageDir();
      folder = co_await std::move(ensuring);
      if (!guard) co_return false;
    }
    const std::optional<QString> known = workspaceService_->filePathFor(document->id());
    auto resolving = resolveBlueprintWorkspaceWriteTarget(document, folder, forceLocalDirectory);
    const WorkspaceWriteTarget target = co_await std::move(resolving);
    if (!guard) co_return false;
    auto writing = workspaceWriter().write(
        document->id(), target.path, [document, encoded = encodedDocuments_] { return encoded->textOf(document); });
    const BlueprintWorkspaceWriter::Result written = co_await std::move(writing);
    if (!guard) co_return false;
    if (!written.ok) throw Error(written.error);
    auto settling = setWorkspaceFilesAside(target.duplicates);
    co_await std::move(settling);
    if (!guard) co_return false;
    if (!known || *known != target.path || !target.duplicates.isEmpty()) workspaceService_->notifyChanged();
    appendLog(kInfo, tr(QStringLiteral("blueprint_synced_saved_log"), {{QStringLiteral("path"), target.path}}));
    co_return true;
  } catch (...) {
    if (!guard) co_return false;
    const QString error = describeException(std::current_exception());
    appendLog(kWarn, tr(QStringLiteral("blueprint_persist_failed_log"),
                        {{QStringLiteral("name"), document->name()}, {QStringLiteral("error"), error}}));
    debugPrint(QStringLiteral("persist blueprint failed: ") + error);
  }
  co_return false;
}

// ---- Dirty marks and protection --------------------------------------------

void BlueprintController::setBlueprintDirty(const QString& blueprintId, bool dirty) {
  if (dirty) {
    dirtyBlueprintIds_.insert(blueprintId);
  } else {
    dirtyBlueprintIds_.remove(blueprintId);
  }
  dirtyRevision_.set(dirtyRevision_.current() + 1);
}

bool BlueprintController::isBlueprintDirty(const QString& blueprintId) const {
  return dirtyBlueprintIds_.contains(blueprintId);
}

bool BlueprintController::isProtectedRuntimeDocument(const BlueprintDocument& document) {
  return blueprint_metadata::isProtectedMetadata(document.metadata());
}

bool BlueprintController::isActiveBlueprintProtectedRuntimePackage() const {
  const BlueprintDocumentPtr active = activeBlueprintSource();
  return active && isProtectedRuntimeDocument(*active);
}

QString BlueprintController::activeBlueprintProtectedMessage() const {
  const BlueprintDocumentPtr active = activeBlueprintSource();
  const QString message =
      active ? active->metadata().get(QStringLiteral("protectedMessage")).toString().trimmed() : QString();
  return message.isEmpty() ? BlueprintFileCodecService::kDefaultProtectedMessage : message;
}

}  // namespace kw
