#pragma once

#include "services/database/table_schema.h"

namespace kw::db {

// One row of api_accounts. The plain credential fields carry what the
// reader was given: decrypted values from the account operations, the raw
// legacy columns from map().
struct ApiAccount {
  qint64 id = 0;
  QString platform;
  QString name;
  qint64 status = 1;
  qint64 isDefault = 0;
  QString lastCheckedAt;
  QString message;
  SecretText apiKey;
  SecretText apiSecret;
  SecretText apiPassphrase;
  QString apiKeyCipher;
  QString apiKeyNonce;
  QString apiKeyMac;
  QString apiSecretCipher;
  QString apiSecretNonce;
  QString apiSecretMac;
  QString apiPassphraseCipher;
  QString apiPassphraseNonce;
  QString apiPassphraseMac;
  QDateTime createdAt;
  QDateTime updatedAt;

  bool operator==(const ApiAccount&) const = default;
  size_t hashCode() const;
  // Every field but the three plain credentials, which never leave memory.
  Value toJson() const;
  QString toString() const;
};

// A change of api_accounts: each field absent or present.
struct ApiAccountsCompanion {
  Field<qint64> id;
  Field<QString> platform;
  Field<QString> name;
  Field<qint64> status;
  Field<qint64> isDefault;
  Field<QString> lastCheckedAt;
  Field<QString> message;
  Field<SecretText> apiKey;
  Field<SecretText> apiSecret;
  Field<SecretText> apiPassphrase;
  Field<QString> apiKeyCipher;
  Field<QString> apiKeyNonce;
  Field<QString> apiKeyMac;
  Field<QString> apiSecretCipher;
  Field<QString> apiSecretNonce;
  Field<QString> apiSecretMac;
  Field<QString> apiPassphraseCipher;
  Field<QString> apiPassphraseNonce;
  Field<QString> apiPassphraseMac;
  Field<QDateTime> createdAt;
  Field<QDateTime> updatedAt;

  bool operator==(const ApiAccountsCompanion&) const = default;
  ValueMap toColumns() const;
  QString toString() const;
};

class ApiAccountsTable : public TableHandle {
 public:
  using Row = ApiAccount;
  using Companion = ApiAccountsCompanion;
  static const TableDefinition& definition();

  explicit ApiAccountsTable(QString alias = {}) : TableHandle(definition(), std::move(alias)) {}
  ApiAccountsTable createAlias(const QString& alias) const { return ApiAccountsTable(alias); }

  ApiAccount map(const ValueMap& row, const QString& tablePrefix = {}) const;
  std::vector<IntegrityFailure> validateIntegrity(const ApiAccountsCompanion& change, bool isInserting) const {
    return validateColumns(*definition_, change.toColumns(), isInserting);
  }
};

}  // namespace kw::db
