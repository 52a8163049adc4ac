#include "services/accounts/api_key_verify_service.h"

#include "common/i18n/translation.h"
#include "services/accounts/api_account_service.h"
#include "exchanges/binance/binance_service.h"
#include "services/database/database_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"
#include "support/loopback.h"
#include "support/memory_secure_key_store.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <map>

namespace kw {
namespace {

using test::awaitSync;

// An exchange that answers the permission check as the test scripts it;
// everything else is inert.
class ScriptedExchange : public TradePlatformService {
 public:
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override {
    ++permissionCalls;
    lastKey = apiKey.reveal();
    lastPassphrase = apiPassphrase.reveal();
    lastSecret = apiSecret.reveal();
    if (delayMs > 0) co_await scheduler().delay(delayMs);
    if (fail) throw Error(QStringLiteral("connection reset"));
    co_return answer.deepCopy();
  }
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override {
    lastKey = apiKey.reveal();
    lastPassphrase = apiPassphrase.reveal();
    lastSecret = apiSecret.reveal();
    co_return Value::object({{"status", 0}});
  }

  Value answer = Value::map();
  bool fail = false;
  qint64 delayMs = 0;
  int permissionCalls = 0;
  QString lastKey, lastPassphrase, lastSecret;

  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString, QString, int, QString, QString, std::optional<qint64>,
                                                   std::optional<qint64>) override {
    co_return {};
  }
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<ValueList> getMarketPrice() override { co_return {}; }
  QCoro::Task<void> connectSocket(SocketRole, OnConnected) override { co_return; }
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole) override { return nullptr; }
  QCoro::Task<void> sendOnSocket(SocketRole, Value) override { co_return; }
  QCoro::Task<void> closeSocket(SocketRole) override { co_return; }
  Value buildKlineSubscribe(const QString&, const QString&, const QString&) override { return {}; }
  Value buildKlineUnsubscribe(const QString&, const QString&, const QString&) override { return {}; }
  Value buildAggTradeSubscribe(const QString&, const QString&) override { return {}; }
  Value buildAggTradeUnsubscribe(const QString&, const QString&) override { return {}; }
  QCoro::Task<void> depthSubscribe(QString, QString, QString) override { co_return; }
  QCoro::Task<void> depthUnsubscribe(QString, QString, QString) override { co_return; }
  QCoro::Task<bool> loginHandle(AccountLoginRequest) override { co_return false; }
  QString getContractTagText(const QString&) override { return {}; }
  QString buildContractTag(const QString&) override { return {}; }
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText, bool) override { co_return std::nullopt; }
  QString buildUserWsUrl(bool, const QString&) override { return {}; }
  QString buildUserWsKey(const QString&, bool) override { return {}; }
  QCoro::Task<void> requestUserBalance(SecretText, SecretText, SecretText, bool, QString) override { co_return; }
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText, SecretText, SecretText, bool) override { co_return {}; }
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame&) override { return std::nullopt; }
  void handleUserWsEvent(const QString&, const WebSocketFrame&, bool) override {}
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText, SecretText, SecretText, CallContext) override { co_return {}; }
};

void useLocale(const Locale& locale) {
  Translations::instance().reset();
  Translation::ensureRegistered();
  Translations::instance().setLocale(locale);
}

// The five exchanges answered by scripted imitations.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useLocale(kLocaleEnUs);
    UtilityServiceReaders readers;
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      auto it = exchanges.find(exchange);
      return it == exchanges.end() ? nullptr : &it->second;
    };
    UtilityServiceBridge::install(std::move(readers));
    for (const char* name : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) exchanges[QString::fromLatin1(name)];
  }
  void TearDown() override {
    UtilityServiceBridge::reset();
    Translations::instance().reset();
  }

  PermissionCheckResult check(const QString& platform) {
    return awaitSync(TradePlatformRouter::verifyPermissionSteps(SecretText("AK"), SecretText("PP"), SecretText("SK"),
                                                                platform));
  }

  std::map<QString, ScriptedExchange> exchanges;
};

TEST_F(RouterTest, NamesAreComparedExactly) {
  EXPECT_EQ(&TradePlatformRouter::getService("ByBit"), &exchanges["ByBit"]);
  EXPECT_EQ(&TradePlatformRouter::getService("Bitget"), &exchanges["Bitget"]);
  for (const char* name : {"Bybit", "BINANCE", " OKX", "Kraken", ""}) {
    try {
      TradePlatformRouter::getService(QString::fromLatin1(name));
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), "Unsupported platform: " + QString::fromLatin1(name));
    }
  }
  EXPECT_THROW(awaitSync(TradePlatformRouter::verifyApiKey(SecretText(), SecretText(), SecretText(), "Bybit")), Error);
  exchanges.erase("HTX");
  EXPECT_THROW(TradePlatformRouter::getService("HTX"), ServiceNotFound);
}

TEST_F(RouterTest, OnlyThePassphraseExchangesAreHandedThePassphrase) {
  const std::pair<const char*, const char*> cases[] = {
      {"Binance", ""}, {"HTX", ""}, {"ByBit", ""}, {"OKX", "PP"}, {"Bitget", "PP"}};
  for (const auto& [platform, passphrase] : cases) {
    check(QString::fromLatin1(platform));
    const ScriptedExchange& e = exchanges[QString::fromLatin1(platform)];
    EXPECT_EQ(e.lastKey, "AK") << platform;
    EXPECT_EQ(e.lastSecret, "SK") << platform;
    EXPECT_EQ(e.lastPassphrase, QString::fromLatin1(passphrase)) << platform;
  }
  // The key check passes the passphrase to every exchange.
  const Value answer =
      awaitSync(TradePlatformRouter::verifyApiKey(SecretText("AK"), SecretText("PP"), SecretText("SK"), "Binance"));
  EXPECT_EQ(answer, Value::object({{"status", 0}}));
  EXPECT_EQ(exchanges["Binance"].lastPassphrase, "PP");
}

struct AnswerCase {
  const char* what;
  const char* platform;
  Value answer;
  bool passes;
  bool checked;  // spot, futures and withdrawal determined
  const char* spot;
  const char* futures;
  const char* withdrawal;
};

TEST_F(RouterTest, PermissionAnswersAreReadTolerantly) {
  auto answer = [](std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); };
  const char* invalid = "Permission check did not return a valid result";
  const AnswerCase cases[] = {
      {"all good in loose forms", "Binance",
       answer({{"status", 0}, {"enableSpotAndMarginTrading", "yes"}, {"enableFutures", 1}, {"enableWithdrawals", false}}),
       true, true, "", "", ""},
      {"status as text", "OKX",
       answer({{"status", " 0 "}, {"enableSpotAndMarginTrading", " TRUE "}, {"enableFutures", 2.5}}), true, true, "",
       "", ""},
      {"withdrawals enabled", "Binance",
       answer({{"enableSpotAndMarginTrading", true}, {"enableFutures", true}, {"enableWithdrawals", "1"}}), false, true,
       "", "", "Withdrawal permission must be disabled"},
      {"spot off: the exchange's fallback text", "Bitget",
       answer({{"enableSpotAndMarginTrading", 0}, {"enableFutures", "no"}}), false, true,
       "Spot trading is not enabled", "Futures trading permission is not enabled", ""},
      {"spot off on Binance", "Binance", answer({{"enableSpotAndMarginTrading", Value()}, {"enableFutures", true}}),
       false, true, "Spot/margin trading permission is not enabled", "", ""},
      {"spot off on ByBit with the exchange's message", "ByBit",
       answer({{"message", " read only key "}, {"enableSpotAndMarginTrading", false}, {"enableFutures", true}}), false,
       true, "read only key", "", ""},
      {"a rejection names no permission", "OKX", answer({{"status", 1}, {"message", " Invalid API-key "}}), false,
       false, "Invalid API-key", "Invalid API-key", "Invalid API-key"},
      {"a rejection without message", "HTX", answer({{"status", "-1"}}), false, false, "Permission check failed",
       "Permission check failed", "Permission check failed"},
      {"an empty answer", "HTX", Value::map(), false, false, invalid, invalid, invalid},
      {"status 0 and only a message", "HTX", answer({{"status", 0.0}, {"message", "odd"}}), false, false, "odd", "odd",
       "odd"},
  };
  for (const AnswerCase& c : cases) {
    exchanges[QString::fromLatin1(c.platform)].answer = c.answer;
    const PermissionCheckResult r = check(QString::fromLatin1(c.platform));
    EXPECT_TRUE(r.supported) << c.what;
    EXPECT_EQ(r.passes(), c.passes) << c.what;
    EXPECT_EQ(r.spotChecked && r.futuresChecked && r.withdrawalChecked, c.checked) << c.what;
    EXPECT_EQ(r.spotMessage, QString::fromUtf8(c.spot)) << c.what;
    EXPECT_EQ(r.futuresMessage, QString::fromUtf8(c.futures)) << c.what;
    EXPECT_EQ(r.withdrawalMessage, QString::fromUtf8(c.withdrawal)) << c.what;
  }
}

TEST_F(RouterTest, AnUnknownExchangeIsUnsupportedWithoutAsking) {
  const PermissionCheckResult r = check("Kraken");
  EXPECT_FALSE(r.supported || r.spotEnabled || r.futuresEnabled || r.withdrawalsDisabled || r.spotChecked ||
               r.futuresChecked || r.withdrawalChecked);
  EXPECT_EQ(r.spotMessage, "Permission verification is not supported for this platform");
  EXPECT_EQ(r.withdrawalMessage, r.spotMessage);
  // A failing exchange request reaches the caller.
  exchanges["OKX"].fail = true;
  EXPECT_THROW(check("OKX"), Error);
}

// The verification service over a real database and account service.
class ApiKeyVerifyServiceTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    useLocale(kLocaleEnUs);
    AppConstants::apiAccount().clear();
    UtilityServiceReaders readers;
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      if (exchange == QLatin1String("Binance") && useStandIn) return &standIn;
      return exchange == QLatin1String("OKX") ? &okx : nullptr;
    };
    UtilityServiceBridge::install(std::move(readers));
    auto& r = ServiceRegistry::instance();
    r.reset();
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(templatesSource());
    awaitSync(database->init());
    accounts = &r.put(std::make_unique<ApiAccountService>());
    verify = &r.put(std::make_unique<ApiKeyVerifyService>());
    awaitSync(accounts->saveAccount(SecretText("AK-okx"), SecretText("PP-okx"), SecretText("SK-okx"), "main", "OKX"));
    awaitSync(accounts->initAccountCache(false));
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    UtilityServiceBridge::reset();
    AppConstants::apiAccount().clear();
    Translations::instance().reset();
    DatabaseTest::TearDown();
  }

  void setStored(const char* message, int status) {
    const std::string m = message;
    awaitSync(database->database().run<void>([m, status](SQLite::Database& db) {
      SQLite::Statement st(db, "UPDATE api_accounts SET message = ?, status = ?, last_checked_at = ''");
      st.bind(1, m);
      st.bind(2, status);
      st.exec();
    }));
  }
  struct Stored {
    QString message;
    int status;
    QString lastCheckedAt;
  };
  Stored stored() {
    return awaitSync(database->database().run<Stored>([](SQLite::Database& db) {
      SQLite::Statement st(db, "SELECT message, status, last_checked_at FROM api_accounts");
      st.executeStep();
      return Stored{QString::fromStdString(st.getColumn(0).getString()), st.getColumn(1).getInt(),
                    QString::fromStdString(st.getColumn(2).getString())};
    }));
  }
  Value cached() const { return AppConstants::apiAccount().at(0); }

  ScopedManualTime time;
  test::ScopedMemorySecureKeyStore store;
  ScriptedExchange okx;
  BinanceService standIn;
  bool useStandIn = false;
  DatabaseService* database = nullptr;
  ApiAccountService* accounts = nullptr;
  ApiKeyVerifyService* verify = nullptr;
};

struct CheckCase {
  const char* what;
  Value answer;
  bool fail;          // the exchange request fails
  const char* message;  // stored afterwards
  int status;           // stored afterwards
};

TEST_F(ApiKeyVerifyServiceTest, FindingsReachTheTableAndTheCache) {
  auto answer = [](std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); };
  const Value allowed =
      answer({{"enableSpotAndMarginTrading", true}, {"enableFutures", true}, {"enableWithdrawals", false}});
  const CheckCase cases[] = {
      {"passes: message cleared, usable", allowed, false, "", 1},
      {"futures missing is a permission problem",
       answer({{"enableSpotAndMarginTrading", true}, {"enableFutures", false}, {"enableWithdrawals", false}}), false,
       "Futures trading permission is not enabled", 0},
      {"withdrawals allowed is a permission problem",
       answer({{"enableSpotAndMarginTrading", true}, {"enableFutures", true}, {"enableWithdrawals", true}}), false,
       "Withdrawal permission must be disabled", 0},
      {"an invalid key keeps the status", answer({{"status", 1}, {"message", "Invalid API-key"}}), false,
       "Invalid API-key", 1},
      {"a network problem is tested first", answer({{"status", 1}, {"message", "Request timed out: no permission"}}),
       false, "Request timed out: no permission", 1},
      {"a Chinese network word", answer({{"status", 1}, {"message", "网络异常,权限未知"}}), false,
       "网络异常,权限未知", 1},
      {"a Chinese permission word", answer({{"status", 1}, {"message", "API 无权限"}}), false, "API 无权限", 0},
      {"access denied", answer({{"status", 1}, {"message", "Access denied for IP"}}), false, "Access denied for IP", 0},
      {"a failed request records only the time", allowed, true, "old problem", 1},
  };
  for (const CheckCase& c : cases) {
    setStored("old problem", 1);
    awaitSync(accounts->initAccountCache(false));
    okx.answer = c.answer;
    okx.fail = c.fail;
    time->advance(1000);
    awaitSync(verify->checkCurrentAccount());
    const Stored s = stored();
    EXPECT_EQ(s.message, QString::fromUtf8(c.message)) << c.what;
    EXPECT_EQ(s.status, c.status) << c.what;
    EXPECT_FALSE(s.lastCheckedAt.isEmpty()) << c.what;
    EXPECT_EQ(cached().value("message"), Value(QString::fromUtf8(c.message))) << c.what;
    EXPECT_EQ(cached().value("status"), Value(c.status)) << c.what;
    EXPECT_EQ(cached().value("lastCheckedAt"), Value(s.lastCheckedAt)) << c.what;
    EXPECT_EQ(cached().value("updatedAt"), Value(time->nowMs())) << c.what;
  }
  EXPECT_EQ(okx.lastKey, "AK-okx");
  EXPECT_EQ(okx.lastPassphrase, "PP-okx");
}

TEST_F(ApiKeyVerifyServiceTest, InChineseTheWithdrawalTextIsAPermissionMessageToo) {
  useLocale(kLocaleZhCn);
  okx.answer = Value::object({{"enableSpotAndMarginTrading", true}, {"enableFutures", true}, {"enableWithdrawals", true}});
  awaitSync(verify->checkCurrentAccount());
  EXPECT_EQ(stored().message, QString::fromUtf8("必须关闭提现权限"));
  EXPECT_EQ(stored().status, 0);
}

TEST_F(ApiKeyVerifyServiceTest, AnExchangeServiceThatIsNotAvailableYetLeavesOnlyTheTime) {
  awaitSync(database->database().run<void>([](SQLite::Database& db) { db.exec("DELETE FROM api_accounts"); }));
  awaitSync(accounts->saveAccount(SecretText("AK-b"), SecretText(), SecretText("SK-b"), "spot", "Binance"));
  useStandIn = true;
  awaitSync(accounts->initAccountCache(true));
  const Stored s = stored();
  EXPECT_EQ(s.message, "");
  EXPECT_EQ(s.status, 1);
  EXPECT_FALSE(s.lastCheckedAt.isEmpty());
  EXPECT_TRUE(accounts->hasValidTradingAccount());
}

TEST_F(ApiKeyVerifyServiceTest, TheWatcherChecksAtOnceThenEveryMinuteAndNeverTwiceAtATime) {
  okx.answer = Value::object({{"enableSpotAndMarginTrading", true}, {"enableFutures", true}});
  awaitSync(verify->startStatusWatcher());
  EXPECT_EQ(okx.permissionCalls, 1);
  time->advance(ApiKeyVerifyService::kIntervalMs);
  ASSERT_TRUE(test::pumpUntil([&] { return !verify->checking(); }));
  EXPECT_EQ(okx.permissionCalls, 2);

  // A slow exchange: the ticks that come during the check do nothing.
  okx.delayMs = 150'000;
  time->advance(ApiKeyVerifyService::kIntervalMs);
  ASSERT_TRUE(test::pumpUntil([&] { return okx.permissionCalls == 3; }));
  time->advance(ApiKeyVerifyService::kIntervalMs);
  time->advance(ApiKeyVerifyService::kIntervalMs);
  EXPECT_EQ(okx.permissionCalls, 3);
  time->advance(30'000);  // the slow answer arrives
  ASSERT_TRUE(test::pumpUntil([&] { return !verify->checking(); }));
  okx.delayMs = 0;
  time->advance(ApiKeyVerifyService::kIntervalMs);
  ASSERT_TRUE(test::pumpUntil([&] { return okx.permissionCalls == 4 && !verify->checking(); }));

  // Starting again replaces the timer rather than adding one.
  awaitSync(verify->startStatusWatcher());
  EXPECT_EQ(okx.permissionCalls, 5);
  time->advance(ApiKeyVerifyService::kIntervalMs);
  ASSERT_TRUE(test::pumpUntil([&] { return !verify->checking(); }));
  EXPECT_EQ(okx.permissionCalls, 6);
  verify->onClose();
  time->advance(ApiKeyVerifyService::kIntervalMs);
  test::pumpPending();
  EXPECT_EQ(okx.permissionCalls, 6);
}

TEST_F(ApiKeyVerifyServiceTest, WithoutACurrentAccountNothingIsAskedAndAReadFailureReachesTheCaller) {
  awaitSync(database->database().run<void>([](SQLite::Database& db) { db.exec("UPDATE api_accounts SET status = 0, is_default = 0"); }));
  awaitSync(verify->checkCurrentAccount());
  EXPECT_EQ(okx.permissionCalls, 0);
  EXPECT_EQ(stored().lastCheckedAt, "");

  ServiceRegistry::instance().remove<ApiAccountService>();
  EXPECT_THROW(awaitSync(verify->checkCurrentAccount()), std::exception);
  EXPECT_FALSE(verify->checking());
}

}  // namespace
}  // namespace kw
