// Tabs, creation, import and save.
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/graph/blueprint_canvas_groups.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "services/settings/config_service.h"

#include <QPointer>
#include <QWidget>

namespace kw {

namespace {

const QString kInfo = QStringLiteral("INFO");

bool isInShownWindow(QObject* object) {
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    if (auto* widget = qobject_cast<QWidget*>(o)) return widget->window() != nullptr && widget->window()->isVisible();
  }
  return false;
}

}  // namespace

// ---- Tabs ------------------------------------------------------------------

std::vector<BlueprintDocumentPtr> BlueprintController::openedBlueprints() const {
  std::vector<BlueprintDocumentPtr> opened;
  for (const QString& id : state_.openedBlueprintIds.current()) {
    if (BlueprintDocumentPtr document = blueprintById(id)) opened.push_back(std::move(document));
  }
  return opened;
}

void BlueprintController::openBlueprintTab(const QString& blueprintId) {
  if (!blueprintById(blueprintId)) return;
  QStringList tabs = state_.openedBlueprintIds.current();
  if (!tabs.contains(blueprintId)) {
    tabs.append(blueprintId);
    state_.openedBlueprintIds.set(tabs);
  }
  if (state_.activeBlueprintId.current() != blueprintId) activateBlueprint(blueprintId);
  rebuildWorkspaceScreens();
}

QCoro::Task<void> BlueprintController::openBlueprintTabSteps(QString blueprintId) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await scheduler().delay(1);
  if (!guard) co_return;
  openBlueprintTab(blueprintId);
  co_await scheduler().delay(16);
}

QCoro::Task<void> BlueprintController::openBlueprintTabWithLoading(QString blueprintId, QString message) {
  const QString shown = message.isEmpty() ? tr(QStringLiteral("opening_blueprint_progress")) : message;
  auto running = runWithBlueprintLoading(shown, [this, blueprintId] { return openBlueprintTabSteps(blueprintId); });
  co_await std::move(running);
}

QObject* BlueprintController::usableAlertContext(QObject* context) {
  if (isInShownWindow(context)) return context;
  const ServiceRegistry& registry = ServiceRegistry::instance();
  for (QObject* fallback : {registry.navigatorContext(), registry.overlayContext()}) {
    if (isInShownWindow(fallback)) return fallback;
  }
  return nullptr;
}

QCoro::Task<bool> BlueprintController::handleBlueprintCloseBeforeRemove(QString blueprintId, QObject* context) {
  if (!isBlueprintDirty(blueprintId)) co_return true;
  const BlueprintDocumentPtr document = blueprintById(blueprintId);
  const QString name = document && !document->name().trimmed().isEmpty()
                           ? document->name()
                           : tr(QStringLiteral("untitled_blueprint_name"));
  QObject* where = AppAlertDialog::presenter() ? usableAlertContext(context) : nullptr;
  if (where == nullptr) co_return true;
  AppAlertOptions named;
  named.title = QStringLiteral("blueprint_unsaved");
  named.confirmText = QStringLiteral("confirm");
  named.cancelText = QStringLiteral("cancel");
  const QString message = tr(QStringLiteral("blueprint_unsaved_changes_confirm_close"), {{QStringLiteral("name"), name}});
  auto asking = AppAlertDialog::show(where, message, AppAlertType::caution, named);
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer.value_or(false);
}

QCoro::Task<bool> BlueprintController::confirmCloseAll(QStringList blueprintIds, QObject* context) {
  const LifetimeGuard guard = lifetime_.guard();
  QPointer<QObject> where(context);
  for (const QString& id : blueprintIds) {
    auto asking = handleBlueprintCloseBeforeRemove(id, where.data());
    const bool mayClose = co_await std::move(asking);
    if (!guard || !mayClose) co_return false;
  }
  co_return true;
}

QCoro::Task<void> BlueprintController::closeBlueprintTab(QString blueprintId, QObject* context) {
  const LifetimeGuard guard = lifetime_.guard();
  auto asking = handleBlueprintCloseBeforeRemove(blueprintId, context);
  const bool mayClose = co_await std::move(asking);
  if (!guard || !mayClose) co_return;
  if (!state_.openedBlueprintIds.current().contains(blueprintId)) co_return;
  removeOpenTab(blueprintId);
  rebuildWorkspaceScreens();
}

QCoro::Task<void> BlueprintController::closeAllBlueprintTabs(QObject* context) {
  const QStringList tabs = state_.openedBlueprintIds.current();
  if (tabs.isEmpty()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  auto asking = confirmCloseAll(tabs, context);
  const bool mayClose = co_await std::move(asking);
  if (!guard || !mayClose) co_return;
  state_.openedBlueprintIds.set({});
  activateBlueprint(std::nullopt);
  rebuildWorkspaceScreens();
}

QCoro::Task<void> BlueprintController::closeRightBlueprintTabs(QString blueprintId, QObject* context) {
  const QStringList tabs = state_.openedBlueprintIds.current();
  const qsizetype index = tabs.indexOf(blueprintId);
  if (index < 0 || index == tabs.size() - 1) co_return;
  const QStringList right = tabs.mid(index + 1);
  const LifetimeGuard guard = lifetime_.guard();
  auto asking = confirmCloseAll(right, context);
  const bool mayClose = co_await std::move(asking);
  if (!guard || !mayClose) co_return;
  QStringList kept = state_.openedBlueprintIds.current();
  kept.removeIf([&](const QString& id) { return right.contains(id); });
  state_.openedBlueprintIds.set(kept);
  const std::optional<QString> active = state_.activeBlueprintId.current();
  if (active && right.contains(*active)) activateBlueprint(blueprintId);
  rebuildWorkspaceScreens();
}

QCoro::Task<void> BlueprintController::closeOtherBlueprintTabs(QString blueprintId, QObject* context) {
  QStringList others = state_.openedBlueprintIds.current();
  if (!others.contains(blueprintId)) co_return;
  others.removeAll(blueprintId);
  const LifetimeGuard guard = lifetime_.guard();
  auto asking = confirmCloseAll(others, context);
  const bool mayClose = co_await std::move(asking);
  if (!guard || !mayClose) co_return;
  state_.openedBlueprintIds.set({blueprintId});
  if (state_.activeBlueprintId.current() != blueprintId) activateBlueprint(blueprintId);
  rebuildWorkspaceScreens();
}

// ---- Loading overlay and alerts --------------------------------------------

QCoro::Task<void> BlueprintController::runWithBlueprintLoading(QString message,
                                                               std::function<QCoro::Task<void>()> action) {
  if (!isRegistered<ConfigService>()) {
    auto running = action();
    co_await std::move(running);
    co_return;
  }
  QPointer<DialogLoading> view = new DialogLoading(message);
  ConfigService::showFullMask(view.data());
  std::exception_ptr failure;
  try {
    // The overlay gets a frame to paint before the work starts.
    co_await scheduler().delay(16);
    auto running = action();
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (isRegistered<ConfigService>()) ConfigService::hideFullMask();
  if (view) view->deleteLater();
  if (failure) std::rethrow_exception(failure);
}

void BlueprintController::showAlertSafely(const QString& message, AppAlertType type, QObject* context) {
  QObject* where = AppAlertDialog::presenter() ? usableAlertContext(context) : nullptr;
  if (where != nullptr) {
    spawn(AppAlertDialog::show(where, message, type));
    return;
  }
  const QString level = type == AppAlertType::error     ? QStringLiteral("ERROR")
                        : type == AppAlertType::warning ? QStringLiteral("WARN")
                                                        : kInfo;
  appendLog(level, tr(QStringLiteral("blueprint_dialog_not_shown_context_unavailable_log"),
                      {{QStringLiteral("message"), tr(message)}}));
}

// ---- Creation --------------------------------------------------------------

BlueprintDocumentPtr BlueprintController::ensureUniqueBlueprintId(const BlueprintDocumentPtr& document) const {
  if (!blueprintById(document->id())) return document;
  const qint64 nowMs = clock().nowMs();
  return document->copyWith({.id = document->id() + u'_' + QString::number(nowMs), .updatedAtMs = nowMs});
}

QString BlueprintController::generateBlueprintProjectName(qint64 ms) {
  return QStringLiteral("Blueprint_") + QString::number(ms);
}

QCoro::Task<void> BlueprintController::createBlueprintSteps(QString name,
                                                            std::optional<BlueprintTemplate> blueprintTemplate) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await scheduler().delay(1);
  if (!guard) co_return;
  auto creating = createBlueprint(std::move(name), std::move(blueprintTemplate));
  co_await std::move(creating);
  if (!guard) co_return;
  co_await scheduler().delay(16);
}

QCoro::Task<void> BlueprintController::createBlueprintWithLoading(QString name, QString message,
                                                                  std::optional<BlueprintTemplate> blueprintTemplate) {
  if (isCreatingBlueprint_) co_return;
  isCreatingBlueprint_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  const QString shown = message.isEmpty() ? tr(QStringLiteral("creating_blueprint")) : message;
  std::exception_ptr failure;
  try {
    auto running = runWithBlueprintLoading(
        shown, [this, name, blueprintTemplate] { return createBlueprintSteps(name, blueprintTemplate); });
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (guard) isCreatingBlueprint_ = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> BlueprintController::createBlueprint(QString name, std::optional<BlueprintTemplate> blueprintTemplate) {
  BlueprintDocumentPtr base = blueprintTemplate && blueprintTemplate->build ? blueprintTemplate->build() : nullptr;
  if (!base) base = BlueprintTemplateLibrary::buildBlank();
  // A template's positions leave taller cards covering the ones below them.
  base = spreadOverlappingBlueprintNodes(base, *catalog_);
  const qint64 nowMs = clock().nowMs();
  const QString trimmed = name.trimmed();
  const QString displayName = trimmed.isEmpty() ? blueprintDisplayName(*base) : trimmed;
  Value metadata = base->metadata().shallowCopy();
  metadata.insert(QStringLiteral("displayName"), displayName);
  const BlueprintDocumentPtr created = ensureUniqueBlueprintId(base->copyWith(
      {.name = generateBlueprintProjectName(nowMs), .updatedAtMs = nowMs,
       .metadata = normalizeMetadata(metadata)}));

  const QString id = created->id();
  workspaceService_->addDocument(created);
  runtimeStateByBlueprintId_[id] = Value::map();
  setBlueprintDirty(id, true);
  openBlueprintTab(id);
  appendLog(kInfo, tr(QStringLiteral("blueprint_created_log"), {{QStringLiteral("name"), displayName}}));

  const LifetimeGuard guard = lifetime_.guard();
  auto persisting = persistBlueprintDocument(created);
  const bool written = co_await std::move(persisting);
  if (!guard || !written) co_return;
  setBlueprintDirty(id, false);
  rebuildWorkspaceScreens();
}

// ---- Import and save -------------------------------------------------------

QCoro::Task<void> BlueprintController::importBlueprint(QObject* context) {
  const LifetimeGuard guard = lifetime_.guard();
  QPointer<QObject> where(context);
  QString failure;
  try {
    auto choosing = codec_->importFromFile();
    const BlueprintDocumentPtr picked = co_await std::move(choosing);
    if (!guard || !picked) co_return;
    const qint64 nowMs = clock().nowMs();
    const QString id =
        picked->id().trimmed().isEmpty() ? QStringLiteral("bp_") + QString::number(nowMs) : picked->id();
    const BlueprintDocumentPtr imported = ensureUniqueBlueprintId(picked->copyWith(
        {.id = id, .updatedAtMs = nowMs, .metadata = normalizeMetadataForOutsideDocument(picked->metadata())}));
    auto persisting = persistBlueprintDocument(imported, true);
    const bool written = co_await std::move(persisting);
    if (!guard) co_return;
    if (!written) throw Error(tr(QStringLiteral("blueprint_import_save_local_failed")));

    workspaceService_->addDocument(imported);
    runtimeStateByBlueprintId_[imported->id()] = Value::map();
    setBlueprintDirty(imported->id(), false);
    openBlueprintTab(imported->id());
    appendLog(kInfo, tr(QStringLiteral("blueprint_import_success_log"), {{QStringLiteral("name"), imported->name()}}));
    showAlertSafely(tr(QStringLiteral("blueprint_import_success")), AppAlertType::success, where.data());
    co_return;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!guard) co_return;
  appendLog(QStringLiteral("ERROR"), tr(QStringLiteral("blueprint_import_failed_log"), {{QStringLiteral("error"), failure}}));
  showAlertSafely(tr(QStringLiteral("import_failed_with_error"), {{QStringLiteral("error"), failure}}),
                  AppAlertType::error, where.data());
}

QCoro::Task<bool> BlueprintController::saveActiveBlueprintToDisk() {
  const std::optional<QString> active = state_.activeBlueprintId.current();
  if (!active) co_return false;
  auto saving = saveBlueprintToDisk(*active);
  const bool saved = co_await std::move(saving);
  co_return saved;
}

QCoro::Task<bool> BlueprintController::saveBlueprintToDisk(QString blueprintId) {
  const BlueprintDocumentPtr document = blueprintById(blueprintId);
  if (!document) co_return false;
  const LifetimeGuard guard = lifetime_.guard();
  auto persisting = persistBlueprintDocument(document);
  const bool written = co_await std::move(persisting);
  if (!guard) co_return false;
  if (!written) {
    appendLog(QStringLiteral("WARN"),
              tr(QStringLiteral("blueprint_manual_save_failed_log"), {{QStringLiteral("name"), document->name()}}));
    co_return false;
  }
  setBlueprintDirty(blueprintId, false);
  appendLog(kInfo, tr(QStringLiteral("blueprint_manual_save_log"), {{QStringLiteral("name"), document->name()}}));
  co_return true;
}

}  // namespace kw
