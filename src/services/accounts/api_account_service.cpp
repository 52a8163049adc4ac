// The account cache, the current account, account changes and the cipher.
#include "services/accounts/api_account_service.h"

#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "services/settings/config_service.h"
#include "services/database/database_service.h"
#include "common/utils/trade_platform.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"

#include <QDateTime>

#include <algorithm>

namespace kw {
namespace {

using Self = ApiAccountService;

// An integer as given, else its text parsed; 0 when there is none.
qint64 readInt(const Value& v) {
  if (v.isInt()) return v.toInt();
  if (v.isNull()) return 0;
  return num::tryParseInt(textForm(v)).value_or(0);
}

// Milliseconds since the epoch: integers are milliseconds, texts a date-time
// or milliseconds; anything else 0.
qint64 readTimeMs(const Value& v) {
  if (v.isInt()) return v.toInt();
  if (!v.isString()) return 0;
  const QString text = v.stringRef().trimmed();
  // The date-time form is tried first. Plain digits such as "1700000000000" lack its separators,
  // fail here and are parsed as a number below. A date-time without an offset is read as local
  // time.
  const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (parsed.isValid()) return parsed.toMSecsSinceEpoch();
  return num::tryParseInt(text).value_or(0);
}

// Reads the secret itself, as its printed form is "***". After the trim, a credential made of
// blanks counts as empty.
QString plainText(const Value& v) { return v.revealSecret().trimmed(); }

// A row without a valid update time counts as 0 and so ranks behind the rows updated since 1970.
qint64 msOf(const QDateTime& t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }

QString who(qint64 id, const QString& platform, const QString& name) {
  return QStringLiteral("id=") + QString::number(id) + QStringLiteral(" platform=") + platform +
         QStringLiteral(" name=") + name;
}

QString who(const Value& account) {
  return who(readInt(account.value(Self::kId)), account.value(Self::kPlatform).toString(),
             account.value(Self::kName).toString());
}

// The credentials come from the argument and not from the row, so the caller decides whether a map
// carries them. The update time goes in as integer milliseconds, which readTimeMs takes as they
// are.
Value accountMap(const db::ApiAccount& row, const detail::PlainCredentialBundle& credentials) {
  return Value::object({
      {Self::kId, Value(row.id)},
      {Self::kPlatform, row.platform},
      {Self::kName, row.name},
      {Self::kStatus, Value(row.status)},
      {Self::kIsDefault, Value(row.isDefault)},
      {Self::kLastCheckedAt, row.lastCheckedAt},
      {Self::kMessage, row.message},
      {Self::kApiKey, Value(credentials.apiKey)},
      {Self::kApiSecret, Value(credentials.apiSecret)},
      {Self::kApiPassphrase, Value(credentials.apiPassphrase)},
      {Self::kUpdatedAt, Value(msOf(row.updatedAt))},
  });
}

// The current row: the latest default one, else the first usable one in
// account order.
std::optional<db::ApiAccount> pickCurrentRow(const std::vector<db::ApiAccount>& rows) {
  const db::ApiAccount* latestDefault = nullptr;
  for (const db::ApiAccount& r : rows) {
    // A default row wins whatever its status. The strict comparison keeps the earlier row on a
    // tie: defaults updated at 100, 300 and 300 give the second one.
    if (r.isDefault == 1 && (!latestDefault || msOf(r.updatedAt) > msOf(latestDefault->updatedAt))) {
      latestDefault = &r;
    }
  }
  if (latestDefault) return *latestDefault;
  std::vector<const db::ApiAccount*> usable;
  for (const db::ApiAccount& r : rows) {
    if (r.status == 1) usable.push_back(&r);
  }
  if (usable.empty()) return std::nullopt;
  // No row with isDefault 1 gets this far, so among rows with equal flags the newest update
  // decides, and equal times keep the order of the table.
  std::stable_sort(usable.begin(), usable.end(), [](const db::ApiAccount* a, const db::ApiAccount* b) {
    if (a->isDefault != b->isDefault) return a->isDefault > b->isDefault;
    return msOf(a->updatedAt) > msOf(b->updatedAt);
  });
  return *usable.front();
}

// The platform is normalized so that different spellings of one exchange reach the same entry. The
// line break keeps the two parts apart: "ab" with "c" and "a" with "bc" stay different keys.
// withCanonicalPlatforms builds its keys in the same form, so both must change together.
QString storedPlatformKey(const QString& platform, const QString& name) {
  return TradePlatform::normalizePlatformName(platform) + u'\n' + name;
}

// Compares exactly, without normalizing, so the platform has to be spelled as in the cache. The
// first match wins.
std::optional<size_t> findEntry(const std::vector<Value>& items, const QString& platform, const QString& name) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].value(Self::kPlatform).toString() == platform && items[i].value(Self::kName).toString() == name) {
      return i;
    }
  }
  return std::nullopt;
}

// Stores `copy` at `index` (the maps themselves are never changed), sorts
// again when asked and notifies once.
void replaceEntry(size_t index, Value copy, bool resort) {
  AppConstants::apiAccount().update([&](std::vector<Value>& items) {
    items[index] = std::move(copy);
    // The sort can move the entry, so `index` may point to another account once this returns.
    if (resort && items.size() >= 2) Self::sortAccounts(items);
  });
}

}  // namespace

// If the database service is not registered yet, nothing happens here, and the first later call of
// database() attaches the cipher.
void ApiAccountService::onInit() {
  // The database decrypts the rows with this service's cipher from its first
  // read on.
  if (isRegistered<DatabaseService>()) database();
}

// For entries (default 0, time 500), (default 1, time 100) and (default 0, time 900) the order
// becomes 100, 900, 500: the flag outweighs the time. pickCurrentRow ranks database rows by the
// same two values, so both sides have to change together.
void ApiAccountService::sortAccounts(std::vector<Value>& accounts) {
  std::stable_sort(accounts.begin(), accounts.end(), [](const Value& a, const Value& b) {
    const qint64 da = readInt(a.value(kIsDefault));
    const qint64 db = readInt(b.value(kIsDefault));
    if (da != db) return da > db;
    return readTimeMs(a.value(kUpdatedAt)) > readTimeMs(b.value(kUpdatedAt));
  });
}

// ---- The cipher -----------------------------------------------------------

std::shared_ptr<CredentialCipher> ApiAccountService::credentialCipher() {
  if (!cipher_) {
    std::shared_ptr<SecureKeyStore> store = secureKeyStore();
    // A missing store is not remembered, so a later call tries again once one is installed. After
    // the first success the same cipher is reused.
    if (!store) return nullptr;
    cipher_ = std::make_shared<CredentialCipher>(std::make_shared<StoredMasterKey>(std::move(store)));
  }
  return cipher_;
}

CredentialCipher& ApiAccountService::requireCipher() {
  std::shared_ptr<CredentialCipher> cipher = credentialCipher();
  if (!cipher) throw Error(QStringLiteral("[account] the secure key store is not available"));
  // The reference stays valid after the local pointer is gone because cipher_ holds the same
  // object.
  return *cipher;
}

DatabaseService& ApiAccountService::database() {
  DatabaseService& db = DatabaseService::to();
  // The database service may have been registered after this one.
  if (std::shared_ptr<CredentialCipher> cipher = credentialCipher()) db.setCredentialCipher(std::move(cipher));
  return db;
}

QCoro::Task<EncryptedCredential> ApiAccountService::encryptCredential(SecretText plain) {
  // A missing key store raises its error inside this coroutine, so the caller gets it when
  // awaiting the task.
  auto task = requireCipher().encryptCredential(std::move(plain));
  co_return co_await std::move(task);
}

QCoro::Task<SecretText> ApiAccountService::decryptApiKey(QString cipher, QString mac, QString nonce) {
  auto task = requireCipher().decryptApiKey(std::move(cipher), std::move(mac), std::move(nonce));
  co_return co_await std::move(task);
}

QCoro::Task<SecretText> ApiAccountService::decryptApiPassphrase(QString cipher, QString mac, QString nonce) {
  auto task = requireCipher().decryptApiPassphrase(std::move(cipher), std::move(mac), std::move(nonce));
  co_return co_await std::move(task);
}

// ---- The current account ----------------------------------------------------

std::optional<Value> ApiAccountService::currentLoggedInAccount() const {
  const std::vector<Value>& items = AppConstants::apiAccount().items();
  // Two passes: status is looked at only when no entry is marked as default. With A (default 0,
  // status 1) and B (default 1, status 0) the answer is B, even if A was updated later.
  for (const QString& flag : {kIsDefault, kStatus}) {
    std::vector<Value> marked;
    for (const Value& v : items) {
      if (readInt(v.value(flag)) == 1) marked.push_back(v);
    }
    if (marked.empty()) continue;
    sortAccounts(marked);
    return marked.front().shallowCopy();
  }
  return std::nullopt;
}

std::vector<db::ApiAccount> ApiAccountService::withCanonicalPlatforms(std::vector<db::ApiAccount> rows) {
  // Starts afresh so that accounts gone from the table are forgotten. If two rows share a
  // canonical platform and a name, the text of the later one is kept.
  storedPlatforms_.clear();
  for (db::ApiAccount& row : rows) {
    const QString canonical = TradePlatform::normalizePlatformName(row.platform);
    // Has to come before the next line, which overwrites the stored spelling.
    storedPlatforms_.insert(canonical + u'\n' + row.name, row.platform);
    row.platform = canonical;
  }
  return rows;
}

QString ApiAccountService::storedPlatformText(const QString& name, const QString& platform) const {
  // For an unknown account the platform comes back exactly as given, not in its canonical
  // spelling.
  return storedPlatforms_.value(storedPlatformKey(platform, name), platform);
}

QCoro::Task<std::optional<db::ApiAccount>> ApiAccountService::getCurrentLoggedInAccountRecord() {
  const LifetimeGuard guard = lifetime_.guard();
  auto read = database().getApiAccounts();
  std::vector<db::ApiAccount> rows = co_await std::move(read);
  // withCanonicalPlatforms writes to a member, so it runs only if the service outlived the wait.
  // Otherwise the rows keep their stored spelling.
  if (guard) rows = withCanonicalPlatforms(std::move(rows));
  co_return pickCurrentRow(rows);
}

detail::PlainCredentialBundle ApiAccountService::resolvePlainCredential(const db::ApiAccount& row) {
  const QString key = row.apiKey.reveal().trimmed();
  const QString secret = row.apiSecret.reveal().trimmed();
  // All or nothing: without a key or a secret the passphrase is dropped too. A blank passphrase
  // alone does not empty the bundle.
  if (key.isEmpty() || secret.isEmpty()) return {};
  return {SecretText(key), SecretText(secret), SecretText(row.apiPassphrase.reveal().trimmed())};
}

QCoro::Task<void> ApiAccountService::initAccountCache(bool verifyNow) {
  {
    // Overlapping loads take turns: each reads the rows only after the one
    // before it has replaced the cache, so an older read never wins.
    std::shared_ptr<db::SerialQueue> loads = cacheLoads_;
    // The turn lasts until the end of this block, so the verification and the settings sync
    // further down do not hold up other loads. The local pointer keeps the queue alive during the
    // wait.
    auto turn = co_await loads->acquire();
    auto read = database().getApiAccounts();
    std::vector<db::ApiAccount> rows = co_await std::move(read);
    if (!rows.empty()) {
      // Picked before the platforms are made canonical, because the switch below has to name the
      // row by its stored text.
      const std::optional<db::ApiAccount> current = pickCurrentRow(rows);
      const auto defaults = std::count_if(rows.begin(), rows.end(), [](const db::ApiAccount& r) { return r.isDefault == 1; });
      // With no default but a usable row, or with two defaults, the picked row is made the current
      // one. With exactly one default nothing is written, and with neither a default nor a usable
      // row the table is left alone.
      if (current && (defaults != 1 || current->isDefault != 1)) {
        // Leave exactly one current row in the table.
        auto switchTask = database().switchLoggedInApiAccount(current->name, current->platform);
        co_await std::move(switchTask);
        // The rows in hand still carry the flags from before the switch, so they are read again.
        auto again = database().getApiAccounts();
        rows = co_await std::move(again);
      }
    }
    rows = withCanonicalPlatforms(std::move(rows));
    std::vector<Value> maps;
    maps.reserve(rows.size());
    for (const db::ApiAccount& row : rows) {
      // Each row has its own try, so one whose credentials cannot be resolved still appears,
      // without them, and the other rows load normally.
      try {
        // Rows that are neither default nor enabled get empty credentials in the cache even when
        // the table holds some.
        const bool carriesCredentials = row.isDefault == 1 || row.status == 1;
        maps.push_back(accountMap(row, carriesCredentials ? resolvePlainCredential(row) : detail::PlainCredentialBundle{}));
      } catch (...) {
        debugPrint(QStringLiteral("[account][cache-load-failed] ") + who(row.id, row.platform, row.name) +
                   QStringLiteral(" error=") + describeException(std::current_exception()));
        maps.push_back(accountMap(row, {}));
      }
    }
    sortAccounts(maps);
    // An empty table assigns an empty list, which clears the accounts of the previous load.
    // Sorting comes first so that observers get the list in its final order.
    AppConstants::apiAccount().assign(std::move(maps));
  }
  if (verifyNow) {
    if (ApiKeyVerifyService* verify = tryFind<ApiKeyVerifyService>()) {
      // Awaited before the settings sync, so an error from the check ends the load with the cache
      // already replaced and the sync not run.
      auto check = verify->checkCurrentAccount();
      co_await std::move(check);
    }
  }
  // Also after an empty load: the data source then falls back.
  if (ConfigService* config = tryFind<ConfigService>()) {
    auto sync = config->syncExchangePlatformWithAccount();
    co_await std::move(sync);
  }
}

QCoro::Task<std::optional<Value>> ApiAccountService::ensureCurrentLoggedInCredentialsLoaded() {
  const std::optional<Value> current = currentLoggedInAccount();
  if (!current) co_return std::nullopt;
  // With both key and secret in the cache, the database is not read. The passphrase is not tested,
  // since an account can be usable without one.
  if (!plainText(current->value(kApiKey)).isEmpty() && !plainText(current->value(kApiSecret)).isEmpty()) {
    co_return current;
  }
  QString failure;
  try {
    auto recordTask = getCurrentLoggedInAccountRecord();
    const std::optional<db::ApiAccount> row = co_await std::move(recordTask);
    if (!row) co_return current;
    const detail::PlainCredentialBundle credentials = resolvePlainCredential(*row);
    // Like the other early exits, this answers the map without credentials, so a returned account
    // does not prove that it can sign.
    if (credentials.apiKey.isEmpty() || credentials.apiSecret.isEmpty()) co_return current;
    Value filled = current->shallowCopy();
    filled.insert(kApiKey, Value(credentials.apiKey));
    filled.insert(kApiSecret, Value(credentials.apiSecret));
    filled.insert(kApiPassphrase, Value(credentials.apiPassphrase));
    const std::vector<Value>& items = AppConstants::apiAccount().items();
    // The cache may have been replaced or sorted during the wait, so the entry is found by id and
    // not by an earlier index. If it is gone, the caller still gets the filled map.
    for (size_t i = 0; i < items.size(); ++i) {
      if (readInt(items[i].value(kId)) == row->id) {
        // Credentials play no part in the account order, so no sort is needed. The cache gets its
        // own copy, and a caller may change the returned map without touching it.
        replaceEntry(i, filled.shallowCopy(), false);
        break;
      }
    }
    debugPrint(QStringLiteral("[account][credential-hydrated] ") + who(row->id, row->platform, row->name));
    co_return filled;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  debugPrint(QStringLiteral("[account][credential-hydrate-failed] ") + who(*current) + QStringLiteral(" error=") +
             failure);
  co_return current;
}

// ---- Changes ----------------------------------------------------------------

QCoro::Task<void> ApiAccountService::saveAccount(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                 QString name, QString platform) {
  // An account saved again keeps its row, whatever spelling it was stored with.
  const QString stored = storedPlatformText(name, platform);
  auto insert = database().upsertApiAccount(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret), name,
                                            stored);
  // The row must exist before it can be made current. If this write fails, the switch is not
  // reached.
  co_await std::move(insert);
  auto switchTask = database().switchLoggedInApiAccount(name, stored);
  co_await std::move(switchTask);
}

QCoro::Task<void> ApiAccountService::refreshSettingsForAccountChange() {
  // Finished before the server is asked, so a slow or failed server answer comes when the settings
  // already follow the new account.
  auto local = refreshSymbolsForActiveAccount();
  co_await std::move(local);
  if (ConfigService* config = tryFind<ConfigService>()) {
    auto fromServer = config->syncSymbolsFromServer();
    co_await std::move(fromServer);
  }
}

QCoro::Task<void> ApiAccountService::saveAccountAndCache(SecretText apiKey, SecretText apiPassphrase,
                                                         SecretText apiSecret, QString name, QString platform) {
  // The order matters: the cache reads what the save wrote, and the settings follow the account
  // found in that cache. An error in one step skips the later ones, including the session start.
  auto save = saveAccount(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret), name, platform);
  co_await std::move(save);
  auto load = initAccountCache(true);
  co_await std::move(load);
  auto settings = refreshSettingsForAccountChange();
  co_await std::move(settings);
  // The saved account's session starts after this step, not inside it.
  if (isRegistered<AccountUserWsService>()) {
    scheduler().post([] {
      // Looks the service up again and captures nothing, as both services may be gone by the time
      // this step runs.
      if (AccountUserWsService* streams = tryFind<AccountUserWsService>()) streams->syncNow();
    });
  }
}

QCoro::Task<void> ApiAccountService::deleteAccount(QString name, QString platform) {
  auto remove = database().deleteApiAccount(name, storedPlatformText(name, platform));
  co_await std::move(remove);
  // When the current account was deleted, this load also chooses its successor. If the default is
  // removed and two enabled accounts updated at 100 and 200 remain, the one from 200 becomes the
  // default in the table.
  auto load = initAccountCache(true);
  co_await std::move(load);
  auto settings = refreshSettingsForAccountChange();
  co_await std::move(settings);
  // A deleted account's session is gone when this completes.
  if (AccountUserWsService* streams = tryFind<AccountUserWsService>()) {
    auto sync = streams->syncNowAsync();
    co_await std::move(sync);
  }
}

QCoro::Task<void> ApiAccountService::updateAccountName(QString newName, QString oldName, QString platform) {
  const QString name = newName.trimmed();
  // Only the new name is trimmed, so " main " for an account named "main" changes nothing.
  if (name.isEmpty() || name == oldName) co_return;
  const QString stored = storedPlatformText(oldName, platform);
  auto rename = database().updateApiAccountName(name, oldName, stored);
  co_await std::move(rename);
  // Lets a write under the new name find the stored platform text before the next read. The entry
  // of the old name stays until that read clears the table.
  storedPlatforms_.insert(storedPlatformKey(platform, name), stored);
  const std::optional<size_t> index = findEntry(AppConstants::apiAccount().items(), platform, oldName);
  // An account missing from the cache has still been renamed in the database; the next load brings
  // it in.
  if (!index) co_return;
  Value copy = AppConstants::apiAccount().at(*index).shallowCopy();
  copy.insert(kName, name);
  // The new time moves the entry ahead of the others with the same default flag, hence the sort
  // below. A default account stays in front of the rest.
  copy.insert(kUpdatedAt, Value(clock().nowMs()));
  replaceEntry(*index, std::move(copy), true);
}

void ApiAccountService::updateAccountVerifyInfoInCache(QString lastCheckedAt, std::optional<QString> message,
                                                       QString name, QString platform) {
  const std::optional<size_t> index = findEntry(AppConstants::apiAccount().items(), platform, name);
  if (!index) return;
  Value copy = AppConstants::apiAccount().at(*index).shallowCopy();
  copy.insert(kLastCheckedAt, lastCheckedAt);
  // An absent message is stored as null and so clears the earlier one instead of keeping it.
  copy.insert(kMessage, message ? Value(*message) : Value());
  copy.insert(kUpdatedAt, Value(clock().nowMs()));
  // Sorted again because the new update time counts in the order.
  replaceEntry(*index, std::move(copy), true);
}

}  // namespace kw
