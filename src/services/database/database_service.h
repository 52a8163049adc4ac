#pragma once

#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/database/app_database.h"
#include "services/database/credential_cipher.h"
#include "services/database/serial_queue.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

// One strategy order to record; texts are trimmed when written.
struct BlueprintLiveOrderWrite {
  QString accountKey;
  QString clientOrderId;
  QString exchangeOrderId;
  QString marketType;
  QString mountId;
  QString orderType;
  QString platform;
  double price = 0;
  double quantity = 0;
  QString rawJson;
  QString side;
  QString status;
  QString symbol;
  QString intentId;
  QString reason;
  QString requestId;
  QString runtimeMode;
  std::optional<qint64> timeMs;  // now when not given
};

// Which recorded strategy order to find. A client order id names one row;
// exchange order ids and request ids repeat across exchanges and accounts,
// so a caller that has the platform and account key passes them too.
struct BlueprintLiveOrderLookup {
  QString clientOrderId;
  QString exchangeOrderId;
  QString requestId;
  QString platform;
  QString accountKey;
};

// The one owner of the local database: where the file lies, the connection
// on the database worker, the schema, the data folders, and the operations
// on its tables.
class DatabaseService : public Service {
 public:
  static DatabaseService& to() { return find<DatabaseService>(); }

  static inline const QString kDatabaseFileName = QStringLiteral("database.db");
  static inline const QString kWriteProbeName = QStringLiteral(".zevadov_db_write_probe");

  DatabaseService();
  ~DatabaseService() override;

  // Prepares the database for use; fails with the first failing step's error.
  virtual QCoro::Task<void> init();
  void onClose() override;

  db::AppDatabase& database() { return *database_; }

  // The cipher of the account credentials, which the account service owns.
  // Without one, account writes fail and encrypted rows read as empty
  // credentials.
  void setCredentialCipher(std::shared_ptr<CredentialCipher> cipher) { cipher_ = std::move(cipher); }
  // Where the built-in blueprint templates are read from; by default the
  // "assets/templates" folder beside the program's folder.
  void setTemplateSourceDirectory(QString folder) { templateSourceDirectory_ = std::move(folder); }

  // ---- Folders ----------------------------------------------------------
  // The data folder, resolved anew (with its write probe) on every call.
  QCoro::Task<QString> resolveDataDirectory();
  // The folder relativePath under the data folder, created with its
  // parents. Absolute paths and "." or ".." parts are refused.
  QCoro::Task<QString> ensureDataSubdirectory(QString relativePath);
  QCoro::Task<void> ensureBlueprintWorkspaceDirectories();

  // Synchronous forms, for the database worker.
  static QString resolveDatabaseDirectory();
  static bool canWriteDirectory(const QString& folder);
  static QString joinPathSegments(const QStringList& segments);
  static QString ensureDataSubdirectoryNow(const QString& relativePath);

  // ---- Symbols ------------------------------------------------------------
  // Makes the stored rows of the group exactly `rows`, writing only what
  // changed. Runs after the replacements called before it; never fails.
  QCoro::Task<void> replaceSymbols(std::vector<db::SymbolsCompanion> rows, QString mode, QString platform,
                                   QString type);
  static bool isSameSymbolRow(const db::Symbol& stored, const db::SymbolsCompanion& incoming);
  static bool isDatabaseLocked(const QString& errorText);

  // ---- API accounts (credentials plain here, encrypted in the table) -----
  QCoro::Task<std::vector<db::ApiAccount>> getApiAccounts();
  QCoro::Task<void> upsertApiAccount(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, QString name,
                                     QString platform);
  QCoro::Task<void> updateApiAccountCredentials(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                qint64 id);
  QCoro::Task<void> updateApiAccountName(QString newName, QString oldName, QString platform);
  QCoro::Task<void> updateApiAccountVerifyInfo(QString lastCheckedAt, std::optional<QString> message, QString name,
                                               QString platform, std::optional<qint64> status);
  QCoro::Task<void> switchLoggedInApiAccount(QString name, QString platform);
  QCoro::Task<void> deleteApiAccount(QString name, QString platform);

  // ---- Key-value and order configuration, log table ----------------------
  QCoro::Task<void> upsertConfig(QString value);
  QCoro::Task<void> upsertOrderConfig(QString name, QString value);
  QCoro::Task<std::vector<db::OrderConfig>> getOrderConfigs();
  QCoro::Task<std::vector<db::Config>> getConfigs();
  QCoro::Task<void> cleanupLogs();
  bool logCleanupRunning() const { return logCleanupRunning_; }
  // Statements posted to the worker whose callers have not resumed yet
  // (tests wait for them as for HTTP requests in flight).
  int jobsInFlight() const { return database_ ? database_->jobsInFlight() : 0; }

  // ---- Favourites, strategy orders, templates ----------------------------
  QCoro::Task<QStringList> getFavoriteSymbols(QString mode);
  QCoro::Task<void> addFavoriteSymbol(QString mode, QString symbol);
  QCoro::Task<void> removeFavoriteSymbol(QString mode, QString symbol);

  QCoro::Task<void> upsertBlueprintLiveOrder(BlueprintLiveOrderWrite order);
  // Maps with the entries of one recorded order, latest update first.
  QCoro::Task<ValueList> getBlueprintLiveOrders(int limit, QString mountId);
  // "clientOrderId", "exchangeOrderId", "requestId" and "mountId" of the
  // order, or none.
  QCoro::Task<std::optional<Value>> findBlueprintLiveOrderIdentity(BlueprintLiveOrderLookup lookup);

  QCoro::Task<void> syncBundledBlueprintTemplates();
  static bool isBlueprintTemplateAsset(const QString& path);
  static QString fileNameFromPath(const QString& path);
  static bool hasSameBytes(const QString& file, const QByteArray& bytes);

  static inline const QString kTemplateAssetPrefix = QStringLiteral("assets/bluePrints/");

 private:
  static std::unique_ptr<SQLite::Database> openConnection();

  QCoro::Task<void> initFavoritesTable();
  QCoro::Task<void> initBlueprintLiveOrdersTable();
  QCoro::Task<void> initConfigDefaults();
  QCoro::Task<void> initOrderConfigDefaults();

  CredentialCipher& cipher();
  QCoro::Task<EncryptedCredential> encrypt(SecretText plain);
  // A change that stores the three credentials encrypted (key, secret,
  // passphrase, in that order) and clears their plain-text columns.
  QCoro::Task<db::ApiAccountsCompanion> encryptedCredentials(SecretText apiKey, SecretText apiPassphrase,
                                                             SecretText apiSecret);
  QCoro::Task<void> writeCredentials(qint64 id, SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                     bool scrubOldText);
  QString templateSourceDirectory() const;

  std::unique_ptr<db::AppDatabase> database_;
  std::shared_ptr<CredentialCipher> cipher_;
  QString templateSourceDirectory_;
  bool logCleanupRunning_ = false;
  db::SerialQueue symbolReplacements_;
};

}  // namespace kw
