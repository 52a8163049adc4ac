#include "pages/main/home/resources/resource_management_controller.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "services/accounts/api_account_service.h"

#include <optional>

namespace kw {

namespace {

bool containsAny(const QString& text, std::initializer_list<QString> words) {
  for (const QString& w : words) {
    if (!w.isEmpty() && text.contains(w)) return true;
  }
  return false;
}

QString lowerTr(const char* key) { return tr(QString::fromLatin1(key)).trimmed().toLower(); }

struct PendingAlert {
  QString message;
  AppAlertType type = AppAlertType::error;
};

}  // namespace

ResourceManagementController::ResourceManagementController(ApiAccountService* accounts) : accounts_(accounts) {}

void ResourceManagementController::onReady() { rebuildRequests_.emit(); }

BlueprintController* ResourceManagementController::blueprintRootOrNull(bool ensureWorkspaceLoaded) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  if (!registry.isRegistered<BlueprintController>()) return nullptr;
  try {
    BlueprintController* root = registry.tryFind<BlueprintController>();
    if (root && ensureWorkspaceLoaded) spawn(root->ensureBlueprintWorkspaceLoaded());
    return root;
  } catch (...) {
    debugPrint(QStringLiteral("[resource-tree][blueprint-root-failed] error=") +
               describeException(std::current_exception()));
    return nullptr;
  }
}

BlueprintWorkspaceService* ResourceManagementController::blueprintWorkspaceOrNull() {
  ServiceRegistry& registry = ServiceRegistry::instance();
  if (!registry.isRegistered<BlueprintWorkspaceService>()) return nullptr;
  try {
    return registry.tryFind<BlueprintWorkspaceService>();
  } catch (...) {
    return nullptr;
  }
}

std::vector<BlueprintDocumentPtr> ResourceManagementController::localBlueprintDocuments() {
  BlueprintWorkspaceService* workspace = blueprintWorkspaceOrNull();
  return workspace ? workspace->localBlueprints() : std::vector<BlueprintDocumentPtr>{};
}

std::vector<BlueprintDocumentPtr> ResourceManagementController::marketBlueprintDocuments() {
  BlueprintWorkspaceService* workspace = blueprintWorkspaceOrNull();
  return workspace ? workspace->marketBlueprints() : std::vector<BlueprintDocumentPtr>{};
}

void ResourceManagementController::beginCheck(const QString& key) {
  if (++runningChecks_[key] == 1) checkingAccountKeys_.update([&](QSet<QString>& keys) { keys.insert(key); });
}

void ResourceManagementController::endCheck(const QString& key) {
  auto it = runningChecks_.find(key);
  if (it == runningChecks_.end()) return;
  if (--it.value() > 0) return;
  runningChecks_.erase(it);
  checkingAccountKeys_.update([&](QSet<QString>& keys) { keys.remove(key); });
}

QCoro::Task<void> ResourceManagementController::checkAccountPermission(QString accountKey, QString name,
                                                                       QString platform) {
  const LifetimeGuard guard = lifetime_.guard();
  const QPointer<QObject> context = alertContext_;
  ApiAccountService* accounts = accounts_;
  beginCheck(accountKey);
  PendingAlert alert;
  try {
    std::optional<db::ApiAccount> row;
    if (accounts) {
      auto find = accounts->findStoredAccount(name, platform);
      row = co_await std::move(find);
    }
    if (!row) {
      alert = {QStringLiteral("account_info_not_found"), AppAlertType::error};
    } else {
      auto verify = verifyPermissions(row->apiKey, row->apiPassphrase, row->apiSecret, platform);
      const PermissionCheckResult result = co_await std::move(verify);
      const QString message = firstPermissionMessage(result);
      const QString checkedAt = ApiAccountService::checkTimeText(clock().nowMs());
      std::optional<QString> storedMessage;
      std::optional<qint64> status;
      if (result.passes()) {
        storedMessage = QString();
        status = 1;
        alert = {QStringLiteral("permission_ok"), AppAlertType::success};
      } else if (!message.trimmed().isEmpty() && !isPermissionIssueMessage(message)) {
        storedMessage = message;
        alert = {tr(QStringLiteral("permission_check_failed_keep_status"), {{QStringLiteral("message"), message}}),
                 AppAlertType::warning};
      } else if (!message.trimmed().isEmpty()) {
        storedMessage = message;
        status = 0;
        alert = {message, AppAlertType::warning};
      } else {
        // Not every permission was confirmed and nothing says why: only the
        // time of the check is kept, so an earlier verdict still stands.
        alert = {QStringLiteral("permission_check_incomplete"), AppAlertType::warning};
      }
      auto record = accounts->recordAccountVerdict(checkedAt, storedMessage, name, platform, status);
      co_await std::move(record);
    }
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("[resource-tree][permission-check-failed] platform=") + platform +
               QStringLiteral(" name=") + name + QStringLiteral(" error=") + error);
    alert = {tr(QStringLiteral("permission_check_failed_with_error"), {{QStringLiteral("error"), error}}),
             AppAlertType::error};
  }
  if (guard) endCheck(accountKey);
  spawn(AppAlertDialog::show(context.data(), alert.message, alert.type));
}

QCoro::Task<PermissionCheckResult> ResourceManagementController::verifyPermissions(SecretText apiKey,
                                                                                  SecretText apiPassphrase,
                                                                                  SecretText apiSecret,
                                                                                  QString platform) {
  if (verifier_) return verifier_(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret), std::move(platform));
  return TradePlatformRouter::verifyPermissionSteps(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret),
                                                    std::move(platform));
}

QString ResourceManagementController::firstPermissionMessage(const PermissionCheckResult& result) {
  for (const QString* m : {&result.spotMessage, &result.futuresMessage, &result.withdrawalMessage}) {
    if (!m->trimmed().isEmpty()) return *m;
  }
  return {};
}

bool ResourceManagementController::isPermissionIssueMessage(const QString& message) {
  const QString lower = message.trimmed().toLower();
  if (lower.isEmpty()) return false;
  if (containsAny(lower, {lowerTr("network_keyword"), lowerTr("timeout_keyword"), QStringLiteral("timed out"),
                          QStringLiteral("connection"), QStringLiteral("socket"), QStringLiteral("dns"),
                          QStringLiteral("unreachable"), lowerTr("connection_failed_keyword")})) {
    return false;
  }
  return containsAny(lower, {lowerTr("no_permission_keyword"), lowerTr("not_enabled_keyword"),
                             lowerTr("permission_keyword"), QStringLiteral("permission"),
                             QStringLiteral("not permitted"), QStringLiteral("no permission"),
                             QStringLiteral("access denied")});
}

}  // namespace kw
