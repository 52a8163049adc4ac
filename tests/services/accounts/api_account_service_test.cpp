#include "services/accounts/api_account_service.h"

#include "common/i18n/translation.h"
#include "services/accounts/api_key_verify_service.h"
#include "common/utils/app_alert_dialog.h"
#include "exchanges/binance/binance_service.h"
#include "services/settings/config_service.h"
#include "services/database/database_service.h"
#include "services/settings/db_config_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/platform/landed_exchanges.h"
#include "services/platform/trade_platform_router.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"
#include "services/registered_services_test.h"
#include "support/loopback.h"
#include "support/memory_secure_key_store.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;
using Accounts = ApiAccountService;

SecretText secret(const char* text) { return SecretText(QString::fromUtf8(text)); }

// The settings service without the network: counts the catalog syncs.
struct RecordingConfig : ConfigService {
  QCoro::Task<void> syncSymbolsFromServer() override {
    ++symbolSyncs;
    co_return;
  }
  int symbolSyncs = 0;
};

struct RecordingVerify : ApiKeyVerifyService {
  QCoro::Task<void> checkCurrentAccount() override {
    ++checks;
    co_return;
  }
  int checks = 0;
};

// Records the alerts and closes each at once.
struct StoredRow {
  const char* platform;
  const char* name;
  int status;
  int isDefault;
  qint64 updatedAtSeconds;
  const char* apiKey = "";  // written in plain text, as earlier versions did
  const char* apiSecret = "";
};

class ApiAccountServiceTest : public test::RegisteredServicesTest<RecordingConfig> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<BinanceService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    test::installOkxStandIn();
    accounts = &r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<ApiKeyVerifyService>());
  }
  template <class T>
  T sql(std::function<T(SQLite::Database&)> job) {
    return awaitSync(database->database().run<T>(std::move(job)));
  }
  qint64 scalar(const std::string& query) {
    return sql<qint64>([query](SQLite::Database& db) { return db.execAndGet(query).getInt64(); });
  }
  void insert(const StoredRow& row) {
    const StoredRow r = row;
    sql<void>([r](SQLite::Database& db) {
      SQLite::Statement st(db,
                           "INSERT INTO api_accounts (platform, name, status, is_default, updated_at, api_key, "
                           "api_secret, api_key_cipher, api_key_nonce, api_key_mac, api_secret_cipher, "
                           "api_secret_nonce, api_secret_mac) VALUES (?, ?, ?, ?, ?, ?, ?, '', '', '', '', '', '')");
      st.bind(1, std::string(r.platform));
      st.bind(2, std::string(r.name));
      st.bind(3, r.status);
      st.bind(4, r.isDefault);
      st.bind(5, static_cast<int64_t>(r.updatedAtSeconds));
      st.bind(6, std::string(r.apiKey));
      st.bind(7, std::string(r.apiSecret));
      st.exec();
    });
  }
  // "name:status:isDefault" of every row, by id.
  std::vector<std::string> tableFlags() {
    return sql<std::vector<std::string>>([](SQLite::Database& db) {
      std::vector<std::string> out;
      SQLite::Statement st(db, "SELECT name, status, is_default FROM api_accounts ORDER BY id");
      while (st.executeStep()) {
        out.push_back(st.getColumn(0).getString() + ":" + std::to_string(st.getColumn(1).getInt()) + ":" +
                      std::to_string(st.getColumn(2).getInt()));
      }
      return out;
    });
  }
  std::vector<QString> cacheNames() const {
    std::vector<QString> out;
    for (const Value& v : AppConstants::apiAccount().items()) out.push_back(v.value(Accounts::kName).toString());
    return out;
  }
  void save(const char* platform, const char* name, const char* key, const char* passphrase, const char* sec) {
    awaitSync(accounts->saveAccountAndCache(secret(key), secret(passphrase), secret(sec), QString::fromUtf8(name),
                                            QString::fromUtf8(platform)));
    time->advance(2000);  // the table keeps whole seconds
  }

  ScopedManualTime time;
  test::ScopedMemorySecureKeyStore store;
  ApiAccountService* accounts = nullptr;
};

TEST_F(ApiAccountServiceTest, AnEmptyTableGivesNoCurrentAccountAndAskToAddOne) {
  AppConstants::apiAccount().assign({Value::object({{"name", "stale"}})});
  awaitSync(accounts->initAccountCache());
  EXPECT_TRUE(AppConstants::apiAccount().empty());
  EXPECT_FALSE(accounts->currentLoggedInAccount());
  EXPECT_FALSE(accounts->hasValidTradingAccount());
  const TradingAccountReadiness readiness = Accounts::validateTradingAccount(Accounts::currentTradingAccount());
  EXPECT_EQ(readiness.remedy, TradingAccountRemedy::addTradingAccount);
  EXPECT_EQ(readiness.message, "No available accounts");
}

TEST_F(ApiAccountServiceTest, ASavedAccountIsCurrentWithItsCredentialsHeldAsSecretsAndOnlyCipherTextStored) {
  CapturedDiagnostics out;
  save("OKX", "main", "AK-7f3e91", "PP-55aa21", "SK-c0ffee42");

  ASSERT_EQ(AppConstants::apiAccount().size(), 1u);
  const Value entry = AppConstants::apiAccount().at(0);
  QStringList keys;
  for (const auto& [k, v] : entry.asMap()) keys << k;
  EXPECT_EQ(keys, (QStringList{"id", "platform", "name", "status", "isDefault", "lastCheckedAt", "message", "apiKey",
                               "apiSecret", "apiPassphrase", "updatedAt"}));
  for (const QString& k : {Accounts::kApiKey, Accounts::kApiSecret, Accounts::kApiPassphrase}) {
    EXPECT_TRUE(entry.value(k).isSecret()) << k.toStdString();
  }
  EXPECT_EQ(entry.value("apiKey").revealSecret(), "AK-7f3e91");
  EXPECT_EQ(entry.value("apiPassphrase").revealSecret(), "PP-55aa21");
  EXPECT_EQ(entry.value("apiSecret").revealSecret(), "SK-c0ffee42");
  EXPECT_EQ(entry.value("status"), Value(1));
  EXPECT_EQ(entry.value("isDefault"), Value(1));
  EXPECT_TRUE(accounts->hasValidTradingAccount());

  // Printing or writing the map never shows a credential.
  const QString written = entry.debugString() + json::writeText(entry);
  for (const char* plain : {"AK-7f3e91", "PP-55aa21", "SK-c0ffee42"}) {
    EXPECT_FALSE(written.contains(QLatin1String(plain))) << plain;
    EXPECT_FALSE(out.joined().contains(QLatin1String(plain))) << plain;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_accounts WHERE api_key = '' AND api_secret = '' AND "
                   "api_passphrase = '' AND api_key_cipher <> '' AND api_secret_cipher <> ''"),
            1);
  // The key store was asked for the master key; the key was made once.
  EXPECT_EQ(store->entries.count(StoredMasterKey::kEntry), 1u);
  // The OKX stand-in cannot reach its exchange: the check only noted its time.
  EXPECT_FALSE(entry.value("lastCheckedAt").toString().isEmpty());
  EXPECT_EQ(entry.value("message"), Value(""));
  EXPECT_EQ(config->symbolSyncs, 1);
}

TEST_F(ApiAccountServiceTest, SavingAnotherAccountSwitchesToItAndTheOldOneLosesItsCredentialsInTheCache) {
  save("OKX", "main", "AK-1", "PP-1", "SK-1");
  save("Binance", "spot", "AK-2", "", "SK-2");
  EXPECT_EQ(tableFlags(), (std::vector<std::string>{"main:0:0", "spot:1:1"}));
  EXPECT_EQ(cacheNames(), (std::vector<QString>{"spot", "main"}));
  const Value old = AppConstants::apiAccount().at(1);
  EXPECT_TRUE(old.value("apiKey").revealSecret().isEmpty());
  EXPECT_EQ(accounts->currentLoggedInAccount()->value("name"), Value("spot"));

  // The same platform and name again: the unique key refuses it and nothing switches.
  EXPECT_THROW(awaitSync(accounts->saveAccountAndCache(secret("AK-3"), secret("PP-3"), secret("SK-3"), "main", "OKX")),
               std::exception);
  EXPECT_EQ(tableFlags(), (std::vector<std::string>{"main:0:0", "spot:1:1"}));
  EXPECT_EQ(accounts->currentLoggedInAccount()->value("name"), Value("spot"));

  // Deleting the current account leaves none current (the other has status 0).
  awaitSync(accounts->deleteAccount("spot", "Binance"));
  EXPECT_EQ(tableFlags(), (std::vector<std::string>{"main:0:0"}));
  EXPECT_FALSE(accounts->currentLoggedInAccount());
  EXPECT_EQ(config->symbolSyncs, 3);
}

struct LoadCase {
  const char* what;
  std::vector<StoredRow> rows;
  std::vector<std::string> tableAfter;
  std::vector<QString> cacheOrder;
  const char* current;  // nullptr: none
};

TEST_F(ApiAccountServiceTest, LoadingRepairsTheTableToExactlyOneCurrentAccount) {
  const LoadCase cases[] = {
      {"two defaults: the later one wins",
       {{"OKX", "a", 1, 1, 1000}, {"Binance", "b", 1, 1, 2000, "AK-b", "SK-b"}, {"HTX", "c", 1, 0, 3000}},
       {"a:0:0", "b:1:1", "c:0:0"},
       {"b", "c", "a"},
       "b"},
      {"no default: the latest usable one becomes it",
       {{"OKX", "a", 1, 0, 1000}, {"Binance", "b", 1, 0, 3000, "AK-b", "SK-b"}, {"HTX", "c", 0, 0, 5000}},
       {"a:0:0", "b:1:1", "c:0:0"},
       {"b", "c", "a"},
       "b"},
      {"one default already: nothing is written",
       {{"OKX", "a", 1, 1, 1000, "AK-a", "SK-a"}, {"Binance", "b", 0, 0, 3000}},
       {"a:1:1", "b:0:0"},
       {"a", "b"},
       "a"},
      {"nothing usable: no current account",
       {{"OKX", "a", 0, 0, 1000}, {"Binance", "b", 0, 0, 3000}},
       {"a:0:0", "b:0:0"},
       {"b", "a"},
       nullptr},
  };
  for (const LoadCase& c : cases) {
    sql<void>([](SQLite::Database& db) { db.exec("DELETE FROM api_accounts"); });
    for (const StoredRow& r : c.rows) insert(r);
    awaitSync(accounts->initAccountCache(false));
    EXPECT_EQ(tableFlags(), c.tableAfter) << c.what;
    EXPECT_EQ(cacheNames(), c.cacheOrder) << c.what;
    const std::optional<Value> current = accounts->currentLoggedInAccount();
    if (!c.current) {
      EXPECT_FALSE(current) << c.what;
      continue;
    }
    ASSERT_TRUE(current) << c.what;
    EXPECT_EQ(current->value("name"), Value(c.current)) << c.what;
    // A legacy plain row is used at once and stored encrypted from then on.
    EXPECT_EQ(current->value("apiKey").revealSecret(), "AK-" + QString::fromLatin1(c.current)) << c.what;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_accounts WHERE api_key <> ''"), 0) << c.what;
  }
}

TEST_F(ApiAccountServiceTest, BeforeTheServiceIsRegisteredTheTradingAccountIsReadFromTheCache) {
  ServiceRegistry::instance().remove<ApiAccountService>();
  auto entry = [](const char* name, Value isDefault, Value status) {
    return Value::object({{"name", name}, {"isDefault", isDefault}, {"status", status}});
  };
  const struct {
    std::vector<Value> cache;
    const char* expected;
  } cases[] = {
      {{entry("a", 0, 0), entry("b", " 1 ", 0), entry("c", 1, 1)}, "b"},
      {{entry("a", 0, 0), entry("b", 0, 1.9)}, "b"},
      {{entry("a", 0, 0), entry("b", 0, "x")}, "a"},
  };
  for (const auto& c : cases) {
    AppConstants::apiAccount().assign(c.cache);
    ASSERT_TRUE(Accounts::currentTradingAccount());
    EXPECT_EQ(Accounts::currentTradingAccount()->value("name"), Value(c.expected));
  }
  AppConstants::apiAccount().clear();
  EXPECT_FALSE(Accounts::currentTradingAccount());
}

TEST_F(ApiAccountServiceTest, OverlappingLoadsTakeTurnsSoAnOlderReadNeverWins) {
  save("Binance", "main", "AK-1", "", "SK-1");
  store->readDelayMs = 100;  // every decryption waits for the key store
  const int readsBefore = store->reads;
  QCoro::Task<void> first = accounts->initAccountCache(false);
  ASSERT_TRUE(test::pumpUntil([&] { return store->reads > readsBefore; }));
  // The row goes while the first load is still decrypting it.
  sql<void>([](SQLite::Database& db) { db.exec("DELETE FROM api_accounts"); });
  QCoro::Task<void> second = accounts->initAccountCache(false);
  // One round trip to the database worker: a read the second load issued
  // has been answered by now.
  sql<void>([](SQLite::Database& db) { db.exec("SELECT 1"); });
  for (int i = 0; i < 10 && !first.isReady(); ++i) {
    const int reads = store->reads;
    time->advance(100);
    test::pumpUntil([&] { return first.isReady() || store->reads > reads; });
  }
  ASSERT_TRUE(first.isReady());
  ASSERT_TRUE(test::pumpUntil([&] { return second.isReady(); }));
  EXPECT_TRUE(AppConstants::apiAccount().empty());
}

TEST_F(ApiAccountServiceTest, CredentialsThatCouldNotBeReadAreFilledInOnceTheKeyStoreAnswers) {
  save("Bitget", "main", "AK-bg", "PP-bg", "SK-bg");
  store->failReads = true;
  awaitSync(accounts->initAccountCache(false));
  ASSERT_EQ(AppConstants::apiAccount().size(), 1u);
  EXPECT_TRUE(AppConstants::apiAccount().at(0).value("apiKey").revealSecret().isEmpty());
  const TradingAccountReadiness broken = Accounts::validateTradingAccount(Accounts::currentTradingAccount());
  EXPECT_EQ(broken.remedy, TradingAccountRemedy::fixTradingAccount);
  EXPECT_EQ(broken.message, tr("current_account_missing_api_credentials"));

  // Still unreadable: the readiness step warns on the window and refuses.
  QObject window;
  EXPECT_FALSE(awaitSync(accounts->ensureTradingAccountReady(&window)));
  ASSERT_EQ(presenter->alerts.size(), 1u);
  EXPECT_EQ(presenter->alerts[0].type, AppAlertType::warning);
  EXPECT_EQ(presenter->alerts[0].options.title, QStringLiteral("account_exception"));
  EXPECT_EQ(presenter->alerts[0].message, broken.message);
  EXPECT_EQ(presenter->contexts[0].data(), &window);

  store->failReads = false;
  CapturedDiagnostics out;
  const std::optional<Value> filled = awaitSync(accounts->ensureCurrentLoggedInCredentialsLoaded());
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->value("apiSecret").revealSecret(), "SK-bg");
  EXPECT_EQ(AppConstants::apiAccount().at(0).value("apiPassphrase").revealSecret(), "PP-bg");
  EXPECT_EQ(out.count("[account][credential-hydrated] id=1 platform=Bitget name=main"), 1);
  EXPECT_FALSE(out.joined().contains("-bg"));
  EXPECT_TRUE(awaitSync(accounts->ensureTradingAccountReady(&window)));
  EXPECT_EQ(presenter->alerts.size(), 1u);
}

TEST_F(ApiAccountServiceTest, WithoutAnAccountTheAddActionDecides) {
  struct Case {
    const char* what;
    bool adds;         // the action stores an account
    bool answers;      // what the action answers
    bool closeWindow;  // the window closes while the action runs
    bool ready;
    size_t alerts;
  };
  const Case cases[] = {
      {"added", true, true, false, true, 0},
      {"cancelled", false, false, false, false, 0},
      {"window closed meanwhile", true, true, true, false, 0},
      {"claims success but nothing usable", false, true, false, false, 1},
  };
  for (const Case& c : cases) {
    sql<void>([](SQLite::Database& db) { db.exec("DELETE FROM api_accounts"); });
    awaitSync(accounts->initAccountCache(false));
    presenter->alerts.clear();
    auto window = std::make_unique<QObject>();
    auto add = [&]() -> QCoro::Task<bool> {
      if (c.adds) {
        auto stored = accounts->saveAccountAndCache(secret("AK-n"), SecretText(), secret("SK-n"), "new", "Binance");
        co_await std::move(stored);
      }
      if (c.closeWindow) window.reset();
      co_return c.answers;
    };
    EXPECT_EQ(awaitSync(accounts->ensureTradingAccountReady(window.get(), add)), c.ready) << c.what;
    EXPECT_EQ(presenter->alerts.size(), c.alerts) << c.what;
  }
  // No action: the warning names the missing account.
  sql<void>([](SQLite::Database& db) { db.exec("DELETE FROM api_accounts"); });
  awaitSync(accounts->initAccountCache(false));
  presenter->alerts.clear();
  EXPECT_FALSE(awaitSync(accounts->ensureTradingAccountReady(nullptr)));
  ASSERT_EQ(presenter->alerts.size(), 1u);
  EXPECT_EQ(presenter->alerts[0].message, "No available accounts");
}

TEST(ApiAccountReadiness, EachAccountStateGetsItsRemedy) {
  Translations::instance().reset();
  Translation::ensureRegistered();
  Translations::instance().setLocale(kLocaleEnUs);
  auto account = [](const char* platform, const char* passphrase, Value status, const char* message) {
    Value v = Value::object({{"platform", platform},
                             {"apiKey", Value::secret("k")},
                             {"apiSecret", Value::secret(" s ")},
                             {"apiPassphrase", Value::secret(passphrase)},
                             {"message", message}});
    if (!status.isNull()) v.insert("status", status);
    return v;
  };
  const QString missing = tr("current_account_missing_api_credentials");
  const struct {
    const char* what;
    Value account;
    bool ready;
    const char* message;  // nullptr: the missing-credentials text
  } cases[] = {
      {"Binance without passphrase", account("Binance", "", 1, ""), true, ""},
      {"HTX without passphrase", account("HTX", " ", 1, ""), true, ""},
      {"OKX without passphrase", account("OKX", "", 1, ""), false, nullptr},
      {"Bitget without passphrase", account(" bitget ", " ", 1, ""), false, nullptr},
      {"OKX with passphrase", account("OKX", "p", 1, ""), true, ""},
      {"status 0", account("Binance", "", 0, ""), false, "No available accounts"},
      {"status as text 0", account("Binance", "", "0", ""), false, "No available accounts"},
      {"absent status counts as 1", account("Binance", "", Value(), ""), true, ""},
      {"unparsable status counts as 1", account("Binance", "", "x", ""), true, ""},
      {"a message wins", account("OKX", "", 0, " IP not allowed "), false, "No available accounts: IP not allowed"},
  };
  for (const auto& c : cases) {
    const TradingAccountReadiness r = Accounts::validateTradingAccount(c.account);
    EXPECT_EQ(r.ready, c.ready) << c.what;
    EXPECT_EQ(r.message, c.message ? QString::fromUtf8(c.message) : missing) << c.what;
    EXPECT_EQ(r.remedy, c.ready ? std::nullopt : std::optional(TradingAccountRemedy::fixTradingAccount)) << c.what;
  }
  Translations::instance().reset();
}

TEST_F(ApiAccountServiceTest, RenamingAndVerificationPatchesChangeCopiesAndKeepTheOrder) {
  save("OKX", "a", "AK-a", "PP-a", "SK-a");
  save("Binance", "b", "AK-b", "", "SK-b");
  const Value before = AppConstants::apiAccount().at(1);
  int notified = 0;
  Lifetime lifetime;
  AppConstants::apiAccount().changes([&](const std::vector<Value>&) { ++notified; }, lifetime);

  const qint64 changesBefore = scalar("SELECT total_changes()");
  awaitSync(accounts->updateAccountName("  ", "a", "OKX"));
  awaitSync(accounts->updateAccountName(" a ", "a", "OKX"));
  EXPECT_EQ(scalar("SELECT total_changes()"), changesBefore);
  EXPECT_EQ(notified, 0);

  awaitSync(accounts->updateAccountName(" renamed ", "a", "OKX"));
  EXPECT_EQ(tableFlags(), (std::vector<std::string>{"renamed:0:0", "b:1:1"}));
  EXPECT_EQ(cacheNames(), (std::vector<QString>{"b", "renamed"}));  // the default stays first
  EXPECT_EQ(before.value("name"), Value("a"));                       // handed-out maps never change
  EXPECT_EQ(notified, 1);

  accounts->updateAccountVerifyInfoInCache("2024-03-09T10:00:00", std::nullopt, "b", "Binance");
  const Value b = AppConstants::apiAccount().at(0);
  EXPECT_EQ(b.value("lastCheckedAt"), Value("2024-03-09T10:00:00"));
  EXPECT_TRUE(b.value("message").isNull());
  EXPECT_EQ(b.value("updatedAt"), Value(time->nowMs()));
  accounts->updateAccountVerifyInfoInCache("x", QString("y"), "b", "binance");  // names compare exactly
  EXPECT_EQ(AppConstants::apiAccount().at(0).value("lastCheckedAt"), Value("2024-03-09T10:00:00"));
  EXPECT_EQ(notified, 2);
}

// An exchange name stored in another spelling reads as the router's name,
// and every write still reaches the row as it is stored.
TEST_F(ApiAccountServiceTest, AStoredPlatformReadsInItsCanonicalSpellingAndKeepsItsText) {
  insert({"BINANCE", "main", 1, 1, 1'700'000'000, "AK-1", "SK-1"});
  awaitSync(accounts->initAccountCache(false));
  const std::optional<Value> current = accounts->currentLoggedInAccount();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->value("platform"), Value("Binance"));
  EXPECT_NO_THROW(TradePlatformRouter::getService(current->value("platform").toString()));
  const auto record = awaitSync(accounts->getCurrentLoggedInAccountRecord());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->platform, "Binance");
  const auto storedPlatforms = [this] {
    return sql<std::vector<std::string>>([](SQLite::Database& db) {
      std::vector<std::string> out;
      SQLite::Statement st(db, "SELECT platform || ':' || name FROM api_accounts ORDER BY id");
      while (st.executeStep()) out.push_back(st.getColumn(0).getString());
      return out;
    });
  };
  EXPECT_EQ(storedPlatforms(), (std::vector<std::string>{"BINANCE:main"}));

  awaitSync(accounts->updateAccountName("renamed", "main", "Binance"));
  EXPECT_EQ(storedPlatforms(), (std::vector<std::string>{"BINANCE:renamed"}));
  awaitSync(accounts->deleteAccount("renamed", "Binance"));
  EXPECT_TRUE(storedPlatforms().empty());
}

TEST_F(ApiAccountServiceTest, EveryStoredAccountOfTheExchangeCountsForAnExistingKey) {
  save("OKX", "a", "AK-a", "PP-a", "SK-a");
  save("Binance", "b", "AK-b", "", "SK-b");
  save("Binance", "c", "AK-c", "", "SK-c");  // now the current one
  const struct {
    const char* key;
    const char* platform;
    bool exists;
  } cases[] = {{"AK-c", "Binance", true}, {"AK-b", "Binance", true}, {"  AK-b ", "Binance", true},
               {"AK-a", "Binance", false}, {"AK-a", "OKX", true},     {"AK-b", "OKX", false},
               {"", "Binance", false},     {"   ", "Binance", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(awaitSync(accounts->isApiKeyExists(secret(c.key), c.platform)), c.exists) << c.key << " " << c.platform;
  }
  // A failing read answers false with a line that names no key.
  store->failReads = true;
  CapturedDiagnostics out;
  EXPECT_FALSE(awaitSync(accounts->isApiKeyExists(secret("AK-b"), "Binance")));
  EXPECT_FALSE(out.joined().contains("AK-b"));
}

TEST_F(ApiAccountServiceTest, StartUpLoadsTheCacheWithoutVerification) {
  save("Binance", "main", "AK-1", "", "SK-1");
  AppConstants::apiAccount().clear();
  auto& r = ServiceRegistry::instance();
  r.remove<ApiKeyVerifyService>();
  auto* verify = static_cast<RecordingVerify*>(&r.put<ApiKeyVerifyService>(std::make_unique<RecordingVerify>()));
  auto& dbConfig = r.put(std::make_unique<DbConfigService>());
  awaitSync(dbConfig.init());
  EXPECT_EQ(cacheNames(), (std::vector<QString>{"main"}));
  EXPECT_EQ(verify->checks, 0);
  // A save reloads with verification.
  save("Binance", "second", "AK-2", "", "SK-2");
  EXPECT_EQ(verify->checks, 1);
}

}  // namespace
}  // namespace kw
