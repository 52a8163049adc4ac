// Symbol replacement and the API account rows.
#include "services/database/database_service.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QHash>
#include <QSet>

namespace kw {
namespace {

using db::Field;

// Time comes from clock() instead of the system, so stored stamps and the waits on scheduler() can
// be driven by the application's own time source.
QDateTime now() { return QDateTime::fromMSecsSinceEpoch(clock().nowMs()); }

// Expects a field that is present; sameWhenCarried checks this first. A carried null equals only a
// stored null, so null against a stored 0 counts as a difference.
template <class T>
bool carriedEquals(const Field<T>& incoming, const std::optional<T>& stored) {
  if (incoming.isNull()) return !stored.has_value();
  return stored.has_value() && *stored == incoming.value();
}

// An absent field asks for no change and therefore counts as equal. With minTrade stored as 5, an
// incoming row without minTrade matches, while one carrying null or 6 does not.
template <class T>
bool sameWhenCarried(const Field<T>& incoming, const std::optional<T>& stored) {
  return !incoming.present() || carriedEquals(incoming, stored);
}

// Key columns are stricter than the others: an absent or null key never matches, because without
// it the row cannot be tied to the stored one.
bool sameKey(const Field<QString>& incoming, const QString& stored) {
  return incoming.hasValue() && incoming.value() == stored;
}

// The markers fix the order of every group list: platform, type, mode. Conditions appended to this
// text need their values after those three.
const QString kGroupWhere = QStringLiteral("platform = ? AND type = ? AND mode = ?");

// Deletes the group's rows of these symbols, a bounded number of bound
// parameters at a time.
void deleteSymbols(SQLite::Database& db, const ValueList& group, const QStringList& symbols) {
  // With 1200 symbols the loop runs three times, for 500, 500 and 200 names. Each statement also
  // binds the three group values, so it never has more than 503 parameters.
  constexpr qsizetype kChunk = 500;
  for (qsizetype from = 0; from < symbols.size(); from += kChunk) {
    const qsizetype count = std::min(kChunk, symbols.size() - from);
    QStringList marks;
    // Starts again from the group values for each chunk, since their markers stand before the IN
    // list in the statement.
    ValueList params = group;
    for (qsizetype i = 0; i < count; ++i) {
      marks << QStringLiteral("?");
      params.push_back(symbols[from + i]);
    }
    db::executeWith(db,
                    QStringLiteral("DELETE FROM symbols WHERE ") + kGroupWhere + QStringLiteral(" AND symbol IN (") +
                        marks.join(QStringLiteral(", ")) + u')',
                    params);
  }
}

// Prepared statements reused across the rows of one batch.
class StatementCache {
 public:
  explicit StatementCache(SQLite::Database& db) : db_(db) {}
  // Looks the statement up by its SQL text, so rows that produce the same text share one prepared
  // statement and rows with other columns get their own. Returns the number of changed rows that
  // exec() reports.
  int run(const QString& sql, const ValueList& params) {
    auto& slot = statements_[sql];
    if (!slot) {
      slot = std::make_unique<SQLite::Statement>(db_, sql.toStdString());
    } else {
      // SQLite refuses new bindings on a statement that has been stepped and not reset. Clearing
      // the bindings as well keeps a value of the previous row from reaching this one.
      slot->reset();
      slot->clearBindings();
    }
    db::bindAll(*slot, params);
    return slot->exec();
  }

 private:
  // Held by reference, so the cache must not outlive the connection.
  SQLite::Database& db_;
  // Shared pointers, because QHash needs values that can be copied and a SQLite::Statement cannot
  // be.
  QHash<QString, std::shared_ptr<SQLite::Statement>> statements_;
};

// Brings one group in line with rows by comparing first and writing only the differences. With BTC
// and ETH stored, and a changed ETH and a new SOL incoming, BTC is deleted, SOL inserted and ETH
// updated. An empty rows list makes every stored symbol stale and so clears the group.
void replaceGroup(SQLite::Database& db, const db::SymbolsTable& table, const std::vector<db::SymbolsCompanion>& rows,
                  const ValueList& group) {
  const std::vector<db::Symbol> stored = db::selectRows(db, table, kGroupWhere, group);
  // The pointers refer to elements of stored, which must stay alive and unmodified while this map
  // is in use.
  QHash<QString, const db::Symbol*> bySymbol;
  for (const db::Symbol& s : stored) bySymbol.insert(s.symbol, &s);

  QSet<QString> incoming;
  for (const db::SymbolsCompanion& r : rows) {
    if (r.symbol.hasValue()) incoming.insert(r.symbol.value());
  }
  QStringList stale;
  for (auto it = bySymbol.cbegin(); it != bySymbol.cend(); ++it) {
    if (!incoming.contains(it.key())) stale << it.key();
  }

  // Both lists point into rows, so the caller's vector must not change until the last statement
  // has run.
  std::vector<const db::SymbolsCompanion*> inserts;
  std::vector<const db::SymbolsCompanion*> updates;
  for (const db::SymbolsCompanion& r : rows) {
    // A row without a symbol value cannot be looked up and is treated as an insert; checkChange
    // then sees it before any SQL is built.
    const db::Symbol* old = r.symbol.hasValue() ? bySymbol.value(r.symbol.value()) : nullptr;
    if (!old) {
      inserts.push_back(&r);
    } else if (!DatabaseService::isSameSymbolRow(*old, r)) {
      updates.push_back(&r);
    }
  }

  // Deletes, inserts and updates take effect together. When any of them throws, the destructor
  // rolls the group back to what it was.
  SQLite::Transaction transaction(db);
  if (!stale.isEmpty()) deleteSymbols(db, group, stale);
  // Declared after the transaction, so on the way out its statements are finalized before the
  // transaction object is destroyed.
  StatementCache cache(db);
  for (const db::SymbolsCompanion* r : inserts) {
    db::checkChange(table, *r, true);
    const ValueMap columns = r->toColumns();
    ValueList values;
    // Values are collected in the iteration order of the same map that the statement text is built
    // from; the markers and the values have to stay in step.
    for (const auto& [name, value] : columns) values.push_back(value);
    cache.run(db::insertStatement(table, columns), values);
  }
  for (const db::SymbolsCompanion* r : updates) {
    db::checkChange(table, *r, false);
    const ValueMap columns = r->toColumns();
    // An UPDATE with an empty SET list would not be valid SQL.
    if (columns.empty()) continue;
    ValueList values;
    for (const auto& [name, value] : columns) values.push_back(value);
    // Binding order follows the text: first the SET values, then the three of the group, then the
    // symbol. Reading the symbol is fine here because only rows found by their symbol reach the
    // update list.
    for (const Value& v : group) values.push_back(v);
    values.push_back(r->symbol.value());
    cache.run(db::updateStatement(table, columns, kGroupWhere + QStringLiteral(" AND symbol = ?")), values);
  }
  transaction.commit();
}

}  // namespace

// ---- Symbols ---------------------------------------------------------------

bool DatabaseService::isSameSymbolRow(const db::Symbol& stored, const db::SymbolsCompanion& incoming) {
  // Decides whether replaceGroup can leave a stored row untouched. The four key fields must be
  // present and equal; the remaining ones are compared only when the incoming row carries them.
  return sameKey(incoming.platform, stored.platform) && sameKey(incoming.type, stored.type) &&
         sameKey(incoming.mode, stored.mode) && sameKey(incoming.symbol, stored.symbol) &&
         sameWhenCarried(incoming.prefix, stored.prefix) && sameWhenCarried(incoming.suffix, stored.suffix) &&
         sameWhenCarried(incoming.baseAsset, stored.baseAsset) &&
         sameWhenCarried(incoming.quoteAsset, stored.quoteAsset) &&
         sameWhenCarried(incoming.pricePlace, stored.pricePlace) &&
         sameWhenCarried(incoming.minTrade, stored.minTrade) && sameWhenCarried(incoming.maxTrade, stored.maxTrade) &&
         sameWhenCarried(incoming.minLever, stored.minLever) && sameWhenCarried(incoming.maxLever, stored.maxLever) &&
         sameWhenCarried(incoming.extra, stored.extra);
}

// Works on the message text, as describeException hands over nothing else. It matches SQLite's
// wording for a busy file; the message for a locked table, "database table is locked", does not
// contain this phrase.
bool DatabaseService::isDatabaseLocked(const QString& errorText) {
  return errorText.contains(QLatin1String("database is locked"));
}

// Does not report failure to the caller: the task completes normally whether the group was
// replaced or given up, and only the debug output tells the two apart.
QCoro::Task<void> DatabaseService::replaceSymbols(std::vector<db::SymbolsCompanion> rows, QString mode,
                                                  QString platform, QString type) {
  // Stays in the coroutine frame until the end, so the turn is kept across all retries and the
  // waits between them.
  auto turn = co_await symbolReplacements_.acquire();
  // The order is that of kGroupWhere, not that of this method's parameters.
  const ValueList group{Value(platform), Value(type), Value(mode)};
  const db::SymbolsTable table = database_->symbols();
  for (int attempt = 1;; ++attempt) {
    QString failure;
    try {
      // rows may be captured by reference because it lives in the coroutine frame and the task is
      // awaited before the frame ends. Each attempt runs replaceGroup from the start and so
      // compares against what is stored at that moment.
      auto dbTask = database_->run<void>([&rows, group, table](SQLite::Database& db) { replaceGroup(db, table, rows, group); });
      co_await std::move(dbTask);
      co_return;
    } catch (...) {
      // Only the text is kept here: C++ does not allow co_await inside a catch block, so the
      // decision and the wait come after it.
      failure = describeException(std::current_exception());
    }
    // A locked file is worth a few patient retries; anything else, or a
    // fourth lock, ends this replacement quietly.
    if (!isDatabaseLocked(failure) || attempt > 3) {
      debugPrint(QStringLiteral("[database][replace-symbols-failed] platform=") + platform + QStringLiteral(" type=") +
                 type + QStringLiteral(" mode=") + mode + QStringLiteral(" error=") + failure);
      co_return;
    }
    // Waits 300, 600 and 900 ms after the first three locked attempts, 1.8 seconds in total; the
    // fourth lock is caught by the check above.
    co_await scheduler().delay(300LL * attempt);
  }
}

// ---- API accounts ------------------------------------------------------------

CredentialCipher& DatabaseService::cipher() {
  if (!cipher_) throw Error(QStringLiteral("[account] the credential cipher is not available"));
  return *cipher_;
}

// Empty text returns before cipher() is called, so an account without a passphrase has nothing
// encrypted for it, and a missing cipher raises an error only when there is something to encrypt.
QCoro::Task<EncryptedCredential> DatabaseService::encrypt(SecretText plain) {
  if (plain.isEmpty()) co_return EncryptedCredential{};
  auto task = cipher().encryptCredential(std::move(plain));
  co_return co_await std::move(task);
}

// Encrypts the three texts one after another and builds the change only when all have succeeded,
// so a failure never yields a half-filled companion. Mind the parameter order: the passphrase
// comes before the secret.
QCoro::Task<db::ApiAccountsCompanion> DatabaseService::encryptedCredentials(SecretText apiKey, SecretText apiPassphrase,
                                                                            SecretText apiSecret) {
  auto keyTask = encrypt(std::move(apiKey));
  const EncryptedCredential key = co_await std::move(keyTask);
  auto secretTask = encrypt(std::move(apiSecret));
  const EncryptedCredential secret = co_await std::move(secretTask);
  auto passphraseTask = encrypt(std::move(apiPassphrase));
  const EncryptedCredential passphrase = co_await std::move(passphraseTask);
  db::ApiAccountsCompanion change;
  // The plain-text columns are carried on purpose. Left absent, they would keep whatever text the
  // row already holds next to the new ciphertext.
  change.apiKey = SecretText();
  change.apiSecret = SecretText();
  change.apiPassphrase = SecretText();
  change.apiKeyCipher = key.cipher;
  change.apiKeyNonce = key.nonce;
  change.apiKeyMac = key.mac;
  change.apiSecretCipher = secret.cipher;
  change.apiSecretNonce = secret.nonce;
  change.apiSecretMac = secret.mac;
  change.apiPassphraseCipher = passphrase.cipher;
  change.apiPassphraseNonce = passphrase.nonce;
  change.apiPassphraseMac = passphrase.mac;
  co_return change;
}

// Encryption is finished before the database task is created, so a cipher error leaves the table
// unchanged.
QCoro::Task<void> DatabaseService::upsertApiAccount(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                    QString name, QString platform) {
  auto encryptTask = encryptedCredentials(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret));
  db::ApiAccountsCompanion row = co_await std::move(encryptTask);
  row.platform = platform;
  row.name = name;
  row.status = qint64(1);
  row.isDefault = qint64(1);
  // The check fields are carried too, so that the result of checking earlier credentials is
  // overwritten along with them.
  row.lastCheckedAt = QString();
  row.message = QString();
  row.updatedAt = now();
  const db::ApiAccountsTable table = database_->apiAccounts();
  auto dbTask = database_->run<void>([row, table](SQLite::Database& db) { db::upsertRow(db, table, row); });
  co_await std::move(dbTask);
}

// Shared by the ordinary credential change and by the migration in getApiAccounts. Only the
// migration passes scrubOldText, as that is where readable text is being replaced.
QCoro::Task<void> DatabaseService::writeCredentials(qint64 id, SecretText apiKey, SecretText apiPassphrase,
                                                    SecretText apiSecret, bool scrubOldText) {
  auto encryptTask = encryptedCredentials(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret));
  db::ApiAccountsCompanion change = co_await std::move(encryptTask);
  change.updatedAt = now();
  const db::ApiAccountsTable table = database_->apiAccounts();
  auto dbTask = database_->run<void>([change, table, id, scrubOldText](SQLite::Database& db) {
    // Plain text being replaced must not linger in free pages or in the
    // write-ahead log: zero what the update frees, then fold the log into
    // the file and empty it.
    if (scrubOldText) db.exec("PRAGMA secure_delete = ON;");
    db::updateRows(db, table, change, QStringLiteral("id = ?"), {Value(static_cast<long long>(id))});
    if (scrubOldText) db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
  });
  co_await std::move(dbTask);
}

QCoro::Task<void> DatabaseService::updateApiAccountCredentials(SecretText apiKey, SecretText apiPassphrase,
                                                               SecretText apiSecret, qint64 id) {
  auto task = writeCredentials(id, std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret), false);
  co_await std::move(task);
}

// Each row ends in one of three ways: legacy plain text is returned and rewritten encrypted,
// complete ciphertext is decrypted, and anything else is returned with blank credentials. A
// failure is logged for its own account and does not stop the others.
QCoro::Task<std::vector<db::ApiAccount>> DatabaseService::getApiAccounts() {
  auto dbTask = database_->select(database_->apiAccounts());
  std::vector<db::ApiAccount> rows = co_await std::move(dbTask);
  for (db::ApiAccount& row : rows) {
    // The label for log lines names the account by id, platform and name and leaves the credential
    // columns out.
    const QString who = QStringLiteral("id=") + QString::number(row.id) + QStringLiteral(" platform=") +
                        row.platform + QStringLiteral(" name=") + row.name;
    const SecretText plainKey(row.apiKey.reveal().trimmed());
    const SecretText plainSecret(row.apiSecret.reveal().trimmed());
    const SecretText plainPassphrase(row.apiPassphrase.reveal().trimmed());
    // Key and secret must both be there for a row to count as plain text. The passphrase is not
    // asked for, since an account may have none.
    if (!plainKey.isEmpty() && !plainSecret.isEmpty()) {
      // Written in plain text by an earlier version: hand it out as it is
      // and store it encrypted from now on.
      row.apiKey = plainKey;
      row.apiSecret = plainSecret;
      row.apiPassphrase = plainPassphrase;
      // A failed rewrite changes nothing for the caller, who still gets the plain values. The
      // table then still holds them, so the next call tries the migration again.
      QString failure;
      try {
        auto rewrite = writeCredentials(row.id, plainKey, plainPassphrase, plainSecret, true);
        co_await std::move(rewrite);
      } catch (...) {
        failure = describeException(std::current_exception());
      }
      if (failure.isEmpty()) {
        debugPrint(QStringLiteral("[account][legacy-migrated] ") + who);
      } else {
        debugPrint(QStringLiteral("[account][legacy-migrate-failed] ") + who + QStringLiteral(" error=") + failure);
      }
      continue;
    }
    // The passphrase columns are left out of this test because encrypt stores nothing for an empty
    // passphrase.
    const bool encrypted = !row.apiKeyCipher.trimmed().isEmpty() && !row.apiKeyNonce.trimmed().isEmpty() &&
                           !row.apiKeyMac.trimmed().isEmpty() && !row.apiSecretCipher.trimmed().isEmpty() &&
                           !row.apiSecretNonce.trimmed().isEmpty() && !row.apiSecretMac.trimmed().isEmpty();
    // Blanked before decryption, so a row that is incomplete or fails below does not hand out
    // leftover column text.
    row.apiKey = SecretText();
    row.apiSecret = SecretText();
    row.apiPassphrase = SecretText();
    if (!encrypted) continue;
    QString failure;
    try {
      // Fetched inside the try block: a missing cipher is then logged like a failed decryption
      // instead of ending the whole listing.
      CredentialCipher& c = cipher();
      auto keyTask = c.decryptApiKey(row.apiKeyCipher, row.apiKeyMac, row.apiKeyNonce);
      SecretText key = co_await std::move(keyTask);
      auto secretTask = c.decryptApiKey(row.apiSecretCipher, row.apiSecretMac, row.apiSecretNonce);
      SecretText secret = co_await std::move(secretTask);
      auto passphraseTask =
          c.decryptApiPassphrase(row.apiPassphraseCipher, row.apiPassphraseMac, row.apiPassphraseNonce);
      SecretText passphrase = co_await std::move(passphraseTask);
      // Assigned only after all three have been decrypted, so a returned account has its full set
      // or none of it.
      row.apiKey = std::move(key);
      row.apiSecret = std::move(secret);
      row.apiPassphrase = std::move(passphrase);
    } catch (...) {
      failure = describeException(std::current_exception());
    }
    if (!failure.isEmpty()) {
      debugPrint(QStringLiteral("[account][decrypt-failed] ") + who + QStringLiteral(" error=") + failure);
    }
  }
  co_return rows;
}

// The new name comes first in the parameter list. The row is found by the old one together with
// the platform, because the same name may exist on several platforms.
QCoro::Task<void> DatabaseService::updateApiAccountName(QString newName, QString oldName, QString platform) {
  db::ApiAccountsCompanion change;
  change.name = newName;
  change.updatedAt = now();
  const db::ApiAccountsTable table = database_->apiAccounts();
  auto dbTask = database_->run<void>([change, table, oldName, platform](SQLite::Database& db) {
    db::updateRows(db, table, change, QStringLiteral("platform = ? AND name = ?"), {Value(platform), Value(oldName)});
  });
  co_await std::move(dbTask);
}

// Without a message or status the field stays absent and the stored value remains; passing a
// status of 0 does write 0.
QCoro::Task<void> DatabaseService::updateApiAccountVerifyInfo(QString lastCheckedAt, std::optional<QString> message,
                                                              QString name, QString platform,
                                                              std::optional<qint64> status) {
  db::ApiAccountsCompanion change;
  change.lastCheckedAt = lastCheckedAt;
  if (message) change.message = *message;
  if (status) change.status = *status;
  change.updatedAt = now();
  const db::ApiAccountsTable table = database_->apiAccounts();
  auto dbTask = database_->run<void>([change, table, name, platform](SQLite::Database& db) {
    db::updateRows(db, table, change, QStringLiteral("platform = ? AND name = ?"), {Value(platform), Value(name)});
  });
  co_await std::move(dbTask);
}

// Clears the flags of all accounts, on every platform, then sets them on the chosen one. Only the
// chosen row gets a new updatedAt.
QCoro::Task<void> DatabaseService::switchLoggedInApiAccount(QString name, QString platform) {
  db::ApiAccountsCompanion everyone;
  everyone.status = qint64(0);
  everyone.isDefault = qint64(0);
  db::ApiAccountsCompanion chosen;
  chosen.status = qint64(1);
  chosen.isDefault = qint64(1);
  chosen.updatedAt = now();
  const db::ApiAccountsTable table = database_->apiAccounts();
  auto dbTask = database_->run<void>([everyone, chosen, table, name, platform](SQLite::Database& db) {
    // Without the transaction a failure between the two updates would leave no account selected.
    // Their order matters as well: the first also covers the chosen row and would undo the second
    // if it ran last.
    SQLite::Transaction transaction(db);
    db::updateRows(db, table, everyone, QString(), {});
    db::updateRows(db, table, chosen, QStringLiteral("platform = ? AND name = ?"), {Value(platform), Value(name)});
    transaction.commit();
  });
  co_await std::move(dbTask);
}

QCoro::Task<void> DatabaseService::deleteApiAccount(QString name, QString platform) {
  auto dbTask = database_->run<void>([name, platform](SQLite::Database& db) {
    db::executeWith(db, QStringLiteral("DELETE FROM api_accounts WHERE platform = ? AND name = ?"),
                    {Value(platform), Value(name)});
  });
  co_await std::move(dbTask);
}

}  // namespace kw
