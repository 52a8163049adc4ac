// The market's actions: installing, upgrading and uninstalling an
// extension, rating it, and opening one a link names.
#include "pages/main/controllers/extension_controller.h"

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/models/blueprint_document.h"
#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "services/auth/auth_service.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSet>

#include <cmath>

namespace kw {

namespace {

constexpr qint64 kMarketLoadWaitMs = 8000;
constexpr qint64 kMarketLoadPollMs = 50;

QString nowLocalIsoText() {
  return QDateTime::fromMSecsSinceEpoch(clock().nowMs()).toString(Qt::ISODateWithMs);
}

QString firstNotBlank(const QStringList& texts) { return ExtensionService::_firstNotEmptyString(texts); }

// The first non-blank text of the user information's entries.
QString userInfoText(const QStringList& keys) {
  AuthService* auth = tryFind<AuthService>();
  if (!auth) return {};
  const Value& info = auth->userInfo().current();
  if (!info.isMap()) return {};
  QStringList texts;
  for (const QString& key : keys) {
    const Value* found = info.find(key);
    texts << (found ? value_readers::valueText(*found) : QString());
  }
  return firstNotBlank(texts);
}

}  // namespace

// ---- Busy markers ------------------------------------------------------------------

bool ExtensionController::isItemActionBusy() const { return !state_.actionExtensionPid.current().isEmpty(); }

bool ExtensionController::isItemActionLoading(const MarketExtension& extension) const {
  return state_.actionExtensionPid.current() == requestPid(extension);
}

bool ExtensionController::isBlueprintExtension(const MarketExtension& extension) {
  return extension.mode.trimmed().toLower() == QStringLiteral("blueprint");
}

bool ExtensionController::canUpgradeExtension(const MarketExtension& extension) {
  return isBlueprintExtension(extension) && extension.installed && extension.hasUpdate();
}

bool ExtensionController::takeActionLock(const MarketExtension& extension) {
  const QString pid = requestPid(extension);
  if (actionLocks_.contains(pid)) return false;
  actionLocks_.insert(pid);
  return true;
}

// ---- Entry points ---------------------------------------------------------------------

QCoro::Task<void> ExtensionController::runExclusiveAction(MarketExtension extension, bool fromDetails,
                                                          QCoro::Task<bool> (ExtensionController::*action)(MarketExtension)) {
  if (!takeActionLock(extension)) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const QString pid = requestPid(extension);
  if (fromDetails) {
    state_.isActionLoading.set(true);
  } else {
    state_.actionExtensionPid.set(pid);
  }
  // Also when the action fails: its error reaches the page afterwards.
  const auto release = qScopeGuard([this, guard, pid, fromDetails] {
    if (!guard) return;
    actionLocks_.remove(pid);
    if (fromDetails) {
      state_.isActionLoading.set(false);
    } else {
      state_.actionExtensionPid.set(QString());
    }
  });
  auto acting = (this->*action)(std::move(extension));
  co_await std::move(acting);
}

QCoro::Task<bool> ExtensionController::downloadAndInstallExtension(MarketExtension extension) {
  return downloadAndInstallOrUpgradeExtension(std::move(extension), false, QString());
}

QCoro::Task<void> ExtensionController::installSelectedExtension() {
  const std::optional<MarketExtension> selection = state_.selectedExtension.current();
  if (!selection || selection->installed || state_.isActionLoading.current() || isItemActionBusy()) return noAction();
  return runExclusiveAction(*selection, true, &ExtensionController::downloadAndInstallExtension);
}

QCoro::Task<void> ExtensionController::upgradeSelectedExtension() {
  const std::optional<MarketExtension> selection = state_.selectedExtension.current();
  if (!selection || state_.isActionLoading.current() || isItemActionBusy() || !canUpgradeExtension(*selection)) {
    return noAction();
  }
  return runExclusiveAction(*selection, true, &ExtensionController::upgradeExtension);
}

QCoro::Task<void> ExtensionController::uninstallSelectedExtension() {
  const std::optional<MarketExtension> selection = state_.selectedExtension.current();
  if (!selection || !selection->installed || state_.isActionLoading.current() || isItemActionBusy()) return noAction();
  return runExclusiveAction(*selection, true, &ExtensionController::uninstallExtensionWithGuards);
}

QCoro::Task<void> ExtensionController::downloadAndInstallUserExtension(MarketExtension extension) {
  if (extension.installed) {
    if (!canUpgradeExtension(extension)) return noAction();
    return upgradeUserExtension(std::move(extension));
  }
  if (isItemActionBusy()) return noAction();
  return runExclusiveAction(std::move(extension), false, &ExtensionController::downloadAndInstallExtension);
}

QCoro::Task<void> ExtensionController::upgradeUserExtension(MarketExtension extension) {
  if (!canUpgradeExtension(extension) || isItemActionBusy()) return noAction();
  return runExclusiveAction(std::move(extension), false, &ExtensionController::upgradeExtension);
}

QCoro::Task<void> ExtensionController::uninstallUserExtension(MarketExtension extension) {
  if (!extension.installed || isItemActionBusy()) return noAction();
  return runExclusiveAction(std::move(extension), false, &ExtensionController::uninstallExtensionWithGuards);
}

// ---- Install and upgrade --------------------------------------------------------------

QCoro::Task<std::optional<MarketExtensionDownloadInfo>> ExtensionController::resolveDownloadInfoForExtension(
    MarketExtension extension) {
  const QString pid = requestPid(extension);
  if (pid.isEmpty()) co_return std::nullopt;
  auto fetching = ExtensionService::to().fetchExtensionDownloadInfo(pid);
  co_return co_await std::move(fetching);
}

QCoro::Task<bool> ExtensionController::downloadAndInstallOrUpgradeExtension(MarketExtension extension, bool upgrade,
                                                                             QString preserveBlueprintId) {
  const LifetimeGuard guard = lifetime_.guard();
  auto resolving = resolveDownloadInfoForExtension(extension);
  const std::optional<MarketExtensionDownloadInfo> info = co_await std::move(resolving);
  if (!guard) co_return false;
  std::optional<MarketExtensionDownloadedFile> written;
  if (info) {
    auto downloading = ExtensionService::to().downloadExtensionPackage(extension, upgrade, *info, preserveBlueprintId);
    written = co_await std::move(downloading);
    if (!guard) co_return false;
  }
  if (!written) {
    spawn(showAlert(tr(QStringLiteral("extension_install_failed_message")),
                    tr(QStringLiteral("extension_install_failed_title")), AppAlertType::warning));
    co_return false;
  }
  if (BlueprintController* editor = blueprintControllerOrNull()) {
    auto rescanning = editor->refreshBlueprintWorkspaceFromDisk();
    co_await std::move(rescanning);
    if (!guard) co_return false;
  }
  const QString version =
      firstNotBlank({written->version, info->version, extension.latestAvailableVersion(), extension.version});
  markExtensionInstalledLocally(extension, version);
  const QString prefix = upgrade ? QStringLiteral("extension_upgrade_success_") : QStringLiteral("extension_install_success_");
  spawn(showAlert(tr(prefix + QStringLiteral("message")), tr(prefix + QStringLiteral("title")), AppAlertType::success));
  auto reloading = loadMarket(true);
  co_await std::move(reloading);
  if (!guard) co_return true;
  // The reload rebuilt the lists from disk, which may not show the new
  // file yet.
  markExtensionInstalledLocally(extension, version);
  co_return true;
}

void ExtensionController::markExtensionInstalledLocally(const MarketExtension& extension, const QString& version) {
  const QString installedVersion = firstNotBlank({version, extension.latestAvailableVersion(), extension.version});
  const QString now = nowLocalIsoText();
  const MarketExtensionChanges installed{.currentVersion = installedVersion, .installed = true, .installedAt = now};
  const MarketExtension updated = extension.copyWith(installed);
  if (const std::optional<MarketExtension>& selection = state_.selectedExtension.current();
      selection && isSameExtension(*selection, extension)) {
    state_.selectedExtension.set(selection->copyWith(installed));
  }
  replaceMarketItem(updated);
  upsertInstalledItem(updated);
}

void ExtensionController::upsertInstalledItem(const MarketExtension& record) {
  const std::vector<MarketExtension> items = state_.installedExtensions.items();
  for (const MarketExtension& item : items) {
    if (isSameExtension(item, record)) {
      replaceInstalledItem(record);
      return;
    }
  }
  state_.installedExtensions.append(record);
}

QCoro::Task<bool> ExtensionController::upgradeExtension(MarketExtension extension) {
  const LifetimeGuard guard = lifetime_.guard();
  if (!canUpgradeExtension(extension)) {
    spawn(showAlert(tr(QStringLiteral("extension_no_upgrade_message")), tr(QStringLiteral("extension_no_upgrade_title")),
                    AppAlertType::warning));
    co_return false;
  }
  auto asking = mountsOnceConfirmed(extension, true);
  const std::optional<std::vector<BlueprintTradeMount>> mounts = co_await std::move(asking);
  if (!guard || !mounts) co_return false;
  auto finding = primaryLocalBlueprintForExtension(extension);
  const QString keptId = co_await std::move(finding);
  if (!guard) co_return false;
  auto installing = downloadAndInstallOrUpgradeExtension(extension, true, keptId);
  const bool installed = co_await std::move(installing);
  if (!guard || !installed) co_return false;
  auto syncing = syncStoppedMountsAfterUpgrade(extension);
  co_await std::move(syncing);
  co_return true;
}

QCoro::Task<QString> ExtensionController::primaryLocalBlueprintForExtension(MarketExtension extension) {
  BlueprintController* editor = blueprintControllerOrNull();
  if (!isBlueprintExtension(extension) || !editor) co_return QString();
  const LifetimeGuard guard = lifetime_.guard();
  auto rescanning = editor->refreshBlueprintWorkspaceFromDisk();
  co_await std::move(rescanning);
  if (!guard) co_return QString();
  const QString installedVersion = extension.currentVersion.trimmed();
  QString first;
  for (const BlueprintDocumentPtr& document : editor->marketBlueprints()) {
    if (!document || !blueprintDocumentMatchesExtension(*document, extension)) continue;
    if (blueprintDocumentMarketVersion(*document) == installedVersion) co_return document->id();
    if (first.isEmpty()) first = document->id();
  }
  co_return first;
}

QCoro::Task<void> ExtensionController::syncStoppedMountsAfterUpgrade(MarketExtension extension) {
  BlueprintController* editor = blueprintControllerOrNull();
  if (!editor) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  auto listing = blueprintMountsForExtension(extension);
  const std::vector<BlueprintTradeMount> mounts = co_await std::move(listing);
  for (const BlueprintTradeMount& mount : mounts) {
    if (!guard) co_return;
    if (isMountRunning(mount)) continue;
    auto upgrading = editor->upgradeTradeMountBlueprintVersion(mount.id);
    co_await std::move(upgrading);
  }
}

// ---- Mounts of an extension ---------------------------------------------------------

QCoro::Task<std::vector<BlueprintTradeMount>> ExtensionController::blueprintMountsForExtension(
    MarketExtension extension) {
  BlueprintTradeMountService* mounts = tryFind<BlueprintTradeMountService>();
  if (!isBlueprintExtension(extension) || !mounts) co_return std::vector<BlueprintTradeMount>{};
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = mounts->load();
  co_await std::move(loading);
  if (!guard) co_return std::vector<BlueprintTradeMount>{};
  // Only the market copies of the extension count: an extension's id or
  // pid may equal the id of one of the user's own blueprints, whose mounts
  // are not the market's to touch.
  QSet<QString> wanted;
  if (BlueprintController* editor = blueprintControllerOrNull()) {
    if (editor->blueprints().empty()) {
      auto rescanning = editor->refreshBlueprintWorkspaceFromDisk();
      co_await std::move(rescanning);
      if (!guard) co_return std::vector<BlueprintTradeMount>{};
    }
    for (const BlueprintDocumentPtr& document : editor->marketBlueprints()) {
      if (document && blueprintDocumentMatchesExtension(*document, extension)) wanted.insert(document->id().trimmed());
    }
  }
  std::vector<BlueprintTradeMount> found;
  for (const BlueprintTradeMount& mount : mounts->mounts().items()) {
    if (wanted.contains(mount.blueprintId.trimmed())) found.push_back(mount);
  }
  co_return found;
}

bool ExtensionController::isMountRunning(const BlueprintTradeMount& mount) const {
  if (mount.status == BlueprintTradeMountStatus::running) return true;
  if (const BlueprintLiveRuntimeManager* manager = tryFind<BlueprintLiveRuntimeManager>();
      manager && manager->isRunning(mount.id)) {
    return true;
  }
  if (const BlueprintController* editor = blueprintControllerOrNull()) {
    const BlueprintLiveRuntimeManager::Snapshots& snapshots = editor->runtimeManager().runtimeSnapshots().current();
    const auto it = snapshots.constFind(mount.id);
    if (it != snapshots.constEnd() && it->status == BlueprintTradeMountStatus::running) return true;
  }
  return false;
}

bool ExtensionController::hasRunningBlueprintMount(const std::vector<BlueprintTradeMount>& mounts) const {
  for (const BlueprintTradeMount& mount : mounts) {
    if (isMountRunning(mount)) return true;
  }
  return false;
}

// ---- Confirmations ----------------------------------------------------------------------

QCoro::Task<std::optional<std::vector<BlueprintTradeMount>>> ExtensionController::mountsOnceConfirmed(
    MarketExtension extension, bool upgrade) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString inUse =
      upgrade ? QStringLiteral("extension_upgrade_in_use_message") : QStringLiteral("extension_in_use_message");
  auto listing = blueprintMountsForExtension(extension);
  const std::vector<BlueprintTradeMount> mounts = co_await std::move(listing);
  if (!guard) co_return std::nullopt;
  if (hasRunningBlueprintMount(mounts)) {
    spawn(showAlert(tr(inUse), tr(QStringLiteral("extension_in_use_title")), AppAlertType::warning));
    co_return std::nullopt;
  }
  const int count = static_cast<int>(mounts.size());
  auto confirming = upgrade ? confirmUpgradeExtension(extension, count) : confirmUninstallExtension(extension, count);
  const bool confirmed = co_await std::move(confirming);
  if (!guard || !confirmed) co_return std::nullopt;
  // A mount may have started while the question was open.
  auto relisting = blueprintMountsForExtension(extension);
  std::vector<BlueprintTradeMount> current = co_await std::move(relisting);
  if (!guard) co_return std::nullopt;
  if (hasRunningBlueprintMount(current)) {
    spawn(showAlert(tr(inUse), tr(QStringLiteral("extension_in_use_title")), AppAlertType::warning));
    co_return std::nullopt;
  }
  co_return current;
}

QCoro::Task<bool> ExtensionController::confirmUpgradeExtension(MarketExtension extension, int mountCount) {
  const QString mounted = mountCount < 1 ? QString()
                                         : tr(QStringLiteral("extension_upgrade_mounted_message"),
                                              {{QStringLiteral("count"), QString::number(mountCount)}});
  const QString message = tr(QStringLiteral("extension_upgrade_confirm_message"),
                             {{QStringLiteral("name"), extension.name()},
                              {QStringLiteral("currentVersion"), extension.currentVersion},
                              {QStringLiteral("latestVersion"), extension.latestAvailableVersion()},
                              {QStringLiteral("mountedText"), mounted}});
  auto asking = showAlert(message, tr(QStringLiteral("extension_upgrade_confirm_title")), AppAlertType::caution,
                          QStringLiteral("extension_upgrade_action"));
  co_return co_await std::move(asking);
}

QCoro::Task<bool> ExtensionController::confirmUninstallExtension(MarketExtension extension, int mountCount) {
  const QString mounted = mountCount < 1 ? QString()
                                         : tr(QStringLiteral("extension_uninstall_mounted_message"),
                                              {{QStringLiteral("count"), QString::number(mountCount)}});
  const QString message =
      tr(QStringLiteral("extension_uninstall_confirm_message"),
         {{QStringLiteral("name"), extension.name()}, {QStringLiteral("mountedText"), mounted}});
  auto asking = showAlert(message, tr(QStringLiteral("extension_uninstall_confirm_title")), AppAlertType::caution,
                          QStringLiteral("extension_uninstall_action"));
  co_return co_await std::move(asking);
}

// ---- Uninstall ----------------------------------------------------------------------------

QCoro::Task<bool> ExtensionController::uninstallExtensionWithGuards(MarketExtension extension) {
  const LifetimeGuard guard = lifetime_.guard();
  auto asking = mountsOnceConfirmed(extension, false);
  const std::optional<std::vector<BlueprintTradeMount>> current = co_await std::move(asking);
  if (!guard || !current) co_return false;
  auto deleting = ExtensionService::to().uninstallExtension(requestPid(extension));
  const bool deleted = co_await std::move(deleting);
  if (!guard) co_return false;
  if (!deleted) {
    spawn(showAlert(tr(QStringLiteral("extension_uninstall_failed_message")),
                    tr(QStringLiteral("extension_uninstall_failed_title")), AppAlertType::warning));
    co_return false;
  }
  auto cleaning = cleanupBlueprintMounts(*current);
  co_await std::move(cleaning);
  if (!guard) co_return false;
  auto removing = cleanupLocalInstalledExtension(extension);
  co_await std::move(removing);
  if (!guard) co_return false;
  auto reloading = loadMarket(true);
  co_await std::move(reloading);
  co_return true;
}

QCoro::Task<void> ExtensionController::cleanupBlueprintMounts(std::vector<BlueprintTradeMount> mounts) {
  const LifetimeGuard guard = lifetime_.guard();
  for (const BlueprintTradeMount& mount : mounts) {
    if (!guard) co_return;
    if (BlueprintController* editor = blueprintControllerOrNull()) {
      auto deleting = editor->deleteTradeMount(mount.id);
      co_await std::move(deleting);
    } else if (BlueprintTradeMountService* service = tryFind<BlueprintTradeMountService>()) {
      auto removing = service->remove(mount.id);
      co_await std::move(removing);
    }
  }
}

QCoro::Task<void> ExtensionController::cleanupLocalInstalledExtension(MarketExtension extension) {
  BlueprintController* editor = blueprintControllerOrNull();
  if (!isBlueprintExtension(extension) || !editor) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  auto rescanning = editor->refreshBlueprintWorkspaceFromDisk();
  co_await std::move(rescanning);
  if (!guard) co_return;
  // Only documents whose files lie in the market folder: the user's own
  // copies carrying the same metadata stay.
  QStringList doomed;
  for (const BlueprintDocumentPtr& document : editor->blueprints()) {
    if (document && editor->isMarketBlueprint(document->id()) &&
        blueprintDocumentMatchesExtension(*document, extension)) {
      doomed << document->id();
    }
  }
  for (const QString& id : doomed) {
    auto deleting = editor->deleteBlueprintAndFiles(id);
    co_await std::move(deleting);
    if (!guard) co_return;
  }
  if (doomed.isEmpty()) co_return;
  auto again = editor->refreshBlueprintWorkspaceFromDisk();
  co_await std::move(again);
}

// ---- Scores ---------------------------------------------------------------------------------

QCoro::Task<bool> ExtensionController::submitExtensionScore(QString details, MarketExtension extension, int score) {
  if (state_.isScoreSubmitting.current()) co_return false;
  const LifetimeGuard guard = lifetime_.guard();
  state_.isScoreSubmitting.set(true);
  const auto release = qScopeGuard([this, guard] {
    if (guard) state_.isScoreSubmitting.set(false);
  });
  auto saving = ExtensionService::to().saveExtensionScore(requestPid(extension), score, details);
  const bool saved = co_await std::move(saving);
  if (!guard) co_return false;
  if (!saved) {
    spawn(showAlert(tr(QStringLiteral("extension_score_failed_message")),
                    tr(QStringLiteral("extension_score_failed_title")), AppAlertType::warning));
    co_return false;
  }
  auto commenting = loadExtensionComments(extension);
  co_await std::move(commenting);
  if (!guard) co_return false;
  ensureSubmittedCommentVisible(details, extension, score);
  auto reloading = loadMarket(true);
  co_await std::move(reloading);
  co_return true;
}

void ExtensionController::ensureSubmittedCommentVisible(const QString& details, const MarketExtension& extension,
                                                        int score) {
  const QString text = details.trimmed();
  if (text.isEmpty()) return;
  const QString scoreText = QString::number(score);
  for (const MarketExtensionComment& comment : state_.comments.items()) {
    if (comment.details.trimmed() == text && QString::number(std::llround(comment.score)) == scoreText) return;
  }
  MarketExtensionComment own;
  own.uid = currentUserUidText();
  own.role = currentUserCommentRole(extension);
  own.score = score;
  own.details = text;
  own.createdAt = nowLocalIsoText();
  state_.comments.update([&own](std::vector<MarketExtensionComment>& items) { items.insert(items.begin(), own); });
}

QString ExtensionController::currentUserUidText() {
  return userInfoText({QStringLiteral("uid"), QStringLiteral("user_uid"), QStringLiteral("userUid")});
}

QString ExtensionController::currentUserIdText() {
  return userInfoText({QStringLiteral("id"), QStringLiteral("uid"), QStringLiteral("user_id")});
}

QString ExtensionController::currentUserCommentRole(const MarketExtension& extension) {
  const QString role = userInfoText({QStringLiteral("role"), QStringLiteral("user_role"), QStringLiteral("userRole")});
  const QString lower = role.toLower();
  if (lower == QStringLiteral("admin") || lower == QStringLiteral("administrator") || role == QStringLiteral("管理员")) {
    return role;
  }
  const QString userId = currentUserIdText();
  if (!userId.isEmpty() && userId == QString::number(extension.author)) return QStringLiteral("author");
  return role;
}

// ---- Opening by id -----------------------------------------------------------------------------

std::optional<MarketExtension> ExtensionController::findExtensionByIdentity(const QString& id) const {
  const auto matches = [&id](const MarketExtension& record) {
    return record.id.trimmed() == id || record.pid.trimmed() == id;
  };
  for (const MarketExtension& record : state_.marketExtensions.items()) {
    if (matches(record)) return record;
  }
  for (const MarketExtension& record : state_.installedExtensions.items()) {
    if (matches(record)) return record;
  }
  return std::nullopt;
}

QCoro::Task<void> ExtensionController::waitForMarketLoad() {
  const LifetimeGuard guard = lifetime_.guard();
  const qint64 deadline = clock().nowMs() + kMarketLoadWaitMs;
  while (guard && state_.isLoading.current() && clock().nowMs() < deadline) {
    co_await scheduler().delay(kMarketLoadPollMs);
  }
}

QCoro::Task<void> ExtensionController::openExtensionDetailById(QString id) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  ++commentGeneration_;
  state_.comments.clear();
  if (state_.isLoading.current()) {
    auto waiting = waitForMarketLoad();
    co_await std::move(waiting);
  } else {
    auto loading = loadMarket(true);
    co_await std::move(loading);
  }
  if (!guard) co_return;
  if (const std::optional<MarketExtension> found = findExtensionByIdentity(trimmed)) {
    auto selecting = selectExtension(*found);
    co_await std::move(selecting);
    co_return;
  }
  state_.isDetailLoading.set(true);
  const auto release = qScopeGuard([this, guard] {
    if (guard) state_.isDetailLoading.set(false);
  });
  auto fetching = ExtensionService::to().fetchExtensionDetail(trimmed);
  const std::optional<MarketExtension> detail = co_await std::move(fetching);
  if (!guard) co_return;
  if (!detail) {
    spawn(showAlert(tr(QStringLiteral("extension_not_found_message")), tr(QStringLiteral("extension_not_found_title")),
                    AppAlertType::warning));
    co_return;
  }
  const MarketExtension merged = mergeInstalledState(*detail);
  cacheExtensionDisplayData({merged});
  state_.selectedExtension.set(merged);
  replaceMarketItem(merged);
  replaceInstalledItem(merged);
  spawn(loadExtensionComments(merged));
}

}  // namespace kw
