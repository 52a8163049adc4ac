#include "services/database/api_accounts_table.h"

#include <QHash>

namespace kw::db {
namespace {

// The record and its change record describe the same fields in the same
// order.
template <class Record>
QString describeFields(const char* typeName, const Record& r) {
  return TextForm(typeName)
      .add("id", r.id)
      .add("platform", r.platform)
      .add("name", r.name)
      .add("status", r.status)
      .add("isDefault", r.isDefault)
      .add("lastCheckedAt", r.lastCheckedAt)
      .add("message", r.message)
      .add("apiKeyCipher", r.apiKeyCipher)
      .add("apiKeyNonce", r.apiKeyNonce)
      .add("apiKeyMac", r.apiKeyMac)
      .add("apiSecretCipher", r.apiSecretCipher)
      .add("apiSecretNonce", r.apiSecretNonce)
      .add("apiSecretMac", r.apiSecretMac)
      .add("apiPassphraseCipher", r.apiPassphraseCipher)
      .add("apiPassphraseNonce", r.apiPassphraseNonce)
      .add("apiPassphraseMac", r.apiPassphraseMac)
      .add("createdAt", r.createdAt)
      .add("updatedAt", r.updatedAt)
      .done();
}

}  // namespace

const TableDefinition& ApiAccountsTable::definition() {
  static const TableDefinition table{
      "api_accounts",
      {
          {"id", "id", SqlType::integer, false, nullptr, true},
          {"platform", "platform", SqlType::text},
          {"name", "name", SqlType::text},
          {"status", "status", SqlType::integer, false, "1"},
          {"is_default", "isDefault", SqlType::integer, false, "0"},
          {"last_checked_at", "lastCheckedAt", SqlType::text, false, "''"},
          {"message", "message", SqlType::text, false, "''"},
          {"api_key", "apiKey", SqlType::text, false, "''"},
          {"api_secret", "apiSecret", SqlType::text, false, "''"},
          {"api_passphrase", "apiPassphrase", SqlType::text, false, "''"},
          {"api_key_cipher", "apiKeyCipher", SqlType::text},
          {"api_key_nonce", "apiKeyNonce", SqlType::text},
          {"api_key_mac", "apiKeyMac", SqlType::text},
          {"api_secret_cipher", "apiSecretCipher", SqlType::text},
          {"api_secret_nonce", "apiSecretNonce", SqlType::text},
          {"api_secret_mac", "apiSecretMac", SqlType::text},
          {"api_passphrase_cipher", "apiPassphraseCipher", SqlType::text, false, "''"},
          {"api_passphrase_nonce", "apiPassphraseNonce", SqlType::text, false, "''"},
          {"api_passphrase_mac", "apiPassphraseMac", SqlType::text, false, "''"},
          {"created_at", "createdAt", SqlType::dateTime, false, kNowSecondsDefault},
          {"updated_at", "updatedAt", SqlType::dateTime, false, kNowSecondsDefault},
      },
      {QStringLiteral("id")},
      {{QStringLiteral("platform"), QStringLiteral("name")}}};
  return table;
}

ApiAccount ApiAccountsTable::map(const ValueMap& row, const QString& tablePrefix) const {
  const RowReader r(row, definition_->name, tablePrefix);
  ApiAccount a;
  a.id = r.integer("id");
  a.platform = r.text("platform");
  a.name = r.text("name");
  a.status = r.integer("status");
  a.isDefault = r.integer("is_default");
  a.lastCheckedAt = r.text("last_checked_at");
  a.message = r.text("message");
  a.apiKey = SecretText(r.text("api_key"));
  a.apiSecret = SecretText(r.text("api_secret"));
  a.apiPassphrase = SecretText(r.text("api_passphrase"));
  a.apiKeyCipher = r.text("api_key_cipher");
  a.apiKeyNonce = r.text("api_key_nonce");
  a.apiKeyMac = r.text("api_key_mac");
  a.apiSecretCipher = r.text("api_secret_cipher");
  a.apiSecretNonce = r.text("api_secret_nonce");
  a.apiSecretMac = r.text("api_secret_mac");
  a.apiPassphraseCipher = r.text("api_passphrase_cipher");
  a.apiPassphraseNonce = r.text("api_passphrase_nonce");
  a.apiPassphraseMac = r.text("api_passphrase_mac");
  a.createdAt = r.dateTime("created_at");
  a.updatedAt = r.dateTime("updated_at");
  return a;
}

size_t ApiAccount::hashCode() const {
  return qHashMulti(0, id, platform, name, status, isDefault, lastCheckedAt, message, apiKey.reveal(),
                    apiSecret.reveal(), apiPassphrase.reveal(), apiKeyCipher, apiKeyNonce, apiKeyMac,
                    apiSecretCipher, apiSecretNonce, apiSecretMac, apiPassphraseCipher, apiPassphraseNonce,
                    apiPassphraseMac, createdAt, updatedAt);
}

Value ApiAccount::toJson() const {
  ValueMap m;
  m.insert({QStringLiteral("id"), jsonOf(id)});
  m.insert({QStringLiteral("platform"), jsonOf(platform)});
  m.insert({QStringLiteral("name"), jsonOf(name)});
  m.insert({QStringLiteral("status"), jsonOf(status)});
  m.insert({QStringLiteral("isDefault"), jsonOf(isDefault)});
  m.insert({QStringLiteral("lastCheckedAt"), jsonOf(lastCheckedAt)});
  m.insert({QStringLiteral("message"), jsonOf(message)});
  m.insert({QStringLiteral("apiKeyCipher"), jsonOf(apiKeyCipher)});
  m.insert({QStringLiteral("apiKeyNonce"), jsonOf(apiKeyNonce)});
  m.insert({QStringLiteral("apiKeyMac"), jsonOf(apiKeyMac)});
  m.insert({QStringLiteral("apiSecretCipher"), jsonOf(apiSecretCipher)});
  m.insert({QStringLiteral("apiSecretNonce"), jsonOf(apiSecretNonce)});
  m.insert({QStringLiteral("apiSecretMac"), jsonOf(apiSecretMac)});
  m.insert({QStringLiteral("apiPassphraseCipher"), jsonOf(apiPassphraseCipher)});
  m.insert({QStringLiteral("apiPassphraseNonce"), jsonOf(apiPassphraseNonce)});
  m.insert({QStringLiteral("apiPassphraseMac"), jsonOf(apiPassphraseMac)});
  m.insert({QStringLiteral("createdAt"), jsonOf(createdAt)});
  m.insert({QStringLiteral("updatedAt"), jsonOf(updatedAt)});
  return Value(std::move(m));
}

QString ApiAccount::toString() const { return describeFields("ApiAccount", *this); }

ValueMap ApiAccountsCompanion::toColumns() const {
  ValueMap c;
  putColumn(c, "id", id);
  putColumn(c, "platform", platform);
  putColumn(c, "name", name);
  putColumn(c, "status", status);
  putColumn(c, "is_default", isDefault);
  putColumn(c, "last_checked_at", lastCheckedAt);
  putColumn(c, "message", message);
  putColumn(c, "api_key", apiKey);
  putColumn(c, "api_secret", apiSecret);
  putColumn(c, "api_passphrase", apiPassphrase);
  putColumn(c, "api_key_cipher", apiKeyCipher);
  putColumn(c, "api_key_nonce", apiKeyNonce);
  putColumn(c, "api_key_mac", apiKeyMac);
  putColumn(c, "api_secret_cipher", apiSecretCipher);
  putColumn(c, "api_secret_nonce", apiSecretNonce);
  putColumn(c, "api_secret_mac", apiSecretMac);
  putColumn(c, "api_passphrase_cipher", apiPassphraseCipher);
  putColumn(c, "api_passphrase_nonce", apiPassphraseNonce);
  putColumn(c, "api_passphrase_mac", apiPassphraseMac);
  putColumn(c, "created_at", createdAt);
  putColumn(c, "updated_at", updatedAt);
  return c;
}

QString ApiAccountsCompanion::toString() const { return describeFields("ApiAccountsCompanion", *this); }

}  // namespace kw::db
