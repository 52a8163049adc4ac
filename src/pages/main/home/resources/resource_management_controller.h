#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "services/platform/trade_platform_router.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class QObject;

namespace kw {

class ApiAccountService;
class BlueprintController;
class BlueprintWorkspaceService;

// The resource tree's controller, registered while the tree is shown: the
// running permission checks, the editor and workspace look-ups, and the
// "Check permission" action of an account.
class ResourceManagementController : public Service {
 public:
  // The id the tree's views rebuild under.
  static inline const QString kViewId = QStringLiteral("resource_management");

  // Without an account service no account can be checked.
  explicit ResourceManagementController(ApiAccountService* accounts);

  void onReady();

  // Keys whose permission check is running; a key stays until the last of
  // its checks has ended.
  ObservableValue<QSet<QString>>& checkingAccountKeys() { return checkingAccountKeys_; }
  bool isChecking(const QString& accountKey) const { return checkingAccountKeys_.current().contains(accountKey); }
  // Asks the views to rebuild.
  Signal<>& rebuildRequests() { return rebuildRequests_; }

  // The editor's controller, or null when the registry neither holds nor can
  // make one. Starts its workspace loading unless told not to.
  BlueprintController* blueprintRootOrNull(bool ensureWorkspaceLoaded = true);
  BlueprintWorkspaceService* blueprintWorkspaceOrNull();
  std::vector<BlueprintDocumentPtr> localBlueprintDocuments();
  std::vector<BlueprintDocumentPtr> marketBlueprintDocuments();

  // Asks the exchange about the stored account's key, records the verdict
  // and says it in an alert on `context`. Name and platform come trimmed.
  QCoro::Task<void> checkAccountPermission(QString accountKey, QString name, QString platform);
  void setAlertContext(QObject* context) { alertContext_ = context; }

  // What asks the exchange about a key: the platform router unless replaced
  // (tests script answers the router cannot give).
  using PermissionVerifier =
      std::function<QCoro::Task<PermissionCheckResult>(SecretText apiKey, SecretText apiPassphrase,
                                                       SecretText apiSecret, QString platform)>;
  void setPermissionVerifier(PermissionVerifier verifier) { verifier_ = std::move(verifier); }
  QCoro::Task<PermissionCheckResult> verifyPermissions(SecretText apiKey, SecretText apiPassphrase,
                                                       SecretText apiSecret, QString platform);

  // Whether a check's message names a missing permission rather than a
  // network problem (the current language's keywords).
  static bool isPermissionIssueMessage(const QString& message);
  // The first of the spot, futures and withdrawal messages that is not
  // blank, untrimmed; empty when none.
  static QString firstPermissionMessage(const PermissionCheckResult& result);

 private:
  void beginCheck(const QString& key);
  void endCheck(const QString& key);

  ApiAccountService* accounts_;
  ObservableValue<QSet<QString>> checkingAccountKeys_;
  QHash<QString, int> runningChecks_;
  Signal<> rebuildRequests_;
  QPointer<QObject> alertContext_;
  PermissionVerifier verifier_;
  Lifetime lifetime_;
};

}  // namespace kw
