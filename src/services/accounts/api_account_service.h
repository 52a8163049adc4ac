#pragma once

#include "common/models/account_switch_task_state.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/accounts/api_account_switch_precheck_exception.h"
#include "services/database/api_accounts_table.h"
#include "services/database/credential_cipher.h"
#include "services/database/serial_queue.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class DatabaseService;

namespace detail {

// The usable credentials of one account, in memory only. Empty when the
// row has no key or no secret.
struct PlainCredentialBundle {
  SecretText apiKey;
  SecretText apiSecret;
  SecretText apiPassphrase;

  bool isEmpty() const { return apiKey.isEmpty() && apiSecret.isEmpty() && apiPassphrase.isEmpty(); }
  bool operator==(const PlainCredentialBundle&) const = default;
};

}  // namespace detail

enum class TradingAccountRemedy { addTradingAccount, fixTradingAccount };

// Whether an account may be traded on, and if not, what the user should do.
struct TradingAccountReadiness {
  bool ready = false;
  std::optional<TradingAccountRemedy> remedy;  // none when ready
  QString message;                              // translated; "" when ready
};

// The user's exchange API accounts for the whole application: the account
// cache (AppConstants::apiAccount), the current account, the cipher that
// keeps the credentials encrypted at rest, and the writes of account changes.
//
// The account maps hold "apiKey", "apiSecret" and "apiPassphrase" as secret
// values, which print and write as "***"; code that signs asks for the plain
// text with revealSecret().
class ApiAccountService : public Service {
 public:
  static ApiAccountService& to() { return find<ApiAccountService>(); }

  // Every account map has these entries, in this order.
  static inline const QString kId = QStringLiteral("id");
  static inline const QString kPlatform = QStringLiteral("platform");
  static inline const QString kName = QStringLiteral("name");
  static inline const QString kStatus = QStringLiteral("status");
  static inline const QString kIsDefault = QStringLiteral("isDefault");
  static inline const QString kLastCheckedAt = QStringLiteral("lastCheckedAt");
  static inline const QString kMessage = QStringLiteral("message");
  static inline const QString kApiKey = QStringLiteral("apiKey");
  static inline const QString kApiSecret = QStringLiteral("apiSecret");
  static inline const QString kApiPassphrase = QStringLiteral("apiPassphrase");
  static inline const QString kUpdatedAt = QStringLiteral("updatedAt");

  void onInit() override;

  // ---- The current account ---------------------------------------------
  // A copy of the current account map (changing it leaves the cache alone).
  std::optional<Value> currentLoggedInAccount() const;
  // Reloads the cache from the database. Loads run one after another, so
  // the cache always ends with the rows the last load read.
  virtual QCoro::Task<void> initAccountCache(bool verifyNow = true);
  QCoro::Task<std::optional<db::ApiAccount>> getCurrentLoggedInAccountRecord();
  // Never fails: logs and answers the map as it was.
  QCoro::Task<std::optional<Value>> ensureCurrentLoggedInCredentialsLoaded();
  static detail::PlainCredentialBundle resolvePlainCredential(const db::ApiAccount& row);

  // ---- Changes (database failures reach the caller) --------------------
  QCoro::Task<void> saveAccount(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, QString name,
                                QString platform);
  QCoro::Task<void> saveAccountAndCache(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                        QString name, QString platform);
  QCoro::Task<void> deleteAccount(QString name, QString platform);
  QCoro::Task<void> updateAccountName(QString newName, QString oldName, QString platform);
  // Only the cache changes; the caller has written the database.
  void updateAccountVerifyInfoInCache(QString lastCheckedAt, std::optional<QString> message, QString name,
                                      QString platform);
  // Whether a stored account of the exchange already holds the key
  // (api_account_service_add.cpp). Never fails: false when unreadable.
  QCoro::Task<bool> isApiKeyExists(SecretText apiKey, QString platform);
  // Accounts read from the database carry the canonical platform name
  // ("BINANCE" reads as "Binance"), while the database keeps the text it
  // holds: a write about an account goes out under that stored text, the
  // name given when the last read saw no such account.
  QString storedPlatformText(const QString& name, const QString& platform) const;

  // ---- Verdicts of the resource tree's checks (api_account_service_tree.cpp)
  // The stored row of an account, credentials decrypted; none when absent.
  QCoro::Task<std::optional<db::ApiAccount>> findStoredAccount(QString name, QString platform);
  // Writes a check's verdict to the database, then to the account's cache
  // entry; an absent message or status leaves the stored one.
  QCoro::Task<void> recordAccountVerdict(QString checkedAt, std::optional<QString> message, QString name,
                                         QString platform, std::optional<qint64> status);
  // A check time as the cache reads it back: local time, offset, milliseconds.
  static QString checkTimeText(qint64 ms);

  // ---- Trading-account readiness ---------------------------------------
  // Also usable before the service is registered: then it reads the cache.
  static std::optional<Value> currentTradingAccount();
  static TradingAccountReadiness validateTradingAccount(const std::optional<Value>& account);
  static bool requiresApiPassphrase(const QString& platform);
  bool hasValidTradingAccount() const;
  // Run before acting on the current account. addAccount, when given, lets
  // the user add one and answers whether that made an account available.
  // Shows a warning on `context` and answers false when the account is not
  // ready.
  QCoro::Task<bool> ensureTradingAccountReady(QPointer<QObject> context,
                                              std::function<QCoro::Task<bool>()> addAccount = {});

  // ---- The credential cipher (master key in the secure key store) ------
  QCoro::Task<EncryptedCredential> encryptCredential(SecretText plain);
  QCoro::Task<SecretText> decryptApiKey(QString cipher, QString mac, QString nonce);
  QCoro::Task<SecretText> decryptApiPassphrase(QString cipher, QString mac, QString nonce);
  // Null while no secure key store is installed.
  std::shared_ptr<CredentialCipher> credentialCipher();

  // Account order: the default first, then the most recently updated.
  static void sortAccounts(std::vector<Value>& accounts);

  // ---- The account switch (api_account_service_switch.cpp) -------------
  // Answers a reason to refuse the switch, or none (a blank text counts as
  // none).
  using AccountSwitchPrecheck = std::function<QCoro::Task<std::optional<QString>>()>;
  // Makes (name, platform) the current account in six steps behind a
  // progress overlay. A blank name or platform, or a call while a switch
  // runs, does nothing. Fails with the error of the first strict step that
  // failed (ApiAccountSwitchPrecheckException when the precheck refused);
  // the cache is then reloaded so that it shows what the database holds.
  QCoro::Task<void> loginAccountWithProgress(QString name, QString platform, AccountSwitchPrecheck precheck = {});
  // The overlay handed to showFullMask; null while the UI has installed no
  // overlay builder. The caller owns it.
  static QObject* changeLoginAccountView(QString label);

  ObservableValue<bool>& accountSwitching() { return accountSwitching_; }
  ObservableValue<QString>& accountSwitchTarget() { return accountSwitchTarget_; }
  ObservableValue<double>& accountSwitchProgress() { return accountSwitchProgress_; }
  ObservableValue<QString>& accountSwitchCurrentItem() { return accountSwitchCurrentItem_; }
  ObservableList<detail::AccountSwitchTaskState>& accountSwitchTasks() { return accountSwitchTasks_; }

 private:
  // Account switch. The step runner answers false for a failed soft step and
  // raises the error of a failed strict one.
  QCoro::Task<bool> runAccountSwitchTask(std::function<QCoro::Task<void>()> action, QString id, QString title,
                                         bool strict = true);
  void setAccountSwitchTaskState(const QString& id, QString detail, detail::AccountSwitchTaskStatus status);
  void recalculateAccountSwitchProgress();
  QCoro::Task<void> runAccountSwitchPrecheck(AccountSwitchPrecheck precheck);
  QCoro::Task<void> switchLoginAccount(QString name, QString platform);
  QCoro::Task<void> reloadAccountCacheAfterFailedSwitch();
  // The settings service follows the current account's exchange and
  // rebuilds its market-list tabs (and the market list, when there is one).
  QCoro::Task<void> refreshSymbolsForActiveAccount();
  QCoro::Task<void> syncSymbolCatalogAfterSwitch();
  // The user-stream service's account sync, when that service is
  // registered.
  virtual QCoro::Task<void> syncAccountStreamsAfterSwitch();

  // The database service with this service's cipher attached.
  DatabaseService& database();
  CredentialCipher& requireCipher();
  // After a save or delete: the settings service follows the new current
  // account and refreshes the symbols from the maker's service.
  QCoro::Task<void> refreshSettingsForAccountChange();

  // Rows as read, with their platforms in the canonical spelling; the stored
  // texts are remembered for the writes.
  std::vector<db::ApiAccount> withCanonicalPlatforms(std::vector<db::ApiAccount> rows);

  std::shared_ptr<CredentialCipher> cipher_;
  QHash<QString, QString> storedPlatforms_;  // canonical platform + "\n" + name -> stored text
  std::shared_ptr<db::SerialQueue> cacheLoads_ = std::make_shared<db::SerialQueue>();

  ObservableValue<bool> accountSwitching_{false};
  ObservableValue<QString> accountSwitchTarget_;
  ObservableValue<double> accountSwitchProgress_{0.0};
  ObservableValue<QString> accountSwitchCurrentItem_;
  ObservableList<detail::AccountSwitchTaskState> accountSwitchTasks_;
  // Ends with the service; the switch checks its guard after each wait.
  Lifetime lifetime_;
};

}  // namespace kw
