// Blueprint file operations: export, rename, delete and open from the lists.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/errors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace kw {

namespace files = blueprint_workspace_files;

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");
const QString kErrorLevel = QStringLiteral("ERROR");
const QString kDisplayName = QStringLiteral("displayName");

struct FailedDeletion {
  QString path;
  QString error;
};

}  // namespace

bool BlueprintController::isLocalBlueprint(const QString& blueprintId) const {
  return workspaceService_->isLocalBlueprint(blueprintId);
}

bool BlueprintController::isMarketBlueprint(const QString& blueprintId) const {
  return workspaceService_->isMarketBlueprint(blueprintId);
}

std::vector<BlueprintDocumentPtr> BlueprintController::localBlueprints() const {
  return workspaceService_->localBlueprints();
}

bool BlueprintController::canExportBlueprint(const QString& blueprintId) const {
  return blueprintById(blueprintId) != nullptr && isLocalBlueprint(blueprintId);
}

// ---- Export ----------------------------------------------------------------

QCoro::Task<void> BlueprintController::exportBlueprint(QString blueprintId) {
  if (!canExportBlueprint(blueprintId)) co_return;
  const BlueprintDocumentPtr document = blueprintById(blueprintId);
  if (!document) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  std::optional<QString> written;
  QString failure;
  bool failed = false;
  try {
    auto exporting = codec_->exportToFile(document);
    written = co_await std::move(exporting);
  } catch (...) {
    failure = describeException(std::current_exception());
    failed = true;
  }
  if (!guard) co_return;
  if (failed) {
    appendLog(kErrorLevel, tr(QStringLiteral("blueprint_export_failed_log"), {{QStringLiteral("error"), failure}}));
    showAlertSafely(tr(QStringLiteral("export_failed_with_error"), {{QStringLiteral("error"), failure}}),
                    AppAlertType::error);
    co_return;
  }
  if (!written) co_return;
  appendLog(kInfo, tr(QStringLiteral("blueprint_export_success_log"), {{QStringLiteral("path"), *written}}));
  showAlertSafely(tr(QStringLiteral("blueprint_exported")), AppAlertType::success);
}

// ---- Rename ----------------------------------------------------------------

QCoro::Task<void> BlueprintController::renameBlueprint(QString blueprintId, QString name) {
  const BlueprintDocumentPtr document = blueprintById(blueprintId);
  if (!document) co_return;
  const QString label = name.trimmed();
  if (label.isEmpty() || label == blueprintDisplayName(*document)) co_return;
  Value metadata = document->metadata().shallowCopy();
  metadata.insert(kDisplayName, label);
  replaceDocument(document->copyWith({.updatedAtMs = clock().nowMs(), .metadata = normalizeMetadata(metadata)}),
                  false);
}

void BlueprintController::renameActiveBlueprint(const QString& name) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed == document->name()) return;
  Value metadata = document->metadata().shallowCopy();
  // The trees show the label; keep the one shown before the name changes.
  if (metadata.value(kDisplayName).toString().trimmed().isEmpty()) {
    metadata.insert(kDisplayName, blueprintDisplayName(*document));
  }
  replaceDocument(
      document->copyWith({.name = trimmed, .updatedAtMs = clock().nowMs(), .metadata = normalizeMetadata(metadata)}),
      false);
}

// ---- Open ------------------------------------------------------------------

QCoro::Task<void> BlueprintController::selectBlueprintWithLoading(QString blueprintId) {
  auto opening = openBlueprintTabWithLoading(std::move(blueprintId), tr(QStringLiteral("opening_blueprint")));
  co_await std::move(opening);
}

// ---- Delete ----------------------------------------------------------------

QCoro::Task<void> BlueprintController::deleteBlueprint(QString blueprintId) {
  spawn(deleteBlueprintAndFiles(std::move(blueprintId)));
  co_return;
}

QCoro::Task<void> BlueprintController::deleteBlueprintAndFiles(QString blueprintId) {
  const LifetimeGuard guard = lifetime_.guard();
  workspaceService_->removeDocumentsWhere(
      [&blueprintId](const BlueprintDocument& document) { return document.id() == blueprintId; });
  runtimeStateByBlueprintId_.erase(blueprintId);
  removeOpenTab(blueprintId);
  rebuildWorkspaceScreens();

  auto deleting = deleteAllBlueprintFilesById(blueprintId);
  co_await std::move(deleting);
  if (!guard) co_return;
  setBlueprintDirty(blueprintId, false);
}

void BlueprintController::removeOpenTab(const QString& blueprintId) {
  QStringList tabs = state_.openedBlueprintIds.current();
  const qsizetype index = tabs.indexOf(blueprintId);
  if (index >= 0) {
    tabs.removeAt(index);
    state_.openedBlueprintIds.set(tabs);
  }
  if (state_.activeBlueprintId.current() != blueprintId) return;
  if (tabs.isEmpty()) {
    activateBlueprint(std::nullopt);
  } else {
    activateBlueprint(tabs.at(std::clamp<qsizetype>(index, 0, tabs.size() - 1)));
  }
}

QCoro::Task<void> BlueprintController::deleteAllBlueprintFilesById(QString blueprintId) {
  const LifetimeGuard guard = lifetime_.guard();
  const std::optional<QString> recorded = workspaceService_->removeFilePath(blueprintId);
  auto failures = std::make_shared<std::vector<FailedDeletion>>();
  try {
    auto ensuring = ensureBlueprintStorageDir();
    const QString folder = co_await std::move(ensuring);
    if (!guard) co_return;
    auto finding = findBlueprintWorkspaceFilesById(blueprintId, folder);
    const QStringList listed = co_await std::move(finding);
    if (!guard) co_return;
    auto work = fileOffload()([recorded, listed, folder, failures] {
      QStringList paths;
      // Only a workspace file the storage folder really holds, checked on its
      // resolved form as the disk has it now, so a recorded path never
      // reaches other files.
      if (recorded && files::isWorkspaceFile(*recorded)) {
        const QString resolved = files::resolvedPath(*recorded);
        if (files::isInsideFolder(resolved, folder)) paths.append(resolved);
      }
      for (const QString& path : listed) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (!paths.contains(absolute)) paths.append(absolute);
      }
      for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) continue;
        QFile file(path);
        if (!file.remove()) failures->push_back({path, file.errorString()});
      }
    });
    co_await std::move(work);
  } catch (...) {
    failures->push_back({recorded.value_or(blueprintId), describeException(std::current_exception())});
  }
  if (!guard || failures->empty()) co_return;
  // The blueprint is gone from the workspace already; a file left behind
  // comes back with the next scan, so the user has to hear of it.
  QStringList left;
  for (const FailedDeletion& failure : *failures) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_file_delete_failed_log"),
                        {{QStringLiteral("path"), failure.path}, {QStringLiteral("error"), failure.error}}));
    left.append(failure.path);
  }
  showAlertSafely(tr(QStringLiteral("blueprint_file_delete_failed"), {{QStringLiteral("path"), left.join(u", ")}}),
                  AppAlertType::error);
}

}  // namespace kw
